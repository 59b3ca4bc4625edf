// The direct-IP transport: TCP 9100 connections through the direct-IP library.
#include <condition_variable>
#include <mutex>

#include "pending-answers.h"
#include "platform/os/lasterror.h"
#include "velmora/device/port-access.h"

namespace velmora::device {

using model::ProgramError;

namespace {

// A connect in progress: the library's thread reports into it, the opener waits on it.
struct ConnectWait {
    std::mutex mutex;
    std::condition_variable done;
    bool reported = false;
    int32_t status = 0;
};

// The library gets an id from this table, not a pointer, so onConnect can look up whether an
// opener is still registered. The shared pointer it gets back keeps the wait alive while it
// reports.
PendingAnswers<ConnectWait> g_connects;

void onConnect(const QOR9100_RESULT* result, UINT_PTR user) {
    const std::shared_ptr<ConnectWait> wait = g_connects.find(user);
    if (!wait) {
        return;
    }
    std::lock_guard lock(wait->mutex);
    // The first report decides the result; later ones for the same connect are ignored.
    if (!wait->reported) {
        wait->status = result ? result->status : QOR9100_ERROR_CONNECT;
        wait->reported = true;
        wait->done.notify_all();
    }
}

} // namespace

// The connection is closed first because close() does nothing once the library is gone.
Port9100::~Port9100() {
    if (m_connected) {
        close();
    }
    freeLibrary();
}

void Port9100::setup(const std::string& printer, const std::string& target, PortFlags flags,
                     const std::string& portName) {
    // The added flag makes the base set-up skip the legacy dispatcher.
    LocalPortAccess::setup(printer, target, flags | model::kPortFlagRaw9100, portName);
    m_address = deviceAddress(target);
    if (!loadLibrary()) {
        throw ProgramError::withText("ACCDLL_NOTFOUND");
    }
}

bool Port9100::loadLibrary() {
    m_library = m_environment.loadDirectIp ? m_environment.loadDirectIp() : nullptr;
    return m_library != nullptr;
}

// When loading fails, m_library stays null: open, write and read then return false, and close
// returns 0.
void Port9100::reloadLibrary() {
    freeLibrary();
    loadLibrary();
}

void Port9100::freeLibrary() {
    m_library.reset();
}

bool Port9100::networkGuard() {
    if (!m_environment.hasNetwork(m_address)) {
        platform::os::setLastError(kErrorNetworkAccessDenied);
        return false;
    }
    return true;
}

bool Port9100::open() {
    if (!m_library || m_address.empty() || !networkGuard()) {
        return false;
    }
    // Registered before the library call, since the callback may run on another thread before that
    // call returns.
    const PendingAnswers<ConnectWait>::Ticket wait(g_connects);
    const int32_t result = m_library->open(m_address.c_str(), onConnect, wait.id());
    // m_connected is not set here, so close() leaves alone a connection this object did not make.
    if (result == QOR9100_ALREADY_OPEN) {
        return true;
    }
    if (result != QOR9100_OK) {
        return false;
    }
    // Set before the outcome is known, so that close() or the destructor still closes an attempt
    // that times out or fails.
    m_connected = true;
    std::unique_lock lock(wait->mutex);
    if (!wait->done.wait_for(lock, std::chrono::milliseconds(m_environment.answerWaitMs),
                             [&] { return wait->reported; })) {
        platform::os::setLastError(platform::os::kErrorTimeout);
        return false;
    }
    return wait->status == QOR9100_STATUS_CONNECTED;
}

int32_t Port9100::close() {
    if (!m_connected || !m_library) {
        return 0;
    }
    const int32_t result = m_library->close(m_address.c_str());
    // A failed close keeps the flag, so a later close() tries again.
    if (result == 0) {
        m_connected = false;
    }
    return result;
}

bool Port9100::write(const void* data, DWORD length, DWORD& written) {
    written = 0;
    if (!m_library || !networkGuard()) {
        return false;
    }
    DWORD count = length;
    int32_t status = m_library->write(m_address.c_str(), data, &count);
    if ((status == QOR9100_STATUS_SENT || status == 0) && count == length) {
        written = length;
        return true;
    }
    // What went out stays out: only the rest is written again, once.
    DWORD sent = count <= length ? count : 0;
    m_library->cancel(m_address.c_str());
    m_environment.activeClock().sleepMs(500);
    DWORD rest = length - sent;
    status = m_library->write(m_address.c_str(), static_cast<const char*>(data) + sent, &rest);
    if ((status == QOR9100_STATUS_SENT || status == 0) && rest <= length - sent) {
        sent += rest;
    }
    written = sent;
    return (status == QOR9100_STATUS_SENT || status == 0) && sent == length;
}

bool Port9100::read(void* buffer, DWORD size, DWORD& got) {
    got = 0;
    if (!m_library || !networkGuard()) {
        return false;
    }
    DWORD count = size;
    const int32_t status = m_library->read(m_address.c_str(), buffer, &count);
    if (status == 0 || status == QOR9100_STATUS_RECEIVED) {
        // A count larger than the buffer is reported as 0 bytes, still with true, so callers never
        // read past size.
        got = count <= size ? count : 0;
        return true;
    }
    return false;
}

} // namespace velmora::device
