// The fuzz entry point: the list reader's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include "list-fuzz.h"
#include "pin-engine.h"
#include "testsupport/fuzz-driver.h"
#include "tools/semaphore.h"

namespace pin_fuzz {
namespace {

struct Parser {
    Parser() {
        SemaphoreControlBegin();
        fw.setCommandLine("Arvel MFP 4200,127.0.0.9,MainProc_Durnell.dll");
    }
    pin::PinEngine engine;
    engine::Framework fw{engine};
};

Parser& parser() {
    static Parser p;
    return p;
}

std::string checkStore(Parser& p, int store) {
    auto number = [&](int i) {
        const pin::PIN_ITEM* item = p.engine.item(p.fw, store, i);
        return pin::fieldText(item->header.id, sizeof item->header.id);
    };
    return enginetest::checkStoredItems(p.fw, store, number, [&](int i) {
        return number(i).starts_with('#') &&
               p.engine.validatePinItem(p.fw, *p.engine.item(p.fw, store, i));
    });
}

} // namespace

int entriesOfLastDeviceList() {
    return parser().fw.itemStores().store(engine::kStoreWorking).count;
}

std::string check(const uint8_t* data, size_t size) {
    Parser& p = parser();
    const std::string text(reinterpret_cast<const char*>(data), size);

    p.engine.initPinStores(p.fw);
    p.engine.loadItemLimits(p.fw, engine::kStoreWorking);
    p.engine.parsePinList(p.fw, text, engine::kStoreWorking);
    if (std::string broken = checkStore(p, engine::kStoreWorking); !broken.empty()) {
        return "device list: " + broken;
    }

    p.engine.initImportStore(p.fw);
    if (std::string broken = enginetest::checkFileRefusal(
            text,
            [&](const auto& records, auto* fault) {
                return p.engine.parsePinRecords(p.fw, records, engine::kStoreImport, true, fault);
            });
        !broken.empty()) {
        return broken;
    }
    if (std::string broken = checkStore(p, engine::kStoreImport); !broken.empty()) {
        return "file: " + broken;
    }
    return "";
}

} // namespace pin_fuzz

SUITE_FUZZ_ENTRY_POINT(pin_fuzz::check)
