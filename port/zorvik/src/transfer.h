// The transfers of a connection: one short step at a time, each polling the socket for at most
// 10 microseconds and then making at most one send or receive call.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "zorvik/zorvik.h"

namespace zorvik {

class Transfer {
public:
    enum Direction { kSend = 1, kReceive = 2 };

    explicit Transfer(Direction direction) : m_direction(direction) {}
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Prepares the transfer on a socket (-1 when the connection has none); 0 or an error code.
    virtual int setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void* target,
                      int64_t length);
    // Bytes moved so far; other threads may read it while the worker steps.
    int32_t bytesDone() const { return m_done.load(std::memory_order_relaxed); }
    // One step; true while the transfer wants another.
    virtual bool step() { return true; }

    Direction direction() const { return m_direction; }
    int32_t state() const { return m_state; }
    int32_t detail() const { return m_detail; }
    QOR9100_CALLBACK callback() const { return m_callback; }
    UINT_PTR userData() const { return m_userData; }
    void cancel() {
        m_state = QOR9100_STATUS_CANCELLED;
        m_detail = 0;
    }

protected:
    enum class Ready { Yes, No, Failed };
    // Polls the socket for its direction's readiness; Failed has set the error state.
    Ready poll();
    // Ends the transfer with an error status and the socket error.
    bool fail(int32_t status, int error);
    bool fail(int32_t status);
    // The progress report after a step that moved n bytes (total so far): reports at once when
    // n is not 0, otherwise at most once a second. False when the callback cancelled.
    bool progress(int32_t n, int32_t total);
    void finish(int32_t state, int32_t detail = 0) {
        m_state = state;
        m_detail = detail;
    }
    int socket() const { return m_socket; }
    void setBytesDone(int64_t n) {
        m_done.store(static_cast<int32_t>(n), std::memory_order_relaxed);
    }
    int32_t failureStatus() const {
        return m_direction == kSend ? QOR9100_ERROR_SEND : QOR9100_ERROR_RECEIVE;
    }

private:
    Direction m_direction;
    uint32_t m_lastReportTick = 0; // 0: the report timer has not started
    int32_t m_state = QOR9100_STATUS_RUNNING;
    int32_t m_detail = 0;
    QOR9100_CALLBACK m_callback = nullptr;
    UINT_PTR m_userData = 0;
    int m_socket = -1;
    std::atomic<int32_t> m_done{0};
};

// The socket's buffer size for a chunk of the file kinds (4096 when it cannot be asked).
std::size_t chunkSizeOf(int socket, bool sending);

class SendBufferTransfer final : public Transfer {
public:
    SendBufferTransfer() : Transfer(kSend) {}
    int setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void* target,
              int64_t length) override;
    bool step() override;

private:
    std::vector<uint8_t> m_data; // the caller's data, copied
    std::size_t m_sent = 0;
};

class ReceiveBufferTransfer final : public Transfer {
public:
    ReceiveBufferTransfer() : Transfer(kReceive) {}
    int setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void* target,
              int64_t length) override;
    bool step() override;
    // Starts filling the buffer from its beginning again.
    void rearm() {
        m_received = 0;
        setBytesDone(0);
    }
    // Bytes of the latest step.
    std::size_t lastStepBytes() const { return m_lastStep; }

private:
    uint8_t* m_buffer = nullptr; // the caller's buffer, filled in place
    std::size_t m_capacity = 0;
    std::size_t m_received = 0;
    std::size_t m_lastStep = 0;
};

class ReceiveFileTransfer final : public Transfer {
public:
    ReceiveFileTransfer() : Transfer(kReceive) {}
    ~ReceiveFileTransfer() override;
    int setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void* target,
              int64_t length) override;
    bool step() override;

private:
    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_chunk;
    int64_t m_received = 0;
    int64_t m_wanted = 0;
};

class SendFileTransfer final : public Transfer {
public:
    SendFileTransfer() : Transfer(kSend) {}
    ~SendFileTransfer() override;
    int setup(int socket, QOR9100_CALLBACK callback, UINT_PTR userData, const void* target,
              int64_t length) override;
    bool step() override;

private:
    // Reads the next chunk; false (state -11) on a short read before the end of the file.
    bool readChunk();

    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_chunk;
    int64_t m_fileSize = 0;
    int64_t m_sent = 0;
    int64_t m_read = 0;          // bytes of the file read so far
    std::size_t m_valid = 0;     // bytes valid in the chunk
    std::size_t m_chunkSent = 0; // bytes of the chunk already sent
};

} // namespace zorvik
