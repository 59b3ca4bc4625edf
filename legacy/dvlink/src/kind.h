// The seam between the dispatcher and its port kinds. Each kind is one Kind object that
// registers itself in its own source file (DVLINK_REGISTER_KIND); the dispatcher finds it by the
// kind number in the handle and hands it every call on such a handle, after the common checks
// (handle, required slots, counts cleared). A code a kind does not serve answers 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dvlink/dvlink.h"
#include "handle.h"
#include "platform/os/wintypes.h"

namespace dvlink {

// What an open asks of a kind, after the kind was chosen.
struct OpenRequest {
    DWORD kind = 0;
    std::string printer; // "" when none was given
    std::string port;
    // Parallel and MFP-kit kinds: the transfer parameters from the caller's block or the driver
    // data; nothing when a block of the kind asked for none.
    std::optional<DEVIO_TRANSFER_PARAMS> params;
    // MFP-kit kinds: the caller's block of size word 44 or 12, when one was given.
    const DEVIO_MFP_SHORT_PARAMS* mfpBlock = nullptr;
    UINT_PTR option = 0; // slot 4, for the standard kind's open
};

class Kind {
public:
    virtual ~Kind() = default;

    // Opens the port: claims it, builds the handle block, loads the library and connects. On
    // success *block receives the new handle; on failure nothing is left behind.
    virtual LONG open(const OpenRequest& request, HANDLE* block) const = 0;
    // Closes the port and releases its claim (the dispatcher then frees library and block).
    virtual LONG close(const Device& device) const = 0;

    // Codes 3 to 7; the defaults keep transfer memory as movable global memory.
    virtual LONG memoryAlloc(const Device& device, UINT_PTR* slots) const;
    virtual LONG memoryReAlloc(const Device& device, UINT_PTR* slots) const;
    virtual LONG memoryFree(const Device& device, UINT_PTR* slots) const;
    virtual LONG writeMemory(const Device& device, UINT_PTR* slots) const;
    virtual LONG readMemory(const Device& device, UINT_PTR* slots) const;

    // Codes 8 to 19 and 30000 (counts and the port state already set as the dispatcher does).
    virtual LONG writeData(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG readData(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG transferData(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG transferCheck(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG transferCaps(const Device&, DWORD* /*caps*/) const { return 0; }
    // One try of the device identifier; the dispatcher repeats it.
    virtual LONG deviceIdTry(const Device&, UINT_PTR* /*slots*/, DWORD* /*length*/) const {
        return 0;
    }
    // How long the dispatcher waits between two tries of the device identifier.
    virtual uint32_t deviceIdRetryMs() const { return 500; }
    // Code 14; slots may be null (the option is then 0).
    virtual LONG reset(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG readStatus(const Device&, BYTE* /*status*/) const { return 0; }
    virtual LONG portState(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG lptRequest23(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG lptRequest24(const Device&) const { return 0; }
    virtual LONG restoreState(const Device&, UINT_PTR* /*slots*/) const { return 0; }
    virtual LONG extend(const Device&, UINT_PTR* /*slots*/) const { return 0; }

    // True when every code needs the library's entry in the block (-101 without it).
    virtual bool needsEntry() const { return true; }
};

// Registers a kind under its numbers for the life of the library.
void registerKind(DWORD number, const Kind& kind);
// The kind of that number, or null.
const Kind* findKind(DWORD number);

template <typename K> struct KindRegistration {
    template <typename... Numbers> explicit KindRegistration(Numbers... numbers) {
        (registerKind(static_cast<DWORD>(numbers), instance), ...);
    }
    K instance;
};

// An open in progress: the claim, the handle block and the kind library it has taken so far,
// all given back by the destructor unless the open succeeded (release()).
class PendingOpen {
public:
    PendingOpen(const OpenRequest& request, std::size_t innerSize, DWORD claimFlag);
    ~PendingOpen();
    PendingOpen(const PendingOpen&) = delete;
    PendingOpen& operator=(const PendingOpen&) = delete;

    // Claims the port (baselib RegOpenPort): 0, -131 when another owner holds it, or the claim's
    // own code. 20002 counts as success when acceptShared is set.
    LONG claim(bool acceptShared = false);
    // Builds the handle block: -140 when it cannot be allocated.
    LONG allocate();
    // Loads the kind library by its module name and takes its entry: -120 when either is
    // missing. The library is recorded in the block and freed with it unless processWide, which
    // loads it once for the process and never frees it.
    LONG load(const char* library, const char* entry, bool processWide = false);
    // The block, locked for the connect.
    Device device() const { return Device(m_block); }
    template <typename Entry> Entry entry() const { return reinterpret_cast<Entry>(m_entry); }

    bool claimed() const { return m_claimed; }

    // The open succeeded: the handle goes to the caller, nothing is given back.
    HANDLE release();

private:
    const OpenRequest& m_request;
    std::size_t m_innerSize;
    DWORD m_claimFlag;
    bool m_claimed = false;
    HANDLE m_block = nullptr;
    HMODULE m_module = nullptr;
    void* m_entry = nullptr;
};

// The steps of an open after the kind's own checks: claims the port (unless the kind claimed it
// already), builds the block, loads the library, and runs connect(device, entry) on the locked
// block; 0 with the new handle in *out, or the first step's error with nothing left behind.
template <typename Entry, typename Connect>
LONG completeOpen(PendingOpen& pending, const char* library, const char* entryName,
                  bool processWide, Connect&& connect, HANDLE* out) {
    if (!pending.claimed())
        if (LONG e = pending.claim())
            return e;
    if (LONG e = pending.allocate())
        return e;
    if (LONG e = pending.load(library, entryName, processWide))
        return e;
    {
        Device d = pending.device();
        if (LONG e = connect(d, pending.template entry<Entry>()))
            return e;
    }
    *out = pending.release();
    return 0;
}

// Releases a port claim (baselib UnregOpenPort).
void releaseClaim(const char* port, DWORD claimFlag);

// The first digit 1 to 9 of a port name, -1 when there is none ("LPT2:" 2, "USB001" 1).
LONG portNumberOf(const char* port);

UINT_PTR slot(const void* p);
template <typename T> T* slotPointer(const UINT_PTR* slots, int i) {
    return reinterpret_cast<T*>(slots[i]);
}

} // namespace dvlink

// One line in a kind's source file: DVLINK_REGISTER_KIND(UsbKind, 3);
#define DVLINK_REGISTER_KIND(Type, ...)                                                            \
    namespace {                                                                                    \
    ::dvlink::KindRegistration<Type> g_kindRegistration_##Type(__VA_ARGS__);                       \
    }
