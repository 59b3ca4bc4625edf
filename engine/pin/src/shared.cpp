// The country query of the PIN engine.
#include "shared.h"

#include <algorithm>

namespace pin {

bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country) {
    // Cleared before the first return, so a failed query leaves an empty text, not the caller's
    // old one.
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
            // Takes at most 511 bytes, even if length is larger; with no CR, find gives npos and
            // substr keeps the whole text.
            const std::string text(reply, std::min<size_t>(length, sizeof reply - 1));
            *country = text.substr(0, text.find('\r'));
        }
    }
    // Also reached when there is no send function, so a successful load is paired with this free;
    // an early return above would skip it.
    fw.freeDeviceAccessDll();
    return answered;
}

} // namespace pin
