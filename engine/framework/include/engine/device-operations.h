// The engine's device operations part: the connection, password and echo checks, the reads of
// the device's list into the stores (with the read callback), and the writes with their questions,
// their read-back on a worker behind the progress page and the reconcile with what the device
// holds afterwards. A Framework owns one (Framework::deviceOps()); the device library binding is
// the device part (Framework::device()).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devora/devora.h"
#include "engine/item-stores.h"
#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"
#include "memshare/memshare.h"

namespace engine {

class Framework;

class DeviceOperations {
public:
    explicit DeviceOperations(Framework& fw) : m_fw(fw) {}
    DeviceOperations(const DeviceOperations&) = delete;
    DeviceOperations& operator=(const DeviceOperations&) = delete;

    // An item the device changed since the working store's reference (the device copy) was read,
    // whose version on the device is not the one the user has: its id and its name.
    struct DeviceChange {
        enum Kind { Changed, Removed, Added } kind;
        std::string id;
        std::string name;
    };
    static constexpr size_t kShownDeviceChanges = 6;

    // The shared-information handle of the command line's device (null when none was opened).
    MEMSHARE_HANDLE* shareHandle() const;
    MEMSHARE_HANDLE* openDeviceShareInfo(const std::string& model, const std::string& port,
                                         const std::string& printer) const;
    bool setOpRunIfIdle(MEMSHARE_HANDLE* handle) const;
    bool checkDeviceByPJLEcho(const std::string& address);
    bool openDeviceConnection(const std::string& model, const std::string& address);
    bool closeDeviceConnection();
    bool certifyDevicePassword(const std::string& address, const std::string& password);
    bool isPinIDSettingEnabled(const std::string& address);
    // Reads the engine's list: into the buffer (synchronous) or, without one, asynchronously
    // with the read callback. Sets the read kind.
    bool readDeviceItems(int readKind, const std::string& address, char* buffer, int bufferSize,
                         int* length);
    // Writes records through Devora_SetProfileItemVer2; shows
    // lang::kStringWarning/kStringDeviceDidNotTakeList when refused.
    bool writeProfileItems(const std::string& address, const SERVER_PROFILE_RECORD_VER2* records,
                           int count);
    // Reads the device's list synchronously into the verify store (its limits those of the
    // working store); true when a whole reply came.
    bool readDeviceList(const std::string& address);
    // The ids of the working store's items that the device's list in the verify store does not
    // hold as the user has them, of one kind or (kind -1) of both, in the order a message names
    // them: live items missing or different there, and items there the user deleted or does not
    // have (the rows of a list the device gives cut short are not counted as missing).
    std::vector<std::string> itemsNotOnDevice(int kind = -1);
    // A note the message of this write ends with (a string id): the engine left part of the
    // write unsent. The write's read-back then runs even when the engine reports the write
    // failed, and tells what the device holds.
    void noteWriteLeftOut(int stringId) { m_writeLeftOut = stringId; }
    // Compares the device's list in the verify store with the device copy: the items the device
    // changed, removed or added meanwhile whose version there differs from the working store's,
    // changed and removed ones in the device copy's order, then the added ones in the device's.
    // differs (when given) is set when the device's list differs from the device copy at all
    // (also where the device now holds what the user has, or in the rows it did not take).
    std::vector<DeviceChange> deviceChangesSinceRead(bool* differs = nullptr);
    // The device changes as a message lists them ("changed #01 Ann, #02 Bob; removed #05; added
    // #07 and 3 more"), at most kShownDeviceChanges names.
    std::string deviceChangesText(const std::vector<DeviceChange>& changes) const;
    // Reads the device list again after a write and takes it as the reference
    // (reconcileWithDevice). True when the device holds what the working store holds; a
    // mismatch names the entries that differ; a list that cannot be read back is reported (as
    // the write's refusal when refused is set) and leaves the reference to be read before the
    // next write.
    bool verifyDeviceWrite(const std::string& address, bool refused = false);
    void standardReadAllFromDevice(Replies* replies);
    // Writes the working store's changes (menu action 14, the close query): any confirmation
    // first, then the write and its read-back on a worker thread behind the progress page
    // while the shell's window keeps painting; the status line says what was written.
    int writeAllToDevice(Replies* replies);
    // Runs device work on a worker thread while the shell shows the progress page (on the
    // user-interface thread; only the progress page's requests are taken meanwhile); its result.
    // Without a shell callback the work runs at once.
    bool runBehindProgressPage(const std::function<bool()>& work);
    // The working store's indexes in the order a write sends them: the items the device holds
    // in the device's order, then the items new to it, oldest first (deleted ones included).
    std::vector<int> writeOrder();
    // Makes the device's list in the verify store the reference: the device copy and the
    // working store take it in the device's order; an item the user deleted that the device
    // still holds stays marked deleted, an item of the working store the device does not hold
    // as shown stays marked (changed, or added when the device lacks it), after the device's.
    // The items of the ids in fromDevice take the device's version (or leave the working store
    // when the device does not hold them), whatever the user did to them. The user keeps their
    // place: the shown group, the column sort and the selected item (else its nearest
    // neighbour) stay as far as the device's list still holds them.
    void reconcileWithDevice(const std::set<std::string>& fromDevice = {});
    // Parses a device list into a store through the engine's parser and counts what the store
    // did not take.
    bool parseDeviceList(const char* data, int length, int store);
    // The reasons of the working store's rows not taken, as one text ("150 with a number ...").
    std::string unreadReasonsText(int store) const;
    // The group members a store's read left out, as one text ("#100 of G01 (a number outside
    // #01 to #99); ..."); empty when there are none.
    std::string untakenMembersText(int store) const;
    // What the working store's read did not take (rows and group members), as the warning after
    // the first read says it; empty when it took everything.
    std::string unreadListText() const;
    void selectDeviceAndRead(const std::string& menuText, Replies* replies);
    bool askDevicePassword(const std::string& address);
    // The read callback of the list engines (on the device library's worker thread): the
    // operation mark cleared, the target store cleared and given the model's limits, the progress
    // page ended, the reply parsed (another device's through parseOtherDeviceReply), the list or
    // the import page shown; a failed read shows lang::kStringWarning/kStringDeviceDoesNotAnswer
    // and ends the engine after the first read; a first read whose list the parser did not take
    // whole warns with lang::kStringWarning/kStringUnreadEntriesNotShown.
    void standardDeviceItemsReceived(const char* data, int length);
    // Another device's reply into the import store: the store cleared and given the model's
    // limits, the text converted for this model (convertCsvForTarget), line 1 present (else
    // lang::kStringOtherDeviceListUnreadable), the lines within the maximums (otherDeviceListFits,
    // else lang::kStringOtherDeviceHoldsTooManyEntries; a text of one line is not counted), parsed
    // whole (parseDeviceItems, else lang::kStringOtherDeviceListUnreadable). 0 when taken, else
    // that id.
    int standardParseOtherDeviceReply(const char* data, int length);

private:
    friend class Framework;
    friend class ControlKind;
    friend class MenuBar;
    friend class MainWindow;
    friend class Pages;
    friend class Commands;

