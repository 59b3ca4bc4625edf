// The scripted port dispatcher.
#include "fakes/fake-port.h"

#include <cstring>

namespace {
int g_handleToken; // the address is the device handle the fake hands out
}

namespace devora_test {

void FakePort::reset() {
    std::lock_guard<std::mutex> guard(mutex);
    openResult = 0;
    openGivesHandle = true;
    writeResult = 0;
    writeLimit = SIZE_MAX;
    reads.clear();
    status = 0;
    statusResult = 0;
    onWrite = nullptr;
    calls.clear();
    written.clear();
    opens = closes = 0;
    isOpen = false;
}

void FakePort::queueRead(std::string bytes, DWORD result) {
    std::lock_guard<std::mutex> guard(mutex);
    reads.push_back({std::move(bytes), result});
}

std::vector<PortCall> FakePort::callsOf(DWORD code) {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<PortCall> out;
    for (const PortCall& c : calls) {
        if (c.code == code) {
            out.push_back(c);
        }
    }
    return out;
}

std::string FakePort::allWritten() {
    std::lock_guard<std::mutex> guard(mutex);
    return written;
}

int FakePort::openCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return opens;
}

int FakePort::closeCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return closes;
}

bool FakePort::open() {
    std::lock_guard<std::mutex> guard(mutex);
    return isOpen;
}

} // namespace devora_test

using devora_test::FakePort;
using devora_test::PortCall;

extern "C" SUITE_EXPORT FakePort* DevoraFakePort() {
    static FakePort* port = new FakePort;
    return port;
}

extern "C" SUITE_EXPORT DWORD DeviceIO_IF(DWORD code, HANDLE handle, UINT_PTR* slots) {
    FakePort& p = *DevoraFakePort();
    std::function<void(FakePort&, const std::string&)> responder;
    std::string block;
    DWORD rc = 0;
    {
        std::lock_guard<std::mutex> guard(p.mutex);
        PortCall call;
        call.code = code;
        switch (code) {
        case 1: {
            call.mode = reinterpret_cast<UINT_PTR>(handle);
            call.port = reinterpret_cast<const char*>(slots[1]);
            ++p.opens;
            rc = p.openResult;
            if (rc == 0 && p.openGivesHandle) {
                *reinterpret_cast<HANDLE*>(slots[2]) = &g_handleToken;
                p.isOpen = true;
            }
            break;
        }
        case 2:
            ++p.closes;
            rc = p.isOpen && handle == &g_handleToken ? 0 : 6;
            p.isOpen = false;
            break;
        case 8: {
            const char* data = reinterpret_cast<const char*>(slots[0]);
            size_t length = slots[1];
            DWORD* count = reinterpret_cast<DWORD*>(slots[2]);
            call.data.assign(data, length);
            call.timeoutMs = static_cast<DWORD>(slots[3]);
            *count = 0;
            rc = p.isOpen ? p.writeResult : 6;
            if (rc == 0) {
                size_t n = std::min(length, p.writeLimit);
                *count = static_cast<DWORD>(n);
                p.written.append(data, n);
                block.assign(data, n);
                responder = p.onWrite;
            }
            break;
        }
        case 9: {
            char* buffer = reinterpret_cast<char*>(slots[0]);
            call.size = slots[1];
            DWORD* count = reinterpret_cast<DWORD*>(slots[2]);
            call.timeoutMs = static_cast<DWORD>(slots[3]);
            *count = 0;
            if (!p.isOpen) {
                rc = 6;
            } else if (!p.reads.empty()) {
                devora_test::ReadStep step = std::move(p.reads.front());
                p.reads.pop_front();
                rc = step.result;
                if (rc == 0) {
                    size_t n = std::min(step.bytes.size(), call.size);
                    std::memcpy(buffer, step.bytes.data(), n);
                    *count = static_cast<DWORD>(n);
                }
            }
            break;
        }
        case 15:
            rc = p.isOpen ? p.statusResult : 6;
            if (rc == 0) {
                *reinterpret_cast<BYTE*>(slots[0]) = p.status;
            }
            break;
        default:
            break;
        }
        p.calls.push_back(std::move(call));
    }
    if (responder) {
        responder(p, block);
    }
    return rc;
}
