// Transfers between the device and a file, one chunk of the socket's buffer size per step.
#include <sys/socket.h>

#include <cerrno>
#include <new>

#include "transfer.h"

namespace zorvik {

// Also runs after a failed set-up, where the file may never have been opened.
ReceiveFileTransfer::~ReceiveFileTransfer() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

int ReceiveFileTransfer::setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData,
                               const void* target, int64_t length) {
    Transfer::setup(socket, callback, userData, target, length);
    const char* path = static_cast<const char*>(target);
    // Mode w empties an existing file already at set-up, before a byte has arrived; the e keeps
    // programs started through exec from inheriting the descriptor.
    if (path == nullptr || (m_file = std::fopen(path, "wbe")) == nullptr) {
        return QOR9100_ERROR_FILE_OPEN;
    }
    try {
        m_chunk.resize(chunkSizeOf(socket, false));
    } catch (const std::bad_alloc&) {
        std::fclose(m_file);
        // Cleared after closing, or the destructor would close the file a second time.
        m_file = nullptr;
        return QOR9100_ERROR_NO_MEMORY;
    }
    m_wanted = length;
    return 0;
}

bool ReceiveFileTransfer::step() {
    const Ready ready = poll();
    if (ready != Ready::Yes) {
        return ready == Ready::No;
    }
    const ssize_t n = ::recv(socket(), m_chunk.data(), m_chunk.size(), 0);
    if (n <= 0) {
        return fail(QOR9100_ERROR_RECEIVE, n < 0 ? errno : 0);
    }
    // May go below zero, as a receive asks for a whole chunk: with 5000 wanted and chunks of 4096,
    // two full receives leave -3192 and the file holds 8192 bytes.
    m_wanted -= n;
    m_received += n;
    setBytesDone(m_received);
    // Flushed at each step, so a full disk shows up here as a failed write while the transfer can
    // still report it.
    if (std::fwrite(m_chunk.data(), 1, static_cast<std::size_t>(n), m_file) !=
            static_cast<std::size_t>(n) ||
        std::fflush(m_file) != 0) {
        return fail(QOR9100_ERROR_FILE_WRITE);
    }
    if (m_wanted <= 0) {
        finish(QOR9100_STATUS_RECEIVED);
        return false;
    }
    return progress(static_cast<int32_t>(n), bytesDone());
}

SendFileTransfer::~SendFileTransfer() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

int SendFileTransfer::setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData,
                            const void* target, int64_t length) {
    Transfer::setup(socket, callback, userData, target, length);
    const char* path = static_cast<const char*>(target);
    if (path == nullptr || (m_file = std::fopen(path, "rbe")) == nullptr) {
        return QOR9100_ERROR_FILE_OPEN;
    }
    // The size is taken once and decides when the transfer is complete; the last seek goes back to
    // the start for the first chunk.
    if (std::fseek(m_file, 0, SEEK_END) != 0 || (m_fileSize = std::ftell(m_file)) < 0 ||
        std::fseek(m_file, 0, SEEK_SET) != 0) {
        return QOR9100_ERROR_FILE_READ;
    }
    try {
        m_chunk.resize(chunkSizeOf(socket, true));
    } catch (const std::bad_alloc&) {
        return QOR9100_ERROR_NO_MEMORY;
    }
    // Reading the first chunk now makes an unreadable file fail the call itself, and step() always
    // starts with its data loaded.
    return readChunk() ? 0 : QOR9100_ERROR_FILE_READ;
}

bool SendFileTransfer::readChunk() {
    m_valid = std::fread(m_chunk.data(), 1, m_chunk.size(), m_file);
    m_chunkSent = 0;
    m_read += static_cast<int64_t>(m_valid);
    // A short read is fine only at the end of the file: 10000 bytes in chunks of 4096 read as
    // 4096, 4096 and 1808, and the last passes because m_read has reached the size.
    if (m_valid < m_chunk.size() && (std::ferror(m_file) || m_read < m_fileSize)) {
        return fail(QOR9100_ERROR_FILE_READ, EIO);
    }
    return true;
}

bool SendFileTransfer::step() {
    const Ready ready = poll();
    if (ready != Ready::Yes) {
        return ready == Ready::No;
    }
    const ssize_t n =
        ::send(socket(), m_chunk.data() + m_chunkSent, m_valid - m_chunkSent, MSG_NOSIGNAL);
    if (n < 0) {
        return fail(QOR9100_ERROR_SEND);
    }
    m_chunkSent += static_cast<std::size_t>(n);
    m_sent += n;
    setBytesDone(m_sent);
    // Tested before the refill, so no read is tried once everything has gone. An empty file ends
    // here on its first ready step, 0 bytes sent matching its size of 0.
    if (m_sent >= m_fileSize) {
        finish(QOR9100_STATUS_SENT);
        return false;
    }
    // The chunk is refilled only when all of it has gone; after a partial send the next step
    // continues at m_chunkSent.
    if (m_chunkSent == m_valid && !readChunk()) {
        return false;
    }
    return progress(static_cast<int32_t>(n), bytesDone());
}

} // namespace zorvik
