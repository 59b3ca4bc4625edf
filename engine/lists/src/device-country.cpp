// The device's country query of the list engines.
#include "engine-lists/device-country.h"

#include <algorithm>
#include <cstring>

#include "pjlframe/framing.h"

namespace engine::lists {

// Sends one PJL query over a briefly loaded device library and trims the reply to its first line;
// the PIN engine's start-up check passes a null country and uses only the result.
bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country) {
    if (country) {
        country->clear();
    }
    if (address.empty() || !fw.device().load()) {
        return false;
    }
    static const std::string kJob = pjlframe::commandJob("@PJL DINQUIRE QORCOUNTRYCODE");
    char reply[512] = {};
    UINT length = 0;
    BOOL exchanged = 0;
    if (auto send = fw.device().api().dataSendReceive) {
        exchanged = send(address.c_str(), kJob.data(), static_cast<int32_t>(kJob.size()), 0,
                         nullptr, reply, sizeof reply - 1, &length, 5000, 1, 0, 0);
    }
    fw.device().unload();
    // Bounds the reported length by the 511 bytes offered, so the scan below stays inside the
    // buffer.
    const size_t n = std::min<size_t>(length, sizeof reply - 1);
    std::string answer(reply, ::strnlen(reply, n));
    answer = answer.substr(0, answer.find('\r'));
    // Without a CR the whole reply is kept, so a form feed can still be here: "12\f" becomes "12".
    answer.erase(std::remove(answer.begin(), answer.end(), '\f'), answer.end());
    if (country) {
        *country = answer;
    }
    // Tests the raw length, so a reply of just "\r" gives true with an empty country.
    return exchanged && length > 0;
}

} // namespace engine::lists
