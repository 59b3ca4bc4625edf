// The standard forms behind every hook an engine does not override.
#include <cstring>

#include "engine/framework.h"
#include "lang/ids.h"

namespace engine {

// Gives an engine working behaviour for the steps it leaves alone. Some hooks pass the call to the
// framework's standard routine, others return a fixed answer, and a few work out a result from the
// item stores and build values. State comes in through the Framework argument, chiefly the working
// store. Some defaults call other hooks, as itemName does with itemFieldText, so replacing the
// inner one also changes the outer one.
EngineHooks::~EngineHooks() = default;

int EngineHooks::initEngine(Framework& fw, void* param, Replies* replies) {
    return fw.standardInit(param, replies);
}

void EngineHooks::terminateEngine(Framework& fw) {
    fw.standardTerminate();
}

// 0 means the device answered the echo; otherwise the result is the string id of the message.
int EngineHooks::checkDeviceAtStartup(Framework& fw, const std::string& address) {
    return fw.deviceOps().checkDeviceByPJLEcho(address) ? 0 : lang::kStringDeviceDoesNotAnswer;
}

bool EngineHooks::buildPages(Framework&) {
    return true;
}

bool EngineHooks::buildPageControls(Framework&) {
    return true;
}

void EngineHooks::clearItemStores(Framework& fw) {
    fw.itemStores().initItemStores();
}

void EngineHooks::onTerminate(Framework&) {}

int EngineHooks::onFrameReady(Framework& fw, Replies* replies) {
    fw.deviceOps().standardReadAllFromDevice(replies);
    return 1;
}

int EngineHooks::onActivate(Framework&, int, Replies*) {
    return 1;
}

int EngineHooks::onQueryClose(Framework& fw, Replies* replies) {
    return fw.standardQueryClose(replies);
}

int EngineHooks::onDialogClosed(Framework&, Replies*) {
    return 1;
}

int EngineHooks::dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) {
    return fw.standardDispatchUIEvent(replies, event);
}

// Model and address bring their separators only when present: title T, model M and address A give
// "T M (A)", and without a model "T (A)".
std::string EngineHooks::captionText(Framework& fw) {
    const Framework::CommandLineFields fields = fw.splitCommandLine();
    std::string caption = fw.languageModules().string(fw.buildValues().titleStringId);
    if (!fields.model.empty()) {
        caption += " " + fields.model;
    }
    if (!fields.address.empty()) {
        caption += " (" + fields.address + ")";
    }
    return caption;
}

// The id -1 asks for the entry count text, filled with the working store's live entries and its
// item capacity; any other id is looked up as it is.
std::string EngineHooks::statusText(Framework& fw, int stringId) {
    if (stringId != -1) {
        return fw.languageModules().string(stringId);
    }
    return Settings::formatText(
        fw.languageModules().string(lang::kStringEntryCount),
        {std::to_string(fw.itemStores().countLiveItems(kStoreWorking, kItemKindEntry)),
         std::to_string(fw.itemStores().store(kStoreWorking).itemCapacity)});
}

bool EngineHooks::buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) {
    return fw.mainWindow().standardBuildListDefinition(definition);
}

bool EngineHooks::isMenuCommandEnabled(Framework& fw, const MenuCommand& command) {
    return fw.menuBar().standardMenuCommandEnabled(command);
}

std::string EngineHooks::whyMenuCommandDisabled(Framework& fw, const MenuCommand& command) {
    return fw.menuBar().standardWhyMenuCommandDisabled(command);
}

bool EngineHooks::isMenuCommandHidden(Framework&, const MenuCommand&) {
    return false;
}

bool EngineHooks::isMenuCommandChecked(Framework&, const MenuCommand& command) {
    return command.checkRule == 0;
}

bool EngineHooks::isPopupCommandShown(Framework& fw, const MenuCommand& command) {
    return fw.menuBar().isPopupCommandShown(command);
}

int EngineHooks::runMenuAction(Framework& fw, Replies* replies, MenuCommand& command) {
    return fw.menuBar().standardMenuAction(replies, command);
}

bool EngineHooks::readItems(Framework& fw, const char* address, DataReceiveProc callback,
                            char* buffer, int bufferSize, int* length, const COMM_TIMING& timing) {
    const DevoraApi& api = fw.device().api();
    // The pointer is tested first, so a device library without this function makes the read return
    // false instead of calling through null.
    return api.getProfileItem &&
           api.getProfileItem(address, callback, buffer, bufferSize, length, timing.timeoutMs,
                              timing.retryCount, timing.retryIntervalMs);
}

void EngineHooks::onDeviceItemsReceived(Framework& fw, const char* data, int length) {
    fw.deviceOps().standardDeviceItemsReceived(data, length);
}

bool EngineHooks::parseDeviceItems(Framework&, const char*, int, int) {
    return false;
}

bool EngineHooks::writeItems(Framework&, const std::string&) {
    return false;
}

