// The back-end operations the transfer layer calls, dispatched on the handle's kind, with the
// one-recovery rule and the reply decoders both back ends share.
#include "backend.h"

#include <cstring>

#include "platform/devnode/devnode.h"
#include "platform/os/clock.h"

namespace usbport {

// Tells withRecovery which outcomes a reopen must not follow: success, a general failure and a
// request still pending go back to the caller as they are.
bool givesUpAtOnce(uint32_t error) {
    return error == 0 || error == kErrorGenFailure || error == kErrorIoPending;
}

// The channel is passed as a function rather than a pointer because reopenBackend destroys the
// Channel objects and makes new ones, so it has to be looked up again before the second try. The
// request may run twice and must be repeatable. There is one retry at most, and its result stands
// even if it failed too.
IoResult withRecovery(UsbHandle& h, const std::function<Channel*(UsbHandle&)>& channel,
                      const std::function<IoResult(Channel&)>& request) {
    Channel* c = channel(h);
    // A missing channel counts as an invalid handle, so a handle left without its device by an
    // earlier failed reopen gets another chance here.
    IoResult r = c ? request(*c) : IoResult{kErrorInvalidHandle, 0};
    if (r.error == 0 || givesUpAtOnce(r.error) || !reopenBackend(h))
        return r;
    c = channel(h);
    return c ? request(*c) : IoResult{kErrorInvalidHandle, 0};
}

// Copies the whole configuration if it fits, else just its 9-byte header, else nothing. With a
// total of 32, a 64-byte buffer gets 32 bytes, a 16-byte buffer gets 9, and a 4-byte buffer gets
// none: the result is then false and length says 32.
bool copyConfiguration(const uint8_t* config, size_t arrived, uint8_t* buffer, DWORD size,
                       DWORD* length) {
    // The total length is little-endian in bytes 2 and 3, so fewer than 4 bytes arrived count as
    // 0, which ends in false with a length of 0.
    size_t total = arrived >= 4 ? (size_t(config[3]) << 8 | config[2]) : 0;
    // The device states this total itself; capping it keeps the copy within the bytes that
    // arrived.
    if (total > arrived)
        total = arrived;
    if (total > 0 && size >= total) {
        std::memcpy(buffer, config, total);
        *length = static_cast<DWORD>(total);
        return true;
    }
    if (total >= 9 && size >= 9) {
        std::memcpy(buffer, config, 9);
        *length = 9;
        return true;
    }
    *length = static_cast<DWORD>(total);
    return false;
}

uint32_t openBackend(int kind, const char* printer, const std::string& port,
                     std::shared_ptr<UsbHandle>& out) {
    return kind == kKindMaker ? openMaker(printer, port, out) : openClass(printer, port, out);
}

void closeBackend(UsbHandle& h) {
    // What the last write handed the driver reaches the printer before the device is closed.
    if (Channel* out = writeChannel(h))
        out->drain(platform::devnode::kDrainLimitMs);
    h.device.reset();
    h.writePipe.reset();
    h.readPipe.reset();
}

bool reopenBackend(UsbHandle& h) {
    // A background transfer's worker and the caller's thread may both be using the devices, so
    // they are not replaced under them while it runs; the request that failed keeps its error.
    if (h.flags & kFlagRunning)
        return false;
    // Counted before the attempt, so failed reopens are included.
    ++h.reopens;
    return h.kind == kKindMaker ? reopenMaker(h) : reopenClass(h);
}

// The handle keeps ownership; the pointer is valid only until the next reopen or close.
Channel* writeChannel(UsbHandle& h) {
    return h.kind == kKindMaker ? h.writePipe.get() : h.device.get();
}
// Can be null on an open maker handle, since openPipes insists on the write pipe only.
Channel* readChannel(UsbHandle& h) {
    return h.kind == kKindMaker ? h.readPipe.get() : h.device.get();
}

// The maker's driver is told to abort through the control device, not through the channel given;
// that channel is cancelled directly for the printer class or when the control device is gone.
void cancelRequest(UsbHandle& h, Channel& channel) {
    if (h.kind == kKindMaker && h.device)
        h.device->control(kMakerAbort, nullptr, 0, nullptr, 0);
    else
        channel.cancel();
}

// An empty result means the question could not be answered, which callers must keep apart from
// false, the answer that nothing is waiting.
std::optional<bool> dataAvailable(UsbHandle& h) {
    uint8_t answer[4] = {};
    IoResult r;
    Channel* c = h.device.get();
    if (!c)
        return std::nullopt;
    if (h.kind == kKindMaker) {
        makerSetTimeout(h, h.settings.statusCheckTimeout);
        r = c->control(kMakerDataAvailable, nullptr, 0, answer, 1);
    } else {
        r = c->control(kClassVendorGet, kDataAvailableRequest, sizeof kDataAvailableRequest, answer,
                       sizeof answer);
    }
    if (r.error != 0 || r.count < 1)
        return std::nullopt;
    return answer[0] != 0;
}

// Leaves status untouched on failure. The time-out is handed to the maker's driver only; the
// printer-class request does not use it.
uint32_t readPortStatus(UsbHandle& h, DWORD timeoutMs, uint8_t* status) {
    uint8_t answer[4] = {};
    auto control = [](UsbHandle& x) { return x.device.get(); };
    IoResult r;
    if (h.kind == kKindMaker) {
        makerSetTimeout(h, timeoutMs);
        r = withRecovery(h, control, [&](Channel& c) {
            return c.control(kMakerPortStatus, nullptr, 0, answer, 1);
        });
    } else {
        r = withRecovery(h, control, [&](Channel& c) {
            return c.control(kClassGetLptStatus, nullptr, 0, answer, sizeof answer);
        });
    }
    if (r.error != 0)
        return r.error;
    // A request that succeeded but brought no byte is reported as a time-out, so 0 guarantees that
    // status was filled.
    if (r.count < 1)
        return kErrorTimeout;
    *status = answer[0];
    return 0;
}

// Asks again until an identifier arrives or timeoutMs has passed. Running out of time gives 0 with
// a length of 0, while a failed request ends the loop at once as a time-out error.
uint32_t readDeviceId(UsbHandle& h, char* buffer, DWORD size, DWORD* length, DWORD timeoutMs) {
    *length = 0;
    const uint32_t request = h.kind == kKindMaker ? kMakerDeviceId : kClassQueryDeviceId;
    if (h.kind == kKindMaker)
        makerSetTimeout(h, h.settings.deviceIdReadTimeout);
    const uint64_t start = platform::os::steadyMs();
    for (;;) {
        IoResult r = withRecovery(
            h, [](UsbHandle& x) { return x.device.get(); },
            [&](Channel& c) { return c.control(request, nullptr, 0, buffer, size); });
        if (r.error != 0)
            return kErrorTimeout;
        // An IEEE-1284 identifier starts with a two-byte length, so a shorter reply holds no text.
        if (r.count >= 2) {
            size_t text = platform::devnode::unpackDeviceId(buffer, size, r.count);
            // The class driver counts an identifier of one character as none.
            if (h.kind == kKindMaker || text > 1) {
                *length = static_cast<DWORD>(text);
                return 0;
            }
        }
        // Pauses only if one request time-out plus the pause is below the limit: with a setting of
        // 1000, a limit of 5000 pauses and a limit of 1500 does not.
        if (h.settings.deviceIdReadTimeout + 500 < timeoutMs)
            platform::os::sleepMs(500);
        // Checked after the request, so even a limit of 0 makes one attempt.
        if (platform::os::steadyMs() - start >= timeoutMs)
            return 0;
    }
}

// For the maker's driver, option is the request's time-out and the outcome is not passed on; for
// the printer class option is unused and any failure becomes an invalid parameter.
uint32_t softReset(UsbHandle& h, DWORD option) {
    auto control = [](UsbHandle& x) { return x.device.get(); };
    if (h.kind == kKindMaker) {
        makerSetTimeout(h, option);
        withRecovery(h, control,
                     [](Channel& c) { return c.control(kMakerSoftReset, nullptr, 0, nullptr, 0); });
        return 0;
    }
    IoResult r = withRecovery(
        h, control, [](Channel& c) { return c.control(kClassSoftReset, nullptr, 0, nullptr, 0); });
    return r.error == 0 ? 0 : kErrorInvalidParameter;
}

// Only the maker's driver takes the time-out; the printer class looks its descriptors up by driver
// key.
uint32_t readDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD timeoutMs,
                        DWORD selector) {
    return h.kind == kKindMaker ? makerDescriptor(h, buffer, size, length, timeoutMs, selector)
                                : classDescriptor(h, buffer, size, length, selector);
}

