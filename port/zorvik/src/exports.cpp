// The Qor9100_ exports.
#include <memory>
#include <new>
#include <string>

#include "connection.h"
#include "platform/os/export-guard.h"
#include "zorvik/zorvik.h"

using namespace zorvik;

namespace {

// The sequence every transfer call shares: set the transfer up on the connection's socket,
// then attach and run it. setupFailure, when not 0, replaces the code of a failed set-up.
template <typename Kind>
int32_t transfer(const char* address, const void* target, int64_t length, DWORD* bytes,
                 QOR9100_CALLBACK callback, UINT_PTR userData, int32_t setupFailure = 0) {
    // Holding the shared pointer keeps the connection object alive to the end of the call, even if
    // another thread closes the address.
    std::shared_ptr<Connection> connection = findConnection(address);
    if (!connection) {
        return QOR9100_NO_CONNECTION;
    }
    std::unique_ptr<Transfer> t;
    try {
        t = std::make_unique<Kind>();
    } catch (const std::bad_alloc&) {
        // Only the file send passes a replacement code, so a missing file, a read error and a lack
        // of memory all come back as 10055.
        return setupFailure != 0 ? setupFailure : QOR9100_NO_MEMORY;
    }
    // currentSocket() needs the lock that the connect thread holds while it works, so this can
    // block until the connect ends. After a failed set-up nothing is attached and the connection
    // stays free.
    const int code = t->setup(connection->currentSocket(), callback, userData, target, length);
    if (code != 0) {
        return setupFailure != 0 ? setupFailure : code;
    }
    // Worked out before t is moved away; run() returns it when no worker thread starts, -7 for a
    // send and -8 for a receive.
    const int32_t workerFailure =
        t->direction() == Transfer::kSend ? QOR9100_ERROR_SEND : QOR9100_ERROR_RECEIVE;
    return connection->run(std::move(t), bytes, workerFailure);
}

// A buffer transfer: *count is the length in, and for a synchronous call the bytes moved out.
template <typename Kind>
int32_t bufferTransfer(const char* address, const void* buffer, DWORD* count,
                       QOR9100_CALLBACK callback, UINT_PTR userData, int32_t missingCount) {
    // Looked up first so that an unknown address gives -2 even when count is null as well.
    if (!findConnection(address)) {
        return QOR9100_NO_CONNECTION;
    }
    if (count == nullptr) {
        return missingCount;
    }
    // An asynchronous call passes no pointer to write back to, as the caller's count may be gone
    // by the time the worker ends; the bytes come through the callback.
    return transfer<Kind>(address, buffer, *count, callback == nullptr ? count : nullptr, callback,
                          userData);
}

} // namespace

SUITE_API int32_t Qor9100_Open(const char* address, QOR9100_CALLBACK callback, UINT_PTR userData) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        const std::string key = address == nullptr ? std::string() : std::string(address);
        auto connection = std::make_shared<Connection>(key, callback, userData);
        // Added before the connect starts, because a failing connect removes its own entry; the
        // other way round, a quick failure could leave a dead connection in the map.
        const int32_t added = addConnection(key, connection);
        if (added != QOR9100_OK) {
            return added;
        }
        if (!connection->startConnect()) {
            // Without a connect thread nothing else would remove the entry, and the address would
            // stay taken.
            removeConnection(key, connection.get());
            return QOR9100_NO_THREAD;
        }
        return QOR9100_OK;
    });
}

SUITE_API int32_t Qor9100_Close(const char* address) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        if (address == nullptr) {
            return QOR9100_NO_CONNECTION;
        }
        // Taken out of the map first, so later calls get -2 at once, a second close finds nothing,
        // and the address can be opened again while this one still drains.
        std::shared_ptr<Connection> connection = removeConnection(address);
        if (!connection) {
            return QOR9100_NO_CONNECTION;
        }
        connection->close();
        return QOR9100_OK;
    });
}

SUITE_API int32_t Qor9100_Write(const char* address, const void* data, DWORD* length,
                                QOR9100_CALLBACK callback, UINT_PTR userData) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        // A synchronous call makes one step and forgets the transfer, so the caller goes on with
        // the rest itself: with 3000 of 5000 bytes sent, the next call passes the remaining 2000.
        return bufferTransfer<SendBufferTransfer>(address, data, length, callback, userData,
                                                  QOR9100_ERROR_SEND);
    });
}

SUITE_API int32_t Qor9100_WriteFile(const char* address, const char* path,
                                    QOR9100_CALLBACK callback, UINT_PTR userData) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        // The length is 0 because the set-up takes the size from the file itself.
        return transfer<SendFileTransfer>(address, path, 0, nullptr, callback, userData,
                                          QOR9100_FILE_SEND_SETUP_FAILED);
    });
}

SUITE_API int32_t Qor9100_Read(const char* address, void* buffer, DWORD* size,
                               QOR9100_CALLBACK callback, UINT_PTR userData) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        return bufferTransfer<ReceiveBufferTransfer>(address, buffer, size, callback, userData,
                                                     QOR9100_ERROR_RECEIVE);
    });
}

SUITE_API int32_t Qor9100_ReadFile(const char* address, const char* path, int32_t size,
                                   QOR9100_CALLBACK callback, UINT_PTR userData) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        // Set-up codes pass through unchanged here, so a file that cannot be created gives -9.
        return transfer<ReceiveFileTransfer>(address, path, size, nullptr, callback, userData);
    });
}

SUITE_API int32_t Qor9100_Progress(const char* address) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        std::shared_ptr<Connection> connection = findConnection(address);
        // progress() takes the connection lock too, so this waits while a connect is running.
        return connection ? connection->progress() : QOR9100_NO_CONNECTION;
    });
}

SUITE_API int32_t Qor9100_Cancel(const char* address) {
    return platform::os::guarded<int32_t>(QOR9100_NO_MEMORY, [&]() -> int32_t {
        std::shared_ptr<Connection> connection = findConnection(address);
        if (!connection) {
            return QOR9100_NO_CONNECTION;
        }
        // The entry stays in the map, unlike with a close. Synchronous transfers still work
        // afterwards, as they make their step without looking at the cancel flag.
        connection->cancel();
        return QOR9100_OK;
    });
}
