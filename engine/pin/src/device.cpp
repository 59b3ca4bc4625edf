// The PIN engine's device side: the checks at start-up and before a write, the list read through
// Devora_GetPinItem, the write of the working store's changes through Devora_SetPinItem, and what
// the framework's read-back of a write compares.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine-lists/device-country.h"
#include "lang/ids.h"
#include "pin-engine.h"
#include "pjlframe/framing.h"
#include "tools/csv.h"

namespace pin {
namespace {

// Quotes text as one CSV field into a record field; false (the field empty) when it does not fit.
bool putQuoted(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    return !text.empty() && MakeCSVOneItem(text.c_str(), field, static_cast<DWORD>(size));
}

// The accounts the device lists: each ID after a TAB in its ID list, as the list's numbers
// ("#" and the ID); none when it does not answer. The list read reaches the engine cut to what
// the list holds; this says which accounts there are.
std::set<std::string> deviceAccounts(const engine::DevoraApi& api, const char* address,
                                     const COMM_TIMING& timing) {
    std::set<std::string> ids;
    static const std::string kJob = pjlframe::commandJob("@PJL INFO QORJOBACCOUNTID");
    std::vector<char> buffer(51200, '\0');
    UINT length = 0;
    if (!api.dataSendReceive ||
        !api.dataSendReceive(address, kJob.data(), static_cast<int32_t>(kJob.size()), 0, nullptr,
                             buffer.data(), static_cast<UINT>(buffer.size()), &length,
                             timing.timeoutMs, timing.retryCount, timing.retryIntervalMs, 0)) {
        return ids;
    }
    const std::string answer(buffer.data(), std::min<size_t>(length, buffer.size()));
    for (size_t tab = answer.find('\t'); tab != std::string::npos; tab = answer.find('\t', tab)) {
        ++tab;
        const size_t end = answer.find_first_of("\r\n", tab);
        ids.insert("#" + answer.substr(tab, end == std::string::npos ? end : end - tab));
    }
    return ids;
}

} // namespace

int PinEngine::checkDeviceAtStartup(Framework& fw, const std::string& address) {
    if (!engine::lists::queryDeviceCountryCode(fw, address, nullptr)) {
        return lang::kStringDeviceDoesNotAnswer;
    }
    // The job accounts of the device must be open to the suite.
    return fw.deviceOps().isPinIDSettingEnabled(address) ? 0 : lang::kStringNoPinJobAccounts;
}

bool PinEngine::readItems(Framework& fw, const char* address, DataReceiveProc callback,
                          char* buffer, int bufferSize, int* length, const COMM_TIMING& timing) {
    const engine::DevoraApi& api = fw.device().api();
    // The managed device's accounts, first: behind the progress page when the read itself is
    // one that runs on a worker (the first read, asked on the user-interface thread).
    if (api.getPinItem && fw.device().readKind() == engine::kReadFirst) {
        const auto ask = [&] {
            m_deviceAccounts = deviceAccounts(api, address, timing);
            return true;
        };
        callback ? fw.deviceOps().runBehindProgressPage(ask) : ask();
    }
    return api.getPinItem &&
           api.getPinItem(address, callback, buffer, bufferSize, length, timing.timeoutMs,
                          timing.retryCount, timing.retryIntervalMs);
}

bool PinEngine::parseDeviceItems(Framework& fw, const char* data, int length, int store) {
    if (!data || length <= 0) {
        return false;
    }
    if (store == engine::kStoreImport) {
        resetImportListSort(fw);
    }
    const bool parsed = parsePinList(fw, std::string(data, static_cast<size_t>(length)), store);
    // A read of the managed device leaves out the rows it cannot take, and the device's list
    // comes cut to what the list holds: a write only sends the entries' own changes, so those
    // accounts stay on the device as they are, and the status line says how many there are. The
    // read-back after a write leaves them out the same way, so they do not fail the comparison.
    if (store == engine::kStoreWorking || store == engine::kStoreVerify) {
        fw.itemStores().setDeviceRowCount(store, static_cast<int>(m_deviceAccounts.size()));
        return true;
    }
    return parsed;
}

void PinEngine::loadItemLimits(Framework& fw, int store) {
    loadPinDefLimits(fw, store);
}

std::vector<PIN_ITEM_RECORD> PinEngine::writeRecords(Framework& fw) const {
    std::vector<PIN_ITEM_RECORD> records;
    for (int i : fw.deviceOps().writeOrder()) {
        const PIN_ITEM* it = item(fw, engine::kStoreWorking, i);
        if (it->header.kind != engine::kItemKindEntry) {
            continue;
        }
        PIN_ITEM_RECORD record{};
        record.Registration = it->header.added;
        record.Modify = it->header.changed;
        record.Delete = it->header.deleted;
        // A field that cannot be quoted into its space ends the entry's fields there.
        bool fits = putQuoted(record.Id, sizeof record.Id,
                              withHash(fieldText(it->header.id, sizeof it->header.id)));
        char* values[] = {record.Print,        record.Color, record.ScanToEmail,
                          record.ScanToServer, record.Fax,   record.ScanToUsbMemory};
        for (int k = 1; k < kFunctionCount && fits; ++k) {
            const std::string value = fieldText(functionValue(*it, k), kValueSize);
            fits = value.empty() || putQuoted(values[k - 1], sizeof record.Print, value);
        }
        records.push_back(record);
    }
    return records;
}

bool PinEngine::writeItems(Framework& fw, const std::string& address) {
    if (!fw.deviceOps().checkDeviceByPJLEcho(address)) {
        fw.showWarning(lang::kStringWarning, lang::kStringDeviceDoesNotAnswer);
        return false;
    }
    if (!fw.deviceOps().isPinIDSettingEnabled(address)) {
        fw.showWarning(lang::kStringWarning, lang::kStringPinSettingClosed);
        return false;
    }
    const std::vector<PIN_ITEM_RECORD> records = writeRecords(fw);
    bool written = false;
    if (fw.device().load()) {
        const COMM_TIMING timing = fw.settings().communicationSettings();
        const engine::DevoraApi& api = fw.device().api();
        written =
            api.setPinItem &&
            api.setPinItem(address.c_str(), records.data(), static_cast<int32_t>(records.size()),
                           timing.timeoutMs, timing.retryCount, timing.retryIntervalMs);
        fw.device().unload();
    }
    if (!written) {
        fw.showWarning(lang::kStringWarning, lang::kStringDeviceDidNotTakeList);
    }
    return written;
}

bool PinEngine::heldBeyondList(Framework&, const std::string& id) {
    return m_deviceAccounts.count(withHash(id)) != 0;
}

int PinEngine::deviceReplySize(Framework& fw) {
    // Room for every account the device holds, as the device list writes it, and its header.
    return std::max(fw.itemStores().store(engine::kStoreWorking).itemCapacity, 1) *
               static_cast<int>(sizeof(PIN_ITEM_RECORD)) +
           512;
}

bool PinEngine::itemsMatch(Framework&, const engine::ItemHeader& written,
                           const engine::ItemHeader& reread) {
    // The device decides the ORDER_ID mark; what was written is the entry and its values.
    const auto& a = reinterpret_cast<const PIN_ITEM&>(written);
    const auto& b = reinterpret_cast<const PIN_ITEM&>(reread);
    constexpr size_t kValues = offsetof(PIN_ITEM, print);
    return a.header.kind == b.header.kind &&
           std::memcmp(reinterpret_cast<const char*>(&a) + kValues,
                       reinterpret_cast<const char*>(&b) + kValues,
                       sizeof(PIN_ITEM) - kValues) == 0;
}

} // namespace pin
