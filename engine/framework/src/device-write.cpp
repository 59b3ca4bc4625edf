// Writing the working store to the device: the questions before a write, the write and its
// read-back on a worker thread behind the progress page, the reconcile of the stores with the
// list the device holds afterwards, the order a write sends, and the account of the rows of a
// device list that the engine did not take.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "blocks.h"
#include "engine/framework.h"
#include "lang/ids.h"
#include "platform/os/clock.h"
#include "platform/ui/services.h"

namespace engine {
namespace {

constexpr uint32_t kWorkerPollMs = 2;

// Rows of a device list: its lines whose first character (after an opening quote) is a number
// prefix.
int countListRows(const char* data, int length) {
    int rows = 0;
    bool lineStart = true;
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n' || c == '\f') {
            lineStart = true;
            continue;
        }
        if (lineStart) {
            const char first = c == '"' && i + 1 < length ? data[i + 1] : c;
            rows += first == '#' || first == 'G' || first == 'g' ? 1 : 0;
        }
        lineStart = false;
    }
    return rows;
}

void clearMarks(ItemHeader* item) {
    item->added = item->changed = item->deleted = 0;
}

} // namespace

// ---- Rows a read did not take -------------------------------------------------------------------

void Framework::noteUnreadRow(int store, int reasonId) {
    if (store >= 0 && store <= kStoreVerify) {
        ++m_unread[static_cast<size_t>(store)].reasons[reasonId];
    }
}

void Framework::noteUntakenMember(int store, UntakenMember member) {
    if (store >= 0 && store <= kStoreVerify) {
        m_unread[static_cast<size_t>(store)].members.push_back(std::move(member));
    }
}

int unreadReasonOf(int faultReasonId) {
    switch (faultReasonId) {
    case kFaultOutOfRange:
        return kUnreadNumberForm;
    case kFaultRecordField:
    case kFaultTooLong:
        return kUnreadTooLong;
    case kFaultTooMany:
        return kUnreadBeyond;
    case kFaultFewFields:
        return kUnreadCutShort;
    default:
        return kUnreadNotValid;
    }
}

void Framework::setDeviceRowCount(int store, int rows) {
    if (store >= 0 && store <= kStoreVerify) {
        m_unread[static_cast<size_t>(store)].deviceRows = rows;
    }
}

bool Framework::parseDeviceList(const char* data, int length, int store) {
    if (store < 0 || store > kStoreVerify) {
        return false;
    }
    UnreadRows& unread = m_unread[static_cast<size_t>(store)];
    unread = UnreadRows{};
    const bool parsed = data && length > 0 && m_hooks.parseDeviceItems(*this, data, length, store);
    const int listed = data && length > 0 ? countListRows(data, length) : 0;
    unread.deviceRows = std::max(unread.deviceRows, listed);
    unread.unread = std::max(0, unread.deviceRows - m_stores.store(store).count);
    if (unread.deviceRows > listed) {
        unread.reasons[kUnreadBeyond] += unread.deviceRows - listed;
    }
    int explained = 0;
    for (const auto& [reason, rows] : unread.reasons) {
        explained += rows;
    }
    if (unread.unread > explained) {
        unread.reasons[kUnreadNotValid] += unread.unread - explained;
    }
    return parsed;
}

