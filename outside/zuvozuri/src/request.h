// One SNMP exchange with an agent: the request, its resends and the wait for the reply.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "zuvozuri/zuvozuri.h"

namespace zuvozuri {

struct Binding {
    std::string oid;
    int32_t type = SNMP_TYPE_NULL;
    std::string value;
};

// A posted message, copied.
struct Request {
    SNMP_MESSAGE header = {}; // the caller's fields, returned in the reply
    std::string address;
    std::vector<Binding> bindings;
    int totalMs = 0; // the time-outs as used (see normaliseTimeouts)
    int firstMs = 0;
    int retryWaitMs = 0;
};

struct Reply {
    int32_t errorStatus = 0;
    int32_t errorIndex = 0;
    std::vector<Binding> bindings;
};

// Fills the request's time-outs from its message: a total of 5000 ms when none is given (at
// most 60000), a first wait of at most the total, a resend wait of the first wait when none.
void normaliseTimeouts(Request& request);

// Sends the request and waits for the reply, sending again after each wait without one, until
// the total time-out has passed. Nothing when no reply came, a send failed, or wakeFd became
// readable with stop set.
std::optional<Reply> exchange(const Request& request, int wakeFd, const std::atomic<bool>& stop);

} // namespace zuvozuri