namespace {

// The maker's driver takes a 16-byte setup record built from the caller's four 16-bit values
// (request, value, index, length), of which the low byte of each is used.
void makerVendorRecord(const void* request, uint8_t out[16]) {
    uint16_t v[4] = {};
    if (request)
        std::memcpy(v, request, sizeof v);
    // Bytes not assigned below stay 0. Values {1, 0x0102, 0, 0x40} put 1 in byte 9, 2 in byte 10,
    // 0 in byte 12 and 0x40 in byte 14.
    std::memset(out, 0, 16);
    out[0] = 24;
    out[4] = 2;
    out[9] = static_cast<uint8_t>(v[0]);
    out[10] = static_cast<uint8_t>(v[1]);
    out[12] = static_cast<uint8_t>(v[2]);
    out[14] = static_cast<uint8_t>(v[3]);
}

} // namespace

// Sent once, without withRecovery, so a failure neither reopens the device nor repeats the
// command. Whatever the driver replies lands in scratch and is dropped.
BOOL vendorSet(UsbHandle& h, const void* request, DWORD requestLength) {
    Channel* c = h.device.get();
    if (!c)
        return 0;
    uint8_t scratch[256];
    IoResult r;
    if (h.kind == kKindMaker) {
        uint8_t record[16];
        makerVendorRecord(request, record);
        r = c->control(kMakerVendorSet, record, sizeof record, scratch, sizeof scratch);
    } else {
        r = c->control(kClassVendorSet, request, requestLength, scratch, sizeof scratch);
    }
    return r.error == 0 ? 1 : 0;
}

BOOL vendorGet(UsbHandle& h, const void* request, DWORD requestLength, void* buffer, DWORD size,
               DWORD* returned) {
    Channel* c = h.device.get();
    if (!c)
        return 0;
    IoResult r;
    if (h.kind == kKindMaker) {
        uint8_t record[16];
        makerVendorRecord(request, record);
        r = c->control(kMakerVendorGet, record, sizeof record, buffer, size);
    } else {
        r = c->control(kClassVendorGet, request, requestLength, buffer, size);
    }
    // Set after a failed request too, but not when the device is missing. The cap keeps the count
    // within the caller's buffer: 80 reported for a size of 64 gives 64.
    if (returned)
        *returned = static_cast<DWORD>(r.count < size ? r.count : size);
    return r.error == 0 ? 1 : 0;
}

} // namespace usbport
