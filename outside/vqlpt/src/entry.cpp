// VQLPT: the legacy parallel-port kind library. It speaks the legacy dispatcher's driver
// operations on top of the suite's parallel-port library RUVUZEVA (Linux ppdev), which serves the
// same operations under the same numbers; only the connect, the EPP switch and request 24 take
// other records here.
#include <mutex>

#include "dvlink/dvlink.h"
#include "dvlink/kind-libraries.h"
#include "platform/os/export-guard.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "ruvuzeva/ruvuzeva.h"

namespace {

using RuvuzevaEntry = int (*)(DWORD operation, DWORD driver, DWORD portNumber, UINT_PTR* block);

// The parallel-port library, loaded at the first call and kept while this library is loaded.
RuvuzevaEntry ruvuzeva() {
    static std::mutex lock;
    static platform::os::Module module;
    static RuvuzevaEntry entry = nullptr;
    std::lock_guard guard(lock);
    if (!entry) {
        module = platform::os::Module("RUVUZEVA.DLL");
        entry = module.symbol<RuvuzevaEntry>("Vzublpt_IO_IF");
        if (!entry)
            platform::os::logMessage(platform::os::LogLevel::Warning, "vqlpt",
                                     "the parallel-port library does not load: " +
                                         platform::os::moduleLoadError());
    }
    return entry;
}

template <typename T> T slotAs(const UINT_PTR* record, int i) {
    return reinterpret_cast<T>(record[i]);
}

} // namespace

SUITE_API LONG Vtarlpt_IO_IF(DWORD operation, UINT_PTR handle, LONG portNumber, UINT_PTR* record) {
    return platform::os::guarded<LONG>(platform::os::kResultOnly, LEGACY_LPT_FAILED, [&]() -> LONG {
        RuvuzevaEntry driver = ruvuzeva();
        if (!driver)
            return LEGACY_LPT_FAILED;
        const DWORD port = static_cast<DWORD>(portNumber);
        switch (operation) {
        case LEGACY_LPT_CONNECT: {
            auto* out = reinterpret_cast<UINT_PTR*>(handle);
            if (!out || !record || !record[2])
                return LEGACY_LPT_FAILED;
            auto* params = slotAs<DEVIO_TRANSFER_PARAMS*>(record, 2);
            DWORD opened = 0;
            UINT_PTR block[] = {record[0], record[1], reinterpret_cast<UINT_PTR>(&opened),
                                reinterpret_cast<UINT_PTR>(&params->transferMode)};
            const int r = driver(VZUBLPT_OPEN, 0, port, block);
            if (r == 0)
                *out = opened;
            return r;
        }
        case LEGACY_LPT_EPP: {
            if (!record || !record[0])
                return LEGACY_LPT_FAILED;
            auto* params = slotAs<DEVIO_TRANSFER_PARAMS*>(record, 0);
            UINT_PTR block[] = {reinterpret_cast<UINT_PTR>(&params->transferMode)};
            return driver(VZUBLPT_EPP, static_cast<DWORD>(handle), port, block);
        }
        case LEGACY_LPT_REQUEST_24:
            return 0; // ppdev has no such request: nothing to do
        default:
            return driver(operation, static_cast<DWORD>(handle), port, record);
        }
    });
}
