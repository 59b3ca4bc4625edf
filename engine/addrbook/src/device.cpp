// The address book on the device: the group-and-entry read, the write of the entry and group
// records (entries first), the device check at start-up, and the printed list on the device's
// local printer queue.
#include <cstring>

#include "addrbook.h"
#include "lang/ids.h"
#include "platform/ui/services.h"
#include "textprint/textprint.h"
#include "tools/csv.h"

namespace addrbook {

using engine::Framework;
using engine::kStoreWorking;

int Engine::checkDeviceAtStartup(Framework& fw, const std::string& address) {
    if (!kFax) {
        return fw.deviceOps().checkDeviceByPJLEcho(address) ? 0 : lang::kStringDeviceDoesNotAnswer;
    }
    return engine::lists::queryDeviceCountryCode(fw, address, &m_country)
               ? 0
               : lang::kStringDeviceDoesNotAnswer;
}

bool Engine::readItems(Framework& fw, const char* address, DataReceiveProc callback, char* buffer,
                       int bufferSize, int* length, const COMM_TIMING& timing) {
    const engine::DevoraApi& api = fw.device().api();
    PFN_Devora_ReadList read = byBuild(api.getFaxGroupAndItem, api.getEMailGroupAndItem);
    return read && read(address, callback, buffer, bufferSize, length, timing.timeoutMs,
                        timing.retryCount, timing.retryIntervalMs);
}

int Engine::deviceReplySize(Framework& fw) {
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    return std::max(working.groupCapacity, 0) * static_cast<int>(sizeof(RESOURCE_GROUP_RECORD)) +
           std::max(working.itemCapacity, 0) * static_cast<int>(sizeof(RESOURCE_ITEM_RECORD)) + 512;
}

bool Engine::itemsMatch(Framework&, const engine::ItemHeader& written,
                        const engine::ItemHeader& reread) {
    const auto& a = reinterpret_cast<const ADDRESS_ITEM&>(written);
    const auto& b = reinterpret_cast<const ADDRESS_ITEM&>(reread);
    return a.header.kind == b.header.kind && numberOf(a) == numberOf(b) &&
           textOf(a.name, sizeof a.name) == textOf(b.name, sizeof b.name) &&
           textOf(a.value, sizeof a.value) == textOf(b.value, sizeof b.value);
}

namespace {

// Quotes the fields of a record in order; false when one does not fit its field (an empty field
// would take the device's value away).
bool quoteFields(std::initializer_list<std::pair<char*, size_t>> fields,
                 std::initializer_list<std::string> values) {
    auto value = values.begin();
    for (const auto& [field, size] : fields) {
        if (!engine::CsvFiles::quoteDeviceField(*value, field, size)) {
            return false;
        }
        ++value;
    }
    return true;
}

// Sends one list through the device library's export send, the library loaded for this call
// only; a failure shows the write warning.
template <typename Send, typename Record>
bool writeDeviceRecords(Framework& fw, const std::string& address, Send engine::DevoraApi::*send,
                        const std::vector<Record>& records) {
    if (address.empty() || !fw.device().load()) {
        return false;
    }
    const Send fn = fw.device().api().*send;
    const COMM_TIMING timing = fw.settings().communicationSettings();
    const bool written =
        fn && fn(address.c_str(), records.data(), static_cast<int32_t>(records.size()),
                 timing.timeoutMs, timing.retryCount, timing.retryIntervalMs);
    fw.device().unload();
    if (!written) {
        fw.showWarning(lang::kStringWarning, lang::kStringDeviceDidNotTakeList);
    }
    return written;
}

} // namespace

bool Engine::writeItems(Framework& fw, const std::string& address) {
    std::vector<RESOURCE_GROUP_RECORD> groups;
    std::vector<RESOURCE_ITEM_RECORD> entries;
    // Rows of the device the engine could not read go with the write the user confirmed for
    // them: both lists are sent; so do the group members the read left out (the group list).
    const bool unreadRows = fw.itemStores().unreadRows(kStoreWorking).unread > 0;
    bool groupsChanged = unreadRows || !fw.itemStores().unreadRows(kStoreWorking).members.empty();
    bool entriesChanged = unreadRows;
    // The device's order, new items after: the device keeps the order it is sent.
    for (int i : fw.deviceOps().writeOrder()) {
        const ADDRESS_ITEM& it = *item(fw, kStoreWorking, i);
        const bool group = it.header.kind == engine::kItemKindGroup;
        const bool marked = it.header.added || it.header.changed || it.header.deleted;
        (group ? groupsChanged : entriesChanged) |= marked;
        if (it.header.deleted) {
            continue;
        }
        const std::string number = numberOf(it);
        const std::string name = textOf(it.name, sizeof it.name);
        const std::string value = textOf(it.value, sizeof it.value);
        bool fits = false;
        if (group) {
            RESOURCE_GROUP_RECORD& r = groups.emplace_back();
            std::memset(&r, 0, sizeof r);
            fits = quoteFields({{r.EntryNumber, sizeof r.EntryNumber},
                                {r.Name, sizeof r.Name},
                                {r.Members, sizeof r.Members}},
                               {number, name, value});
        } else {
            RESOURCE_ITEM_RECORD& r = entries.emplace_back();
            std::memset(&r, 0, sizeof r);
            fits = quoteFields({{r.EntryNumber, sizeof r.EntryNumber},
                                {r.Name, sizeof r.Name},
                                {r.Value, sizeof r.Value}},
                               {number, name, value});
        }
        if (!fits) {
            // Nothing is sent: the device keeps what it holds.
            fw.messageBoxText(
                lang::kStringWarning,
                engine::Settings::formatText(
                    fw.languageModules().string(lang::kStringItemValueTooLong), number),
                platform::ui::kMbOk | platform::ui::kMbIconWarning);
            return false;
        }
    }
    // Entries first: the groups' members must exist when the groups arrive. A list without a
    // change is not sent again (the device holds it as it was read, and a retry sends only what
    // the device still lacks).
    using engine::DevoraApi;
    if (entriesChanged) {
        const bool sent = writeDeviceRecords(
            fw, address, byBuild(&DevoraApi::setFaxItem, &DevoraApi::setEMailItem), entries);
        // The device answers a write with nothing the library reports: only the entries read
        // back from it show that it holds them. Groups sent beside entries it does not hold
        // would name members that are not there, or leave out ones that still are.
        if (groupsChanged && !(sent && fw.deviceOps().readDeviceList(address) &&
                               fw.deviceOps().itemsNotOnDevice(engine::kItemKindEntry).empty())) {
            fw.deviceOps().noteWriteLeftOut(lang::kStringGroupsNotWritten);
            return false;
        }
        if (!sent) {
            return false;
        }
    }
    return !groupsChanged ||
           writeDeviceRecords(fw, address,
                              byBuild(&DevoraApi::setFaxGroup, &DevoraApi::setEMailGroup), groups);
}

std::string Engine::itemName(Framework& fw, int store, int index) {
    const ADDRESS_ITEM* it = item(fw, store, index);
    if (!it) {
        return {};
    }
    const std::string name = textOf(it->name, sizeof it->name);
    return name.empty() ? numberOf(*it) : numberOf(*it) + " " + name;
}

// ---- Printing -----------------------------------------------------------------------------------

short Engine::printPaperSize(Framework& fw) const {
    return static_cast<short>(
        fw.settings().iniInt(fw.settings().hostIni(), "Print_Info", "PaperSize", 1));
}

void Engine::printItemList(Framework& fw, Replies*) {
    const Framework::CommandLineFields fields = fw.splitCommandLine();
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    bool any = false;
    for (int i = 0; i < working.count && !any; ++i) {
        any = !item(fw, kStoreWorking, i)->header.deleted;
    }
    if (!any || fields.model.empty() || fields.address.empty()) {
        return;
    }
    auto local = fw.findLocalPrinter(fields.address);
    if (!local || local->printer.empty()) {
        return; // no local queue serves the device
    }
    const std::string text = makePrintText(fw);
    if (!Unicode_PrintData(fw.languageModules().strings(),
                           byBuild(PRINTDATA_KIND_FAX, PRINTDATA_KIND_EMAIL), printPaperSize(fw),
                           local->printer.c_str(), text.c_str(), static_cast<DWORD>(text.size()),
                           byBuild("Phone Bool List", "Address Bool List"))) {
        fw.showWarning(
            lang::kStringWarning,
            lang::kStringListCouldNotBePrinted); // the queue refused the job, or printing failed
    }
}

} // namespace addrbook
