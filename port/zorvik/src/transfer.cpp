// The step machinery every transfer shares: the readiness poll, errors and progress reports.
#include "transfer.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>

#include "platform/os/clock.h"

namespace zorvik {

namespace {
// Goes into tv_nsec of a timespec, which must stay below 1,000,000,000.
constexpr long kPollNanoseconds = 10'000;
constexpr uint32_t kIdleReportMs = 1000;
constexpr std::size_t kDefaultChunk = 4096;
} // namespace

Transfer::~Transfer() = default;

int Transfer::setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void*,
                    int64_t) {
    m_socket = socket;
    m_callback = callback;
    m_userData = userData;
    return 0;
}

Transfer::Ready Transfer::poll() {
    // ppoll skips a negative descriptor and just times out, so without this check a transfer with
    // no socket would look "not ready" forever.
    if (m_socket < 0) {
        fail(failureStatus(), EBADF);
        return Ready::Failed;
    }
    pollfd p = {m_socket, static_cast<short>(m_direction == kSend ? POLLOUT : POLLIN), 0};
    const timespec wait = {0, kPollNanoseconds};
    const int r = ::ppoll(&p, 1, &wait, nullptr);
    // POLLNVAL arrives with a positive result and leaves errno unset, hence the fixed EBADF.
    if (r < 0 || (p.revents & POLLNVAL) != 0) {
        fail(failureStatus(), r < 0 ? errno : EBADF);
        return Ready::Failed;
    }
    // An error or hang-up is "ready": the send or receive that follows reports it.
    return r > 0 ? Ready::Yes : Ready::No;
}

bool Transfer::fail(int32_t status, int error) {
    m_state = status;
    m_detail = error;
    return false;
}

// Takes errno as it stands, so call it before anything else that can change errno.
bool Transfer::fail(int32_t status) {
    return fail(status, errno);
}

bool Transfer::progress(int32_t n, int32_t total) {
    if (m_callback == nullptr) {
        return true;
    }
    if (n != 0) {
        // Moved bytes stop the idle timer; the next step with n == 0 starts it afresh and reports
        // nothing.
        m_lastReportTick = 0;
    } else {
        const uint32_t now = platform::os::tickCount();
        if (m_lastReportTick == 0) {
            // A tick of 0 is stored as 1, since 0 means "not started".
            m_lastReportTick = now != 0 ? now : 1;
            return true;
        }
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000100
        // is 512 ms, still under 1000.
        if (now - m_lastReportTick < kIdleReportMs) {
            return true;
        }
        m_lastReportTick = now != 0 ? now : 1;
    }
    // Lives on this stack frame, so the callback may write through the pointer only during the
    // call.
    int32_t cancelRequested = 0;
    const QOR9100_RESULT report = {QOR9100_STATUS_RUNNING, 0, total, &cancelRequested};
    m_callback(&report, m_userData);
    if (cancelRequested != 0) {
        cancel();
        return false;
    }
    return true;
}

std::size_t chunkSizeOf(int socket, bool sending) {
    int size = 0;
    socklen_t length = sizeof size;
    if (socket < 0 ||
        ::getsockopt(socket, SOL_SOCKET, sending ? SO_SNDBUF : SO_RCVBUF, &size, &length) != 0 ||
        size <= 0) {
        return kDefaultChunk;
    }
    return static_cast<std::size_t>(size);
}

} // namespace zorvik
