// The fuzz entry point: the list reader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include "addrbook.h"
#include "list-fuzz.h"
#include "testsupport/fuzz-driver.h"
#include "tools/semaphore.h"

namespace addrbook_fuzz {
namespace {

struct Parser {
    Parser() {
        SemaphoreControlBegin();
        fw.setCommandLine("Arvel MFP 4200,127.0.0.9,MainProc_Jessent.dll");
    }
    addrbook::Engine engine;
    engine::Framework fw{engine};
};

std::string checkStore(Parser& p, int store) {
    return enginetest::checkStoredItems(
        p.fw, store, [&](int i) { return addrbook::numberOf(*p.engine.item(p.fw, store, i)); },
        [&](int i) { return p.engine.validateAddressItem(p.fw, *p.engine.item(p.fw, store, i)); });
}

Parser& parser() {
    static Parser p;
    return p;
}

} // namespace

int itemsOfLastDeviceList() {
    return parser().fw.itemStores().store(engine::kStoreWorking).count;
}

std::string check(const uint8_t* data, size_t size) {
    Parser& p = parser();
    const std::string text(reinterpret_cast<const char*>(data), size);

    p.engine.clearItemStores(p.fw);
    p.engine.parseAddressBookText(p.fw, text, engine::kStoreWorking);
    if (std::string broken = checkStore(p, engine::kStoreWorking); !broken.empty()) {
        return "device list: " + broken;
    }

    p.fw.itemStores().initImportItemStore();
    p.engine.loadItemLimits(p.fw, engine::kStoreImport);
    if (std::string broken = enginetest::checkFileRefusal(
            text,
            [&](const auto& records, auto* fault) {
                return p.engine.parseRecords(p.fw, records, engine::kStoreImport, true, fault);
            });
        !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkStore(p, engine::kStoreImport); !broken.empty()) {
        return "file: " + broken;
    }
    return "";
}

} // namespace addrbook_fuzz

SUITE_FUZZ_ENTRY_POINT(addrbook_fuzz::check)
