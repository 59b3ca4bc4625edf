// The three kinds served by a kind library of the suite: USB (usbport), TCP 9100 (rawport) and
// standard (spoolport). Each is driven through its library's entry with the kind codes.
#include <cctype>
#include <cstdint>

#include "dispatcher.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "port-kind.h"
#include "portsupport/portsupport.h"

namespace portaccess {
namespace {

using namespace platform::os;

// Kind codes of the kind libraries' entries.
enum KindCode : DWORD {
    // These numbers are the contract with the kind libraries: call hands them unchanged to the
    // entry as its first argument, and the code decides how many slots the library gets and what
    // they hold.
    kKindOpen = 1,
    kKindClose = 2,
    kKindWrite = 3,
    kKindRead = 4,
    kKindTransfer = 5,
    kKindCheck = 6,
    kKindDeviceId = 10,
    kKindReset = 11,
    kKindStatus = 12,
    kKindExtend = 3000,
    kKindSettings = 100,
};

// The kind area of the library kinds: the kind library's handle first (the open writes it).
struct LibraryArea {
    // Its address goes out in the open slots; every later call to the library passes the value
    // back through kindHandle().
    HANDLE kindHandle;
    int32_t portDigit;    // USB: the first digit 1 to 9 of the port name, -1 when none
    DWORD capabilityFlag; // USB: 1 after every open
};

// A pointer travels to the library as a plain integer in a slot array. The integer does not keep
// its target alive, so whatever it points to must outlive the call.
UINT_PTR slot(const void* p) {
    return reinterpret_cast<UINT_PTR>(p);
}

class LibraryKind : public PortKind {
public:
    // What sets the three kinds apart. The standard kind has both usb and tcp false, so it takes
    // neither the handle check of close nor the status adjustments.
    struct Traits {
        DWORD kind;
        DWORD selectCode;
        const char* defaultLibrary;
        const char* entryName;
        bool usb;
        bool tcp;
    };
    explicit LibraryKind(Traits traits) : m_traits(traits) {}

    DWORD kind() const override { return m_traits.kind; }
    std::size_t areaSize() const override { return sizeof(LibraryArea); }

    // The order matters: load the library, find its entry, store it in the device, pass the
    // settings path, then open. Both library calls go through call(), which reads the entry back
    // from the device, so storing it must come first.
    DWORD open(const Device& device) const override {
        HMODULE module = nullptr;
        if (DWORD error = loadKindLibrary(m_traits.kind, m_traits.selectCode,
                                          m_traits.defaultLibrary, &module))
            return error;
        void* entry = moduleSymbol(module, m_traits.entryName);
        if (!entry)
            return m_traits.tcp ? kErrorInvalidDll : lastError();
        device.setEntry(entry);
        // Kept in a named string because the slot holds only the address of its characters, which
        // must stay valid during the call below.
        const std::string settings = kindSettingsPath();
        UINT_PTR settingsSlots[] = {slot(settings.c_str())};
        // The result is ignored, so a library that refuses the settings still gets the open call.
        call(device, kKindSettings, nullptr, settingsSlots);
        auto* area = device.areaAs<LibraryArea>();
        UINT_PTR openSlots[] = {slot(device.printer()), slot(device.port()),
                                slot(&area->kindHandle), 1};
        const DWORD result = call(device, kKindOpen, nullptr, openSlots);
        if (result == 0 && m_traits.usb) {
            // Only the first digit 1 to 9 counts and a 0 is skipped: "USB012" gives 1, and a name
            // without such a digit keeps -1.
            area->portDigit = -1;
            for (const char* c = device.port(); *c; ++c) {
                if (*c >= '1' && *c <= '9') {
                    area->portDigit = *c - '0';
                    break;
                }
            }
            area->capabilityFlag = 1;
            // A fresh open starts with deviceMayAnswer true, so the first readStatus asks the
            // device instead of serving the cached byte.
            setUsbStatusCache({0xD8, true});
        }
        return result;
    }

    // keepClaim is left as the caller set it. The standard kind passes its handle on unchecked,
    // even when it is null.
    DWORD close(const Device& device, bool& /*keepClaim*/) const override {
        HANDLE h = kindHandle(device);
        // For USB and TCP, null and the all-ones value both mean that no device is open, so the
        // library is not called with them.
        if ((m_traits.usb || m_traits.tcp) &&
            (h == nullptr || h == reinterpret_cast<HANDLE>(UINTPTR_MAX)))
            return kErrorInvalidHandle;
        return call(device, kKindClose, h, nullptr);
    }

    DWORD writeData(const Device& device, const void* data, DWORD length, DWORD* written,
                    DWORD timeoutMs) const override {
        UINT_PTR slots[] = {slot(data), length, slot(written), timeoutMs};
        return call(device, kKindWrite, kindHandle(device), slots);
    }

    DWORD readData(const Device& device, void* buffer, DWORD size, DWORD* read,
                   DWORD timeoutMs) const override {
        UINT_PTR slots[] = {slot(buffer), size, slot(read), timeoutMs};
        return call(device, kKindRead, kindHandle(device), slots);
    }

