// The seam between the dispatcher and its port kinds. Each kind (USB, TCP 9100, standard,
// parallel) is one PortKind object that registers itself with PORTACCESS_REGISTER_KIND in its
// own source file; the dispatcher finds a kind by its number and hands it every call on a handle
// of that kind. A method a kind does not override does what the three library kinds do (the
// default memory methods manage transfer memory as global memory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/wintypes.h"

namespace portaccess {

class PortKind;

// The fixed head of a device handle block (DEVIO_HANDLE): kind, claim, entry point, then the
// offsets of the printer name, the port name and the kind area, all inside the same block.
struct DeviceBlock {
    DWORD kind;           // 2 parallel, 3 USB, 100 TCP 9100, 1000 standard
    HANDLE claim;         // the port claim from RegOpenPort
    void* entry;          // the kind library's entry point (the kind knows its type)
    const PortKind* impl; // the kind serving the handle
    uint32_t printerOffset;
    uint32_t portOffset;
    uint32_t areaOffset;
    uint32_t areaSize;
};

// One open device as a kind sees it while the dispatcher holds the block locked.
class Device {
public:
    explicit Device(DeviceBlock* block) : m_block(block) {}
    DeviceBlock& block() const { return *m_block; }
    const char* printer() const { return text(m_block->printerOffset); } // "" when none was given
    const char* port() const { return text(m_block->portOffset); }
    void* area() const { return reinterpret_cast<char*>(m_block) + m_block->areaOffset; }
    template <typename T> T* areaAs() const { return static_cast<T*>(area()); }
    void* entry() const { return m_block->entry; }
    void setEntry(void* entry) const { m_block->entry = entry; }

private:
    const char* text(uint32_t offset) const {
        return reinterpret_cast<const char*>(m_block) + offset;
    }
    DeviceBlock* m_block;
};

// The entry point of a kind library: <entry>(kind code, kind handle, slots).
using KindEntry = DWORD (*)(DWORD code, HANDLE kindHandle, UINT_PTR* slots);

class PortKind {
public:
    virtual ~PortKind() = default;

    virtual DWORD kind() const = 0;
    // Bytes of the kind area in the handle block (zero-filled before prepare and open).
    virtual std::size_t areaSize() const = 0;

    // Called with the kind area before the port is claimed, when an open chooses this kind for
    // a port typed by DeviceTypeCheck (open modes 1 and 2); the parallel kind reads its transfer
    // parameters here. printer is "" when none was given.
    virtual void prepare(const char* /*printer*/, const char* /*port*/, void* /*area*/) const {}

    // Opens the device once the port is claimed and the block filled: loads the kind library
    // (dispatcher.h loadKindLibrary), stores its entry (Device::setEntry), passes the settings
    // file on and opens. 0 or the open's error; on an error the dispatcher releases the claim and
    // frees the block.
    virtual DWORD open(const Device& device) const = 0;

    // Closes the device. keepClaim: set to true when the claim must stay (the dispatcher then
    // neither releases it nor frees the block).
    virtual DWORD close(const Device& device, bool& keepClaim) const = 0;

    // Transfer memory (codes 3 to 7); the arguments are checked as the code's own rules say.
    virtual DWORD memoryAlloc(const Device& device, HANDLE* memory, DWORD bytes,
                              DWORD* allocated) const;
    virtual DWORD memoryReAlloc(const Device& device, HANDLE* memory, DWORD bytes,
                                DWORD* allocated) const;
    virtual DWORD memoryFree(const Device& device, HANDLE* memory, DWORD* bytes) const;
    virtual DWORD writeMemory(const Device& device, HANDLE memory, DWORD offset, const void* source,
                              DWORD length, DWORD* written, DWORD option) const;
    virtual DWORD readMemory(const Device& device, HANDLE memory, DWORD offset, void* destination,
                             DWORD length, DWORD* read) const;

    // Codes 8 to 15 and 30000, after the dispatcher's common checks (counts already zeroed).
    virtual DWORD writeData(const Device& device, const void* data, DWORD length, DWORD* written,
                            DWORD timeoutMs) const = 0;
    virtual DWORD readData(const Device& device, void* buffer, DWORD size, DWORD* read,
                           DWORD timeoutMs) const = 0;
    virtual DWORD transferData(const Device& device, HANDLE memory, DWORD offset, DWORD length,
                               DWORD rate, DWORD timeoutMs) const = 0;
    virtual DWORD transferCheck(const Device& device, HANDLE memory, DWORD* state,
                                DWORD expectedLength, DWORD* done) const = 0;
    virtual DWORD transferCaps(const Device& device, DWORD* caps) const = 0;
    // One try of the device identifier; the dispatcher repeats it every 500 ms until the
    // time-out while the length stays 0 or 1.
    virtual DWORD deviceIdTry(const Device& device, char* buffer, DWORD size, DWORD* length,
                              DWORD timeoutMs) const = 0;
    virtual DWORD reset(const Device& device, DWORD option) const = 0;
    virtual DWORD readStatus(const Device& device, BYTE* status) const = 0;
    virtual DWORD extend(const Device& /*device*/, UINT_PTR* /*slots*/) const { return 0; }
};

// Registers a kind for the life of the library (one object per kind number).
void registerPortKind(const PortKind& kind);
// The kind of that number, or null when none registered.
const PortKind* findPortKind(DWORD kind);

template <typename Kind> struct PortKindRegistration {
    PortKindRegistration() { registerPortKind(instance); }
    Kind instance;
};

} // namespace portaccess

// One line in a kind's source file: PORTACCESS_REGISTER_KIND(ParallelKind);
#define PORTACCESS_REGISTER_KIND(Type)                                                             \
    namespace {                                                                                    \
    ::portaccess::PortKindRegistration<Type> g_portKindRegistration_##Type;                        \
    }