    static void deviceReadTrampoline(const char* text, int32_t length);
    // The device writes of writeAllToDevice, on the worker: a stale reference read first, the
    // confirmation of rows a write would remove or leave, the write and its read-back. changes:
    // the changes that reached the device.
    bool writeAndConfirm(const std::string& address, int* changes);
    bool confirmUnreadRows();
    // Before a write, with the device's list just read into the verify store: the changes the
    // device made since the reference was read are named and the user chooses to keep the
    // device's version of them and write the rest (the working store takes them) or to write
    // nothing (false; nothing changes).
    bool takeDeviceChanges();
    // Where the user was in the working store when a read of the whole list began: the read
    // shows that place again (keepPlace, restorePlace).
    struct ListPlace {
        ItemStores::SelectionPlace selection;
        std::string group = kRootPlace;
        int sortedColumn = -1;
        std::array<bool, kSortFlagCount> sortFlag = {};
    };
    ListPlace keepPlace();
    void restorePlace(const ListPlace& place);

    Framework& m_fw;
    // A write whose read-back failed leaves the device's list to be read before the next write.
    bool m_referenceStale = false;
    ListPlace m_readPlace;
    // A write and its read-back run on their worker (the UI thread runs the progress page).
    bool m_deviceWorkRunning = false;
    // While a write runs, its refusal (lang::kStringDeviceDidNotTakeList) is held until the
    // read-back has shown what the device holds.
    std::atomic<bool> m_holdingRefusal{false};
    std::atomic<bool> m_refusalHeld{false};
    // The note of the write under way (noteWriteLeftOut), 0 none.
    std::atomic<int> m_writeLeftOut{0};
};

} // namespace engine
