// The direct-IP connection library's entry points as rawport binds them by name.
#pragma once

#include "zorvik/zorvik.h"

namespace rawport {

using QorResult = QOR9100_RESULT;

struct ZorvikApi {
    QOR9100_OPEN open;
    QOR9100_CLOSE close;
    QOR9100_WRITE write;
    QOR9100_WRITE_FILE writeFile;
    QOR9100_READ read;
    QOR9100_READ_FILE readFile;
    QOR9100_PROGRESS progress;
    QOR9100_CANCEL cancel;
};

inline constexpr int32_t kQorReceived = QOR9100_STATUS_RECEIVED;
inline constexpr int32_t kQorSent = QOR9100_STATUS_SENT;
inline constexpr int32_t kQorConnected = QOR9100_STATUS_CONNECTED;

} // namespace rawport
