// Transfers between the device and a memory buffer.
#include <sys/socket.h>

#include <cstring>
#include <new>

#include "transfer.h"

namespace zorvik {

int SendBufferTransfer::setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData,
                              const void* target, int64_t length) {
    // A null target is accepted with length 0; the copy is then empty and the first ready step
    // ends as sent.
    if (target == nullptr && length != 0) {
        return QOR9100_ERROR_SEND;
    }
    Transfer::setup(socket, callback, userData, target, length);
    try {
        const auto* bytes = static_cast<const uint8_t*>(target);
        m_data.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return QOR9100_ERROR_NO_MEMORY;
    }
    return 0;
}

bool SendBufferTransfer::step() {
    const Ready ready = poll();
    if (ready == Ready::Failed) {
        return false;
    }
    // Not being ready is no failure: nothing changes and the worker steps the transfer again.
    if (ready == Ready::No) {
        return true;
    }
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE, which by
    // default ends the process. send may take only a part: with 3000 of 5000 bytes taken, the next
    // step starts at offset 3000 with 2000 left.
    const ssize_t n =
        ::send(socket(), m_data.data() + m_sent, m_data.size() - m_sent, MSG_NOSIGNAL);
    if (n < 0) {
        return fail(QOR9100_ERROR_SEND);
    }
    m_sent += static_cast<std::size_t>(n);
    setBytesDone(static_cast<int64_t>(m_sent));
    if (m_sent == m_data.size()) {
        finish(QOR9100_STATUS_SENT);
        return false;
    }
    return progress(static_cast<int32_t>(n), bytesDone());
}

int ReceiveBufferTransfer::setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData,
                                 const void* target, int64_t length) {
    if (target == nullptr && length != 0) {
        return QOR9100_ERROR_RECEIVE;
    }
    Transfer::setup(socket, callback, userData, target, length);
    // The shared signature passes the target as const, but this one is written to. Only the
    // pointer is kept, so the buffer remains the caller's.
    m_buffer = static_cast<uint8_t*>(const_cast<void*>(target));
    m_capacity = static_cast<std::size_t>(length);
    return 0;
}

bool ReceiveBufferTransfer::step() {
    // Cleared first, so a step without data leaves 0; the drain in Connection::close() stops on
    // that.
    m_lastStep = 0;
    const Ready ready = poll();
    if (ready == Ready::Failed) {
        return false;
    }
    if (ready == Ready::Yes) {
        // A full buffer receives zero bytes here, which ends the transfer like a closed peer.
        const ssize_t n = ::recv(socket(), m_buffer + m_received, m_capacity - m_received, 0);
        // A return of 0 sets no errno, so the detail is then 0 rather than a stale error.
        if (n <= 0) {
            return fail(QOR9100_ERROR_RECEIVE, n < 0 ? errno : 0);
        }
        m_lastStep = static_cast<std::size_t>(n);
        m_received += m_lastStep;
        setBytesDone(static_cast<int64_t>(m_received));
        if (m_received == m_capacity) {
            finish(QOR9100_STATUS_RECEIVED, 1);
        }
    }
    return progress(static_cast<int32_t>(m_lastStep), bytesDone());
}

} // namespace zorvik