std::string Framework::unreadReasonsText(int store) const {
    const UnreadRows& unread = unreadRows(store);
    const ItemStore& st = m_stores.store(store);
    std::string text;
    for (const auto& [reason, rows] : unread.reasons) {
        const std::string count = std::to_string(rows);
        const std::string part =
            reason == kUnreadNumberForm
                ? formatText(loadString(reason), {count, st.itemMinId, st.itemMaxId})
                : formatText(loadString(reason), count);
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

std::string Framework::untakenMembersText(int store) const {
    const ItemStore& st = m_stores.store(store);
    std::string text;
    for (const UntakenMember& m : unreadRows(store).members) {
        const std::string reason =
            m.reasonId == lang::kStringMemberNumberOutside
                ? formatText(loadString(m.reasonId), {st.itemMinId, st.itemMaxId})
                : loadString(m.reasonId);
        text += (text.empty() ? "" : "; ") +
                formatText(loadString(lang::kStringMemberOfGroup), {m.member, m.group, reason});
    }
    return text;
}

// ---- Order and reconcile ------------------------------------------------------------------------

std::vector<int> Framework::writeOrder() {
    const ItemStore& working = m_stores.store(kStoreWorking);
    const ItemStore& device = m_stores.store(kStoreDevice);
    std::vector<int> order;
    std::vector<bool> placed(static_cast<size_t>(working.count), false);
    // Each store holds the newest item first: its last index is the first the device listed.
    for (int d = device.count - 1; d >= 0; --d) {
        const int w = findItemById(kStoreWorking, itemIdText(*device.item(d)));
        if (w >= 0 && !placed[static_cast<size_t>(w)]) {
            placed[static_cast<size_t>(w)] = true;
            order.push_back(w);
        }
    }
    for (int w = working.count - 1; w >= 0; --w) {
        if (!placed[static_cast<size_t>(w)]) {
            order.push_back(w);
        }
    }
    return order;
}

void Framework::reconcileWithDevice(const std::set<std::string>& fromDevice) {
    ItemStore& working = m_stores.store(kStoreWorking);
    ItemStore& device = m_stores.store(kStoreDevice);
    const ItemStore& read = m_stores.store(kStoreVerify);
    const size_t size = working.recordSize;
    const ListPlace place = keepPlace();
    auto at = [size](std::vector<std::byte>& records, size_t index) {
        return reinterpret_cast<ItemHeader*>(records.data() + size * index);
    };
    // The device's list, in the device's order, without marks.
    std::vector<std::byte> listed(read.records.begin(),
                                  read.records.begin() +
                                      static_cast<std::ptrdiff_t>(size) * read.count);
    for (size_t i = 0; i < static_cast<size_t>(read.count); ++i) {
        clearMarks(at(listed, i));
    }
    // What the user has that the device does not hold as shown stays marked; an item the
    // device holds beyond a list cut short is no longer shown, as the others there.
    const bool cut = m_unread[kStoreVerify].reasons.count(kUnreadBeyond) != 0;
    std::vector<std::byte> missing;
    for (int i = 0; i < working.count; ++i) {
        const ItemHeader* item = working.item(i);
        if (fromDevice.count(itemIdText(*item)) != 0) {
            continue; // the device's version stands, whatever the user did to the item
        }
        const int d = findItemById(kStoreVerify, itemIdText(*item));
        if (item->deleted) {
            if (d >= 0) {
                at(listed, static_cast<size_t>(d))->deleted = 1;
            }
            continue;
        }
        if (d >= 0) {
            // An item the user changed keeps its change until the device holds it; the device's
            // value stands for one the user did not touch.
            const bool marked = item->added || item->changed;
            if (marked && !m_hooks.itemsMatch(*this, *item, *read.item(d))) {
                ItemHeader* kept = at(listed, static_cast<size_t>(d));
                std::memcpy(kept, item, size);
                clearMarks(kept);
                kept->changed = 1;
            }
            continue;
        }
        if (cut && m_hooks.heldBeyondList(*this, itemIdText(*item))) {
            continue;
        }
        // Not on the device: it is still to be written.
        const size_t n = missing.size() / size;
        missing.resize(missing.size() + size);
        std::memcpy(at(missing, n), item, size);
        clearMarks(at(missing, n));
        at(missing, n)->added = 1;
    }
    const size_t missingCount = missing.size() / size;
    size_t listedCount = static_cast<size_t>(read.count);
    size_t left = 0; // device rows the store has no room for (its last ones)
    const size_t capacity = static_cast<size_t>(working.capacity);
    if (missingCount + listedCount > capacity) {
        left = missingCount + listedCount - capacity;
    }
    std::fill(working.records.begin(), working.records.end(), std::byte{0});
    std::copy(missing.begin(), missing.end(), working.records.begin());
    std::copy(listed.begin() + static_cast<std::ptrdiff_t>(size * left), listed.end(),
              working.records.begin() + static_cast<std::ptrdiff_t>(missing.size()));
    working.count = static_cast<int>(missingCount + listedCount - left);
    device.count = read.count;
    device.records = read.records;
    for (int i = 0; i < device.count; ++i) {
        clearMarks(device.item(i));
    }
    restorePlace(place);
    m_unread[kStoreWorking] = m_unread[kStoreVerify];
    if (left > 0) {
        m_unread[kStoreWorking].unread += static_cast<int>(left);
        m_unread[kStoreWorking].reasons[kUnreadBeyond] += static_cast<int>(left);
    }
}

Framework::ListPlace Framework::keepPlace() {
    const ItemStore& working = m_stores.store(kStoreWorking);
    return {m_stores.selectionPlace(kStoreWorking), working.currentGroup, working.sortedColumn,
            working.sortFlag};
}

void Framework::restorePlace(const ListPlace& place) {
    ItemStore& working = m_stores.store(kStoreWorking);
    working.selected = -1;
    const int group = place.group == kRootPlace ? -1 : findItemById(kStoreWorking, place.group);
    working.currentGroup =
        group >= 0 && !working.item(group)->deleted ? place.group : std::string(kRootPlace);
    if (working.currentGroup == place.group && place.sortedColumn >= 0) {
        working.sortedColumn = place.sortedColumn;
        working.sortFlag = place.sortFlag;
        m_hooks.sortListAgain(*this);
    }
    m_stores.selectPlace(kStoreWorking, place.selection);
}

// ---- The read-back ------------------------------------------------------------------------------

bool Framework::readDeviceList(const std::string& address) {
    // The reply buffer holds the largest list the model can hold; a longer reply fails the read
    // rather than being cut.
    const int size = std::max(m_hooks.deviceReplySize(*this), 512);
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    int length = 0;
    ItemStore& check = store(kStoreVerify);
    check = store(kStoreWorking);
    check.count = 0;
    std::fill(check.records.begin(), check.records.end(), std::byte{0});
    check.selected = -1;
    check.currentGroup = kRootPlace;
    if (!readDeviceItems(kReadFirst, address, buffer.data(), size, &length) || length <= 0) {
        return false;
    }
    parseDeviceList(buffer.data(), length, kStoreVerify);
    return true;
}

std::vector<std::string> Framework::itemsNotOnDevice(int kind) {
    // Every live item must be on the device as the user has it, and nothing else (the rows of a
    // list the device gives cut short cannot be told apart from ones beyond the cut).
    const ItemStore& working = m_stores.store(kStoreWorking);
    const ItemStore& check = m_stores.store(kStoreVerify);
    const bool cut = m_unread[kStoreVerify].reasons.count(kUnreadBeyond) != 0 ||
                     m_unread[kStoreWorking].reasons.count(kUnreadBeyond) != 0;
    std::vector<std::string> differing;
    for (int i = 0; i < working.count; ++i) {
        const ItemHeader* item = working.item(i);
        if (item->deleted || (kind >= 0 && item->kind != kind)) {
            continue;
        }
        const std::string id = itemIdText(*item);
        const int found = findItemById(kStoreVerify, id);
        if (found >= 0 ? !m_hooks.itemsMatch(*this, *item, *check.item(found))
                       : !(cut && m_hooks.heldBeyondList(*this, id))) {
            differing.push_back(id);
        }
    }
    for (int i = 0; i < check.count; ++i) {
        if (kind >= 0 && check.item(i)->kind != kind) {
            continue;
        }
        const std::string id = itemIdText(*check.item(i));
        const int found = findItemById(kStoreWorking, id);
        if (found >= 0 ? working.item(found)->deleted != 0 : !cut) {
            differing.push_back(id);
        }
    }
    return differing;
}

bool Framework::verifyDeviceWrite(const std::string& address, bool refused) {
    // A part of the write the engine left unsent is named after what the device holds.
    const int leftOut = m_writeLeftOut.exchange(0);
    const std::string note = leftOut != 0 ? "\n\n" + loadString(leftOut) : std::string();
    if (!readDeviceList(address)) {
        // The next write reads the device's list first.
        m_referenceStale = true;
        messageBoxText(lang::kStringWarning,
                       loadString(refused ? lang::kStringDeviceDidNotTakeList
                                          : lang::kStringDeviceDidNotConfirmWrite) +
                           note,
                       platform::ui::kMbOk | platform::ui::kMbIconWarning);
        return false;
    }
    std::string differing;
    for (const std::string& id : itemsNotOnDevice()) {
        differing += (differing.empty() ? "" : ", ") + id;
    }
    reconcileWithDevice();
    m_referenceStale = false;
    // A write the device answered with a refusal may have reached it in part: what it holds now
    // decides.
    if (!differing.empty() || leftOut != 0) {
        messageBoxText(
            lang::kStringWarning,
            (differing.empty()
                 ? std::string()
                 : formatText(loadString(lang::kStringDeviceDidNotTakeEntries), differing)) +
                (differing.empty() ? loadString(leftOut) : note),
            platform::ui::kMbOk | platform::ui::kMbIconWarning);
        return false;
    }
    return true;
}

// ---- The device's changes since the list was read -----------------------------------------------

std::vector<Framework::DeviceChange> Framework::deviceChangesSinceRead(bool* differs) {
    const ItemStore& reference = m_stores.store(kStoreDevice);
    const ItemStore& now = m_stores.store(kStoreVerify);
    const ItemStore& working = m_stores.store(kStoreWorking);
    const bool cut = m_unread[kStoreVerify].reasons.count(kUnreadBeyond) != 0;
    bool anyDifference = m_unread[kStoreVerify].deviceRows != m_unread[kStoreWorking].deviceRows ||
                         m_unread[kStoreVerify].unread != m_unread[kStoreWorking].unread;
    // The user's version of an item: the live working item of the id, or none.
    auto users = [&](const std::string& id) -> const ItemHeader* {
        const int w = findItemById(kStoreWorking, id);
        return w >= 0 && !working.item(w)->deleted ? working.item(w) : nullptr;
    };
    // Whether the device now holds what the user has (no change is lost either way).
    auto asUserHasIt = [&](const std::string& id, const ItemHeader* onDevice) {
        const ItemHeader* mine = users(id);
        return onDevice ? mine && m_hooks.itemsMatch(*this, *mine, *onDevice) : mine == nullptr;
    };
    std::vector<DeviceChange> changes;
    // Each store holds the newest item first: its last index is the first the device listed.
    for (int r = reference.count - 1; r >= 0; --r) {
        const std::string id = itemIdText(*reference.item(r));
        const int d = findItemById(kStoreVerify, id);
        if (d < 0 && cut && m_hooks.heldBeyondList(*this, id)) {
            continue; // still on the device, beyond the rows its list carries
        }
        if (d >= 0 && m_hooks.itemsMatch(*this, *reference.item(r), *now.item(d))) {
            continue;
        }
        anyDifference = true;
        if (!asUserHasIt(id, d >= 0 ? now.item(d) : nullptr)) {
            changes.push_back(d >= 0 ? DeviceChange{DeviceChange::Changed, id,
                                                    m_hooks.itemName(*this, kStoreVerify, d)}
                                     : DeviceChange{DeviceChange::Removed, id,
                                                    m_hooks.itemName(*this, kStoreDevice, r)});
        }
    }
    for (int d = now.count - 1; d >= 0; --d) {
        const std::string id = itemIdText(*now.item(d));
        if (findItemById(kStoreDevice, id) >= 0) {
            continue;
        }
        anyDifference = true;
        if (!asUserHasIt(id, now.item(d))) {
            changes.push_back({DeviceChange::Added, id, m_hooks.itemName(*this, kStoreVerify, d)});
        }
    }
    // Changed items first, then removed, then added; each kind in the order found.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const DeviceChange& a, const DeviceChange& b) { return a.kind < b.kind; });
    if (differs) {
        *differs = anyDifference;
    }
    return changes;
}

std::string Framework::deviceChangesText(const std::vector<DeviceChange>& changes) const {
    static constexpr int kKindText[] = {lang::kStringDeviceChangedItems,
                                        lang::kStringDeviceRemovedItems,
                                        lang::kStringDeviceAddedItems};
    std::string text;
    std::string names;
    size_t shown = 0;
    for (size_t i = 0; i < changes.size() && shown < kShownDeviceChanges; ++i, ++shown) {
        names += (names.empty() ? "" : ", ") + changes[i].name;
        const bool kindEnds = i + 1 == changes.size() || shown + 1 == kShownDeviceChanges ||
                              changes[i + 1].kind != changes[i].kind;
        if (kindEnds) {
            text += (text.empty() ? "" : "; ") +
                    formatText(loadString(kKindText[changes[i].kind]), names);
            names.clear();
        }
    }
    if (shown < changes.size()) {
        text = formatText(loadString(lang::kStringDeviceChangesAndMore),
                          {text, std::to_string(changes.size() - shown)});
    }
    return text;
}

bool Framework::takeDeviceChanges() {
    bool differs = false;
    const std::vector<DeviceChange> changes = deviceChangesSinceRead(&differs);
    if (!changes.empty()) {
        const std::string question =
            formatText(loadString(lang::kStringDeviceChangedQuestion), deviceChangesText(changes));
        if (messageBoxText(lang::kStringConfirm, question,
                           platform::ui::kMbOkCancel | platform::ui::kMbIconWarning) !=
            platform::ui::kIdOk) {
            return false;
        }
    }
    if (differs || m_referenceStale) {
        std::set<std::string> fromDevice;
        for (const DeviceChange& change : changes) {
            fromDevice.insert(change.id);
        }
        reconcileWithDevice(fromDevice);
        m_referenceStale = false;
    }
    return true;
}

// ---- The write ----------------------------------------------------------------------------------

bool Framework::runBehindProgressPage(const std::function<bool()>& work) {
    if (!m_callback) {
        return work();
    }
    m_deviceWorkRunning = true;
    auto done = std::make_shared<std::atomic<bool>>(false);
    bool result = false;
    std::thread worker([this, &work, &result, done] {
        try {
            result = work();
        } catch (...) {
            result = false;
        }
        // The progress page ends: the shell's modal loop returns to the caller below.
        deliverNow([&](Replies* local) { return postEndDialog(local, ENGINE_ID_OK); });
        done->store(true);
    });
    // The shell runs the progress page modally inside this delivery while the worker talks to
    // the device; a host without modal pages returns at once.
    deliverNow([&](Replies* local) {
        postStatusText(lang::kStringCommunicatingDevice, local);
        return postPageMessage(lang::kPageProgress, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                               local);
    });
    while (!done->load()) {
        platform::ui::services().processPendingWork();
        platform::os::sleepMs(kWorkerPollMs);
    }
    worker.join();
    m_deviceWorkRunning = false;
    return result;
}

bool Framework::confirmUnreadRows() {
    const UnreadRows& unread = m_unread[kStoreWorking];
    const std::string members = untakenMembersText(kStoreWorking);
    if (unread.unread <= 0 && members.empty()) {
        return true;
    }
    if (!m_build.writesWholeList && unread.unread > 0) {
        // The write leaves the rows not shown as they are: the user is told, nothing is asked.
        messageBoxText(lang::kStringConfirm,
                       formatText(loadString(m_build.unreadStatusId),
                                  {std::to_string(unread.deviceRows),
                                   std::to_string(unread.deviceRows - unread.unread),
                                   std::to_string(unread.unread)}) +
                           ".",
                       platform::ui::kMbOk | platform::ui::kMbIconInformation);
        return true;
    }
    if (!m_build.writesWholeList) {
        return true;
    }
    // The write replaces the whole list: what the read could not take goes, after the question,
    // which names the groups that lose members.
    const std::string count = std::to_string(unread.unread);
    const std::string text =
        members.empty() ? formatText(loadString(lang::kStringWriteRemovesUnreadQuestion),
                                     {count, unreadReasonsText(kStoreWorking)})
        : unread.unread > 0
            ? formatText(loadString(lang::kStringWriteRemovesUnreadAndMembersQuestion),
                         {count, unreadReasonsText(kStoreWorking), members})
            : formatText(loadString(lang::kStringWriteRemovesMembersQuestion), members);
    return messageBoxText(lang::kStringConfirm, text,
                          platform::ui::kMbYesNo | platform::ui::kMbIconWarning |
                              platform::ui::kMbDefButton2) == platform::ui::kIdYes;
}

bool Framework::writeAndConfirm(const std::string& address, int* changes) {
    const int before = countChangedItems(kStoreWorking);
    m_refusalHeld = false;
    m_writeLeftOut = 0;
    m_holdingRefusal = true;
    const bool written = m_hooks.writeItems(*this, address);
    m_holdingRefusal = false;
    if (!written && !m_refusalHeld && m_writeLeftOut == 0) {
        return false; // refused before anything was sent, with the engine's own message
    }
    const bool confirmed = verifyDeviceWrite(address, !written);
    if (!m_referenceStale) {
        *changes = std::max(0, before - countChangedItems(kStoreWorking));
    }
    return confirmed;
}

int Framework::writeAllToDevice(Replies* replies) {
    if (m_deviceWorkRunning) {
        return 0;
    }
    if (countChangedItems(kStoreWorking) == 0) {
        return 1;
    }
    if (!setOpRunIfIdle(m_share)) {
        showWarning(m_build.titleStringId, lang::kStringDeviceInUse);
        return 0;
    }
    const std::string address = splitCommandLine().address;
    // The device's list is read first: another session may have changed it since it was read
    // here, and after a write whose read-back failed only what the device still lacks is
    // written.
    bool ready = runBehindProgressPage([&] {
        if (!readDeviceList(address)) {
            showWarning(lang::kStringWarning, lang::kStringDeviceListNotReadBeforeWrite);
            return false;
        }
        return true;
    });
    ready = ready && takeDeviceChanges();
    bool attempted = false;
    bool ok = ready;
    int changes = 0;
    if (ready && countChangedItems(kStoreWorking) > 0) {
        ok = confirmUnreadRows();
        if (ok) {
            attempted = true;
            ok = runBehindProgressPage([&] { return writeAndConfirm(address, &changes); });
        }
    }
    Memshare_ClearOpRun(m_share);
    postListRefresh(replies);
    postMenuState(replies);
    if (attempted) {
        const int left = countChangedItems(kStoreWorking);
        const std::string lead =
            ok ? formatText(loadString(lang::kStringChangesWrittenDevice), std::to_string(changes))
               : formatText(loadString(lang::kStringChangesNotAllTaken), std::to_string(left));
        postStatusLine(lead + "  " + statusLine(), replies);
    } else {
        postStatusText(-1, replies);
    }
    return ok ? 1 : 0;
}

} // namespace engine
