// The direct-IP transport: TCP 9100 connections through the direct-IP library.
#include <condition_variable>
#include <mutex>

#include "pending-answers.h"
#include "platform/os/lasterror.h"
#include "velmora/device/port-access.h"

namespace velmora::device {

using model::CmyException;

namespace {

// A connect in progress: the library's thread reports into it, the opener waits on it.
struct ConnectWait {
    std::mutex mutex;
    std::condition_variable done;
    bool reported = false;
    int32_t status = 0;
};

PendingAnswers<ConnectWait> g_connects;

void onConnect(const QOR9100_RESULT* result, UINT_PTR user) {
    const std::shared_ptr<ConnectWait> wait = g_connects.Find(user);
    if (!wait) {
        return;
    }
    std::lock_guard lock(wait->mutex);
    if (!wait->reported) {
        wait->status = result ? result->status : QOR9100_ERROR_CONNECT;
        wait->reported = true;
        wait->done.notify_all();
    }
}

} // namespace

CPort9100::~CPort9100() {
    if (m_connected) {
        Close();
    }
    FreeLibrary();
}

void CPort9100::Setup(const std::string& printer, const std::string& target, PORT_FLAGS flags,
                      const std::string& portName) {
    CLocalPortAcc::Setup(printer, target, flags | model::PORT_FLAG_RAW9100, portName);
    m_address = DeviceAddress(target);
    if (!LoadLibrary()) {
        throw CmyException::WithText("ACCDLL_NOTFOUND");
    }
}

bool CPort9100::LoadLibrary() {
    m_library = m_environment.loadDirectIp ? m_environment.loadDirectIp() : nullptr;
    return m_library != nullptr;
}

void CPort9100::ReloadLibrary() {
    FreeLibrary();
    LoadLibrary();
}

void CPort9100::FreeLibrary() {
    m_library.reset();
}

bool CPort9100::NetworkGuard() {
    if (!m_environment.HasNetwork(m_address)) {
        platform::os::setLastError(kErrorNetworkAccessDenied);
        return false;
    }
    return true;
}

bool CPort9100::Open() {
    if (!m_library || m_address.empty() || !NetworkGuard()) {
        return false;
    }
    const PendingAnswers<ConnectWait>::Ticket wait(g_connects);
    const int32_t result = m_library->Open(m_address.c_str(), onConnect, wait.Id());
    if (result == QOR9100_ALREADY_OPEN) {
        return true;
    }
    if (result != QOR9100_OK) {
        return false;
    }
    m_connected = true;
    std::unique_lock lock(wait->mutex);
    if (!wait->done.wait_for(lock, std::chrono::milliseconds(m_environment.answerWaitMs),
                             [&] { return wait->reported; })) {
        platform::os::setLastError(platform::os::kErrorTimeout);
        return false;
    }
    return wait->status == QOR9100_STATUS_CONNECTED;
}

int32_t CPort9100::Close() {
    if (!m_connected || !m_library) {
        return 0;
    }
    const int32_t result = m_library->Close(m_address.c_str());
    if (result == 0) {
        m_connected = false;
    }
    return result;
}

bool CPort9100::Write(const void* data, DWORD length, DWORD& written) {
    written = 0;
    if (!m_library || !NetworkGuard()) {
        return false;
    }
    DWORD count = length;
    int32_t status = m_library->Write(m_address.c_str(), data, &count);
    if ((status == QOR9100_STATUS_SENT || status == 0) && count == length) {
        written = length;
        return true;
    }
    // What went out stays out: only the rest is written again, once.
    DWORD sent = count <= length ? count : 0;
    m_library->Cancel(m_address.c_str());
    m_environment.Clock().sleepMs(500);
    DWORD rest = length - sent;
    status = m_library->Write(m_address.c_str(), static_cast<const char*>(data) + sent, &rest);
    if ((status == QOR9100_STATUS_SENT || status == 0) && rest <= length - sent) {
        sent += rest;
    }
    written = sent;
    return (status == QOR9100_STATUS_SENT || status == 0) && sent == length;
}

bool CPort9100::Read(void* buffer, DWORD size, DWORD& got) {
    got = 0;
    if (!m_library || !NetworkGuard()) {
        return false;
    }
    DWORD count = size;
    const int32_t status = m_library->Read(m_address.c_str(), buffer, &count);
    if (status == 0 || status == QOR9100_STATUS_RECEIVED) {
        got = count <= size ? count : 0;
        return true;
    }
    return false;
}

} // namespace velmora::device