    // The rate has no slot in this call and is dropped. Once a USB transfer has started,
    // deviceMayAnswer turns false and the last status byte is kept, so readStatus answers from the
    // cache while the transfer runs.
    DWORD transferData(const Device& device, HANDLE memory, DWORD offset, DWORD length,
                       DWORD /*rate*/, DWORD timeoutMs) const override {
        UINT_PTR slots[] = {slot(memory), offset, length, timeoutMs};
        const DWORD result = call(device, kKindTransfer, kindHandle(device), slots);
        if (result == 0 && m_traits.usb)
            setUsbStatusCache({usbStatusCache().status, false});
        return result;
    }

    DWORD transferCheck(const Device& device, HANDLE /*memory*/, DWORD* state,
                        DWORD /*expectedLength*/, DWORD* done) const override {
        UINT_PTR slots[] = {slot(state), slot(done)};
        const DWORD result = call(device, kKindCheck, kindHandle(device), slots);
        // The low byte of the state decides. While it is 0, readStatus keeps serving the cached
        // byte; any other value lets it ask the device again.
        if (m_traits.usb)
            setUsbStatusCache({usbStatusCache().status, (*state & 0xFF) != 0});
        return result;
    }

    // The answer is 1, except for a USB device whose capabilityFlag is not 1, which gives 2. A
    // successful USB open sets the flag, so 2 can only come from an area that open did not
    // complete.
    DWORD transferCaps(const Device& device, DWORD* caps) const override {
        *caps = m_traits.usb && device.areaAs<LibraryArea>()->capabilityFlag != 1 ? 2 : 1;
        return 0;
    }

    DWORD deviceIdTry(const Device& device, char* buffer, DWORD size, DWORD* length,
                      DWORD timeoutMs) const override {
        UINT_PTR slots[] = {slot(buffer), size, slot(length), timeoutMs};
        return call(device, kKindDeviceId, kindHandle(device), slots);
    }

    // The option is ignored. Only USB gets a slot array; the other two kinds are called with null
    // slots.
    DWORD reset(const Device& device, DWORD /*option*/) const override {
        UINT_PTR slots[] = {100};
        return call(device, kKindReset, kindHandle(device), m_traits.usb ? slots : nullptr);
    }

    // The TCP and standard kinds ask the library each time. USB first looks at the cache that
    // open, transferData and transferCheck maintain. For TCP and USB the two top bits are set on
    // success: 0x18 becomes 0xD8.
    DWORD readStatus(const Device& device, BYTE* status) const override {
        if (!m_traits.usb) {
            UINT_PTR slots[] = {slot(status)};
            const DWORD result = call(device, kKindStatus, kindHandle(device), slots);
            if (result == 0 && m_traits.tcp)
                *status |= 0xC0;
            return result;
        }
        {
            // During a transfer the cached byte is returned as a success, without any call to the
            // library.
            const UsbStatusCache cache = usbStatusCache();
            if (!cache.deviceMayAnswer) {
                *status = cache.status;
                return 0;
            }
        }
        UINT_PTR slots[] = {slot(status), 100};
        const DWORD result = call(device, kKindStatus, kindHandle(device), slots);
        if (result == 0) {
            *status |= 0xC0;
            // The cache takes the byte with its top bits already set, so a later cached answer
            // equals what a direct one returned.
            setUsbStatusCache({*status, true});
        }
        return result;
    }

    // The non-USB kinds report success without calling their library, like the default in
    // PortKind.
    DWORD extend(const Device& device, UINT_PTR* slots) const override {
        if (!m_traits.usb)
            return 0;
        return call(device, kKindExtend, kindHandle(device), slots);
    }

private:
    static HANDLE kindHandle(const Device& device) {
        return device.areaAs<LibraryArea>()->kindHandle;
    }
    // The single way into the library. A device whose entry was not stored yet gives an invalid
    // handle error instead of a jump through null.
    static DWORD call(const Device& device, DWORD code, HANDLE kindHandle, UINT_PTR* slots) {
        auto entry = reinterpret_cast<KindEntry>(device.entry());
        return entry ? entry(code, kindHandle, slots) : kErrorInvalidHandle;
    }

    Traits m_traits;
};

// Each kind is a type of its own because PortKindRegistration default-constructs its instance, and
// LibraryKind needs its traits. The first number is the one findPortKind looks up.
struct UsbKind : LibraryKind {
    UsbKind() : LibraryKind({3, SELECT_INFO_USBACC_DLL, "USBPORT.DLL", "USB_IO_IF", true, false}) {}
};
struct Tcp9100Kind : LibraryKind {
    Tcp9100Kind()
        : LibraryKind({100, SELECT_INFO_9100AC_DLL, "RAWPORT.DLL", "PORT9100_IO_IF", false, true}) {
    }
};
struct StandardKind : LibraryKind {
    StandardKind()
        : LibraryKind(
              {1000, SELECT_INFO_STDACC_DLL, "SPOOLPORT.DLL", "STDPR_IO_IF", false, false}) {}
};

} // namespace
} // namespace portaccess

using portaccess::StandardKind;
using portaccess::Tcp9100Kind;
using portaccess::UsbKind;
// The macro pastes the type name into a variable name, so it needs an unqualified name; the using
// lines above provide it. Registration happens in the constructor of that global object.
PORTACCESS_REGISTER_KIND(UsbKind)
PORTACCESS_REGISTER_KIND(Tcp9100Kind)
PORTACCESS_REGISTER_KIND(StandardKind)
