// The model conversion and the country query of the PIN engine.
#include "shared.h"

#include <algorithm>
#include <vector>

#include "platform/os/loader.h"

namespace pin {

std::optional<std::string> convertCsvForTarget(engine::Framework& fw, const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> target = fw.targetName(fw.splitCommandLine().model);
    if (!target || target->empty()) {
        return std::nullopt;
    }
    platform::os::Module tabrix("Tabrix.dll");
    using Convert = int (*)(const char*, int, char*, UINT*);
    auto convert = tabrix.symbol<Convert>(("ConvertTo" + *target).c_str());
    if (!convert || text.size() > 0x3FFFFFFF / 4) {
        return std::nullopt;
    }
    // The converted text is at most four times the input.
    std::vector<char> out(text.size() * 4, '\0');
    UINT size = static_cast<UINT>(out.size());
    const int length = convert(text.data(), static_cast<int>(text.size()), out.data(), &size);
    if (length <= 0 || static_cast<size_t>(length) > out.size()) {
        return std::nullopt;
    }
    return std::string(out.data(), static_cast<size_t>(length));
}

bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country) {
    if (country) {
        country->clear();
    }
    if (address.empty() || !fw.loadDeviceAccessDll()) {
        return false;
    }
    bool answered = false;
    if (auto send = fw.devora().dataSendReceive) {
        static const char kJob[] = "\x1b%-12345X@PJL DINQUIRE QORCOUNTRYCODE\r\n\x1b%-12345X";
        char reply[512] = {};
        UINT length = 0;
        const BOOL sent = send(address.c_str(), kJob, sizeof kJob - 1, 0, nullptr, reply,
                               sizeof reply, &length, 5000, 1, 0, 0);
        answered = sent && length > 0;
        if (answered && country) {
            const std::string text(reply, std::min<size_t>(length, sizeof reply - 1));
            *country = text.substr(0, text.find('\r'));
        }
    }
    fw.freeDeviceAccessDll();
    return answered;
}

} // namespace pin
