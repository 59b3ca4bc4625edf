// The handle block (DEVIO_HANDLE): one movable, zero-filled global memory block per open port,
// owned by the dispatcher, locked for the length of each call and freed by the close. It holds
// the header, the printer and port names, and the kind's inner area, whose first slot is always
// the kind library's own handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/wintypes.h"
#include "portsupport/global-memory.h"

namespace dvlink {

// The header. The fields keep the order of the original layout with native pointer sizes; the
// inner area starts at the first 8-byte boundary behind the names.
struct HandleHeader {
    DWORD innerOffset; // offset of the inner area from the block start
    DWORD reserved[2];
    DWORD kind;     // the port kind (DEVIO_MODE value)
    HMODULE module; // the kind library loaded for this handle; null for the USB kind
    void* entry;    // the kind library's entry; null for kind 5
    DWORD innerSize;
};

inline constexpr std::size_t kInnerAlignment = 8;

// The offset of the inner area for names of these lengths.
std::size_t innerOffsetFor(std::size_t printerLength, std::size_t portLength);

// A handle block locked for one call.
class Device {
public:
    explicit Device(HANDLE block) : m_block(block), m_lock(block) {}
    explicit operator bool() const { return static_cast<bool>(m_lock); }
    HANDLE block() const { return m_block; }
    HandleHeader& header() const { return *m_lock.get(); }
    const char* printer() const { return reinterpret_cast<const char*>(m_lock.get() + 1); }
    const char* port() const { return printer() + std::char_traits<char>::length(printer()) + 1; }
    void* innerAddress() const {
        return reinterpret_cast<char*>(m_lock.get()) + header().innerOffset;
    }
    template <typename T> T& inner() const { return *static_cast<T*>(innerAddress()); }
    // The kind library's own handle, the first slot of the inner area.
    UINT_PTR& libraryHandle() const { return inner<UINT_PTR>(); }

private:
    HANDLE m_block;
    portsupport::gmem::Locked<HandleHeader> m_lock;
};

// A fixed copy of a whole handle block (its address is its handle; the caller frees it with the
// global free), or null when it cannot be allocated.
void* copyHandleBlock(const Device& device);

} // namespace dvlink