int EngineHooks::deviceReplySize(Framework& fw) {
    const ItemStore& working = fw.itemStores().store(kStoreWorking);
    // At least one record is assumed, so an empty store still gets room. With 100 items, 10 groups
    // and 200-byte records the result is 110 * 200 * 2 + 512 = 44512. The 64 MiB cap keeps the
    // cast to int in range.
    const int capacity = std::max(working.itemCapacity + working.groupCapacity, 1);
    // Each item's texts at most fill its record, quoted and separated: twice its size is room.
    return static_cast<int>(std::min<size_t>(
        static_cast<size_t>(capacity) * working.recordSize * 2 + 512, 64u * 1024 * 1024));
}

// Compares from kind to the end of the record, leaving out the header bytes before it. The length
// comes from the store's recordSize, not from ItemHeader, so both references must be the start of
// full records. Bytes after a text's end count too.
bool EngineHooks::itemsMatch(Framework& fw, const ItemHeader& written, const ItemHeader& reread) {
    const size_t offset = offsetof(ItemHeader, kind);
    return std::memcmp(reinterpret_cast<const std::byte*>(&written) + offset,
                       reinterpret_cast<const std::byte*>(&reread) + offset,
                       fw.itemStores().store(kStoreWorking).recordSize - offset) == 0;
}

void EngineHooks::loadItemLimits(Framework&, int) {}

int EngineHooks::parseOtherDeviceReply(Framework& fw, const char* data, int length) {
    return fw.deviceOps().standardParseOtherDeviceReply(data, length);
}

bool EngineHooks::isOwnListLayout(std::string_view) const {
    return false;
}

// Both limits are inclusive and separate: 10 groups fit a capacity of 10, and an eleventh cannot
// use a spare entry place.
bool EngineHooks::otherDeviceListFits(Framework& fw, int groups, int entries, int) {
    const ItemStore& working = fw.itemStores().store(kStoreWorking);
    return groups <= working.groupCapacity && entries <= working.itemCapacity;
}

bool EngineHooks::heldBeyondList(Framework&, const std::string&) {
    return false;
}

std::string EngineHooks::itemName(Framework& fw, int store, int index) {
    const ItemHeader* item = fw.itemStores().store(store).item(index);
    if (!item) {
        return {};
    }
    const std::string id = itemIdText(*item);
    const std::string first =
        itemFieldText(fw, store, index, fw.buildValues().columnFields[0], nullptr);
    // The id is not repeated when the column already shows it, with or without its leading
    // character: id "#5" with "5" gives "5", with "Lab" gives "#5 Lab", and with an empty text
    // "#5". The empty test guards substr(1), which throws on an empty string.
    if (first.empty() || first == id || (!id.empty() && first == id.substr(1))) {
        return first.empty() ? id : first;
    }
    return id + " " + first;
}

void EngineHooks::preparePageControl(Framework&, int, int) {}

bool EngineHooks::runButtonAction(Framework&, Replies*, int, Control&, const ButtonAction&) {
    return true;
}

// An empty optional is not the same as false: it gives no verdict on the rule.
std::optional<bool> EngineHooks::evaluateControlRule(Framework&, int, int, const ControlRule&) {
    return std::nullopt;
}

int EngineHooks::dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                                      const std::string& text, int length) {
    return fw.pages().standardDispatchControlEvent(replies, pageId, controlId, text, length);
}

std::optional<EngineHooks::ItemField> EngineHooks::entryPageField(Framework&, int, int) {
    return std::nullopt;
}

void EngineHooks::openItemEditPage(Framework& fw, Replies* replies) {
    fw.commands().standardOpenItemEditPage(replies);
}

// The image is written only for field 0 and a non-null pointer, so a caller must set its own
// starting value.
std::string EngineHooks::itemFieldText(Framework& fw, int store, int index, int field, int* image) {
    const ItemHeader* item = fw.itemStores().store(store).item(index);
    if (!item) {
        return {};
    }
    if (field == 0 && image) {
        *image = item->kind == kItemKindGroup ? ENGINE_IMAGE_GROUP : ENGINE_IMAGE_ENTRY;
    }
    return field == 0 ? itemIdText(*item) : std::string();
}

char* EngineHooks::groupMembers(Framework&, ItemHeader&) {
    return nullptr;
}

void EngineHooks::sortListAgain(Framework& fw) {
    // This is an index into the column fields, not a field number: 1 sorts by columnFields[1], and
    // values outside 0 to 2 leave the order alone. The true marks a repeated sort, where a column
    // click passes false.
    const int column = fw.itemStores().store(kStoreWorking).sortedColumn;
    if (column >= 0 && column < 3) {
        sortItemsByField(fw, fw.buildValues().columnFields[static_cast<size_t>(column)], true);
    }
}

void EngineHooks::sortItemsByField(Framework& fw, int field, bool again) {
    fw.itemStores().sortListByColumn(field, again);
}

void EngineHooks::exportCsv(Framework&, const std::string&) {}

bool EngineHooks::importCsv(Framework&, const std::string&) {
    return false;
}

void EngineHooks::printItemList(Framework&, Replies*) {}

void EngineHooks::showHelp(Framework& fw) {
    fw.commands().standardShowHelp();
}

} // namespace engine
