// Parallel ports on ppdev: open and claim, compatibility-mode writes, nibble-mode reads and
// device IDs, status and control lines.
#include "lpt-driver.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/devnode/devnode.h"
#include "platform/os/clock.h"
#include "ruvuzeva/ruvuzeva.h"

namespace ruvuzeva {
namespace {

// Wait before trying again after a write that took no bytes.
constexpr uint32_t kWritePauseMs = 5;
// A background transfer writes this much at a time, so a stop is seen between two writes.
constexpr DWORD kTransferChunk = 4096;

// Guards the table and g_nextDriver. A driver's memory and transfer have their own lock inside
// Driver.
std::mutex g_tableLock;
// Allocated once and never deleted, so no destructor tears the table down at program exit while a
// thread may still look up a driver.
std::map<DWORD, std::shared_ptr<Driver>>& table() {
    static auto* t = new std::map<DWORD, std::shared_ptr<Driver>>;
    return *t;
}
DWORD g_nextDriver = 1;

// Turns the errno of a failed system call into a library result; codes not listed become
// VZUBLPT_FAILED.
int codeForErrno(int err) {
    switch (err) {
    case EBUSY:
        return VZUBLPT_BUSY;
    case ENODEV:
    case ENXIO:
        return VZUBLPT_NOT_CONNECTED;
    case ETIMEDOUT:
        return VZUBLPT_TIMEOUT;
    case EACCES:
    case EPERM:
        return VZUBLPT_NO_ACCESS_OPEN;
    default:
        return VZUBLPT_FAILED;
    }
}

// Runs a reverse-channel read in the given IEEE 1284 mode and returns to compatibility mode.
int reverseRead(Driver& d, int mode, uint8_t* buffer, size_t size, size_t* got) {
    *got = 0;
    if (::ioctl(d.fd, PPNEGOT, &mode) != 0)
        return VZUBLPT_OK; // the printer cannot answer
    ssize_t n = ::read(d.fd, buffer, size);
    // Going back to compatibility mode comes before the read is judged, so it happens on a failed
    // read too; later writes rely on that mode. A failed read is reported as 0 bytes.
    int compat = IEEE1284_MODE_COMPAT;
    ::ioctl(d.fd, PPNEGOT, &compat);
    if (n > 0)
        *got = static_cast<size_t>(n);
    return VZUBLPT_OK;
}

} // namespace

// The worker writes to fd, so it has to be joined before the port is released and closed. After
// closeDriver the second stopTransfer finds nothing left to join.
Driver::~Driver() {
    if (transfer)
        stopTransfer(*this);
    if (fd >= 0) {
        ::ioctl(fd, PPRELEASE);
        ::close(fd);
    }
}

// Example: "lpt2:" loses its colon, matches LPT without regard to case, gives 2 and so the node
// numbered 1. A null name and LPT0 give no node.
std::string nodeForPort(const char* port) {
    if (!port)
        return {};
    std::string name = port;
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    // Three letters and at least one digit; this also keeps the index in the loop below inside the
    // name.
    if (name.size() < 4)
        return {};
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "LPT"[i])
            return {};
    auto n = platform::devnode::parseNodeNumber(std::string_view(name).substr(3));
    if (!n || *n == 0)
        return {};
    return platform::devnode::nodePath(platform::devnode::NodeKind::ParallelPort, *n - 1);
}

// Opens the node, claims the port and enters the driver in the table last, so a number is handed
// out only for a port that is claimed and in compatibility mode.
int openDriver(const char* port, DWORD* driverOut, DWORD* mode) {
    std::string node = nodeForPort(port);
    if (node.empty() || !driverOut)
        return VZUBLPT_FAILED;
    uint32_t error = 0;
    int fd = platform::devnode::openPrinterNode(node, O_RDWR, &error);
    if (fd < 0)
        return error == 5 ? VZUBLPT_NO_ACCESS_OPEN : VZUBLPT_FAILED;
    auto d = std::make_shared<Driver>();
    d->fd = fd;
    if (::ioctl(fd, PPCLAIM) != 0) {
        // The errno is translated before close, which may overwrite it.
        int r = codeForErrno(errno);
        ::close(fd);
        // Marks the descriptor as gone, so the destructor does not release and close it a second
        // time.
        d->fd = -1;
        return r;
    }
    int compat = IEEE1284_MODE_COMPAT;
    ::ioctl(fd, PPSETMODE, &compat);
    // The caller's mode is only remembered here; the port itself was just set to compatibility
    // mode.
    d->mode = mode ? *mode : 0;
    std::lock_guard<std::mutex> g(g_tableLock);
    DWORD id = g_nextDriver++;
    // When the counter wraps it skips 0, the number callers pass when they have no driver yet.
    if (g_nextDriver == 0)
        g_nextDriver = 1;
    table()[id] = d;
    *driverOut = id;
    return VZUBLPT_OK;
}

// Takes the driver out of the table first, so no new call can find it, and then waits for its
// transfer without holding the table lock. The descriptor closes once the last shared pointer is
// dropped, which may be in a call still under way.
int closeDriver(DWORD driver) {
    std::shared_ptr<Driver> d;
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        auto it = table().find(driver);
        if (it == table().end())
            return VZUBLPT_FAILED;
        d = std::move(it->second);
        table().erase(it);
    }
    stopTransfer(*d);
    return VZUBLPT_OK;
}

std::shared_ptr<Driver> findDriver(DWORD driver) {
    std::lock_guard<std::mutex> g(g_tableLock);
    auto it = table().find(driver);
    return it == table().end() ? nullptr : it->second;
}

int writeBytes(Driver& d, const uint8_t* data, DWORD length, DWORD* written) {
    *written = 0;
    ssize_t n = ::write(d.fd, data, length);
    // A port that takes nothing right now is not a failure: the result is OK with 0 written, and
    // the caller decides how long to keep trying.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? VZUBLPT_OK : codeForErrno(errno);
    *written = static_cast<DWORD>(n);
    return VZUBLPT_OK;
}

int readBytes(Driver& d, uint8_t* buffer, DWORD size, DWORD* read) {
    size_t got = 0;
    int r = reverseRead(d, IEEE1284_MODE_NIBBLE, buffer, size, &got);
    *read = static_cast<DWORD>(got);
    return r;
}

int readStatus(Driver& d, BYTE* status) {
    unsigned char s = 0;
    if (::ioctl(d.fd, PPRSTATUS, &s) != 0)
        return VZUBLPT_STATUS_BUSY;
    *status = s;
    return VZUBLPT_OK;
}

int readDeviceId(Driver& d, char* buffer, DWORD size, DWORD* length) {
    *length = 0;
    if (!buffer || size == 0)
        return VZUBLPT_FAILED;
    // Two bytes more than the caller's buffer, for the length prefix an IEEE 1284 device ID starts
    // with.
    std::vector<uint8_t> raw(size_t(size) + 2, 0);
    size_t got = 0;
    reverseRead(d, IEEE1284_MODE_NIBBLE | IEEE1284_DEVICEID, raw.data(), raw.size(), &got);
    // Too short to hold even the prefix: success with length 0, and the buffer is left untouched.
    if (got < 2)
        return VZUBLPT_OK;
    size_t text =
        platform::devnode::unpackDeviceId(reinterpret_cast<char*>(raw.data()), raw.size(), got);
    // Leaves room for the NUL. With size 16 and an ID of 40 characters, 15 are copied and the
    // length is 15.
    if (text > size - 1)
        text = size - 1;
    std::memcpy(buffer, raw.data(), text);
    buffer[text] = '\0';
    *length = static_cast<DWORD>(text);
    return VZUBLPT_OK;
}

// Pulses the INIT line: the bit is cleared for 1 ms and then set, while the other control bits
// keep the values read first.
int resetPrinter(Driver& d) {
    unsigned char control = 0;
    if (::ioctl(d.fd, PPRCONTROL, &control) != 0)
        return VZUBLPT_FAILED;
    unsigned char pulse = control & ~PARPORT_CONTROL_INIT;
    if (::ioctl(d.fd, PPWCONTROL, &pulse) != 0)
        return VZUBLPT_FAILED;
    platform::os::sleepMs(1);
    unsigned char release = control | PARPORT_CONTROL_INIT;
    return ::ioctl(d.fd, PPWCONTROL, &release) == 0 ? VZUBLPT_OK : VZUBLPT_FAILED;
}

int capabilities(Driver& d, DWORD* caps) {
    unsigned int modes = 0;
    if (::ioctl(d.fd, PPGETMODES, &modes) != 0)
        return VZUBLPT_BUSY;
    *caps = modes;
    return VZUBLPT_OK;
}

// Only probes whether the printer accepts ECP: the port is back in compatibility mode on return,
// and a later read negotiates its own mode.
int openReverseChannel(Driver& d) {
    int mode = IEEE1284_MODE_ECP;
    if (::ioctl(d.fd, PPNEGOT, &mode) != 0)
        return VZUBLPT_FAILED;
    int compat = IEEE1284_MODE_COMPAT;
    ::ioctl(d.fd, PPNEGOT, &compat);
    return VZUBLPT_OK;
}

int switchToEpp(Driver& d) {
    int mode = IEEE1284_MODE_EPP;
    return ::ioctl(d.fd, PPSETMODE, &mode) == 0 ? VZUBLPT_OK : VZUBLPT_FAILED;
}

// Hands out zeroed memory in pages of 4096 bytes. Handles count up from 1, because startTransfer
// takes 0 to mean a plain address.
int memoryAlloc(Driver& d, DWORD pages, HANDLE* out) {
    if (!out || pages == 0)
        return VZUBLPT_FAILED;
    std::lock_guard<std::mutex> g(d.lock);
    UINT_PTR id = d.nextMemory++;
    d.memory[id].assign(size_t(pages) * 4096, 0);
    *out = reinterpret_cast<HANDLE>(id);
    return VZUBLPT_OK;
}

int memoryResize(Driver& d, UINT_PTR memory, DWORD pages) {
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.memory.find(memory);
    if (it == d.memory.end() || pages == 0)
        return VZUBLPT_FAILED;
    // The worker holds a raw pointer into the vector, and a resize could move its bytes. Free
    // refuses for the same reason.
    if (d.transfer && d.transfer->running)
        return VZUBLPT_MEMORY_BUSY;
    it->second.resize(size_t(pages) * 4096, 0);
    return VZUBLPT_OK;
}

int memoryFree(Driver& d, UINT_PTR memory) {
    std::lock_guard<std::mutex> g(d.lock);
    if (d.transfer && d.transfer->running)
        return VZUBLPT_MEMORY_BUSY;
    return d.memory.erase(memory) ? VZUBLPT_OK : VZUBLPT_FAILED;
}

// Only stages the bytes; they reach the memory at the commit. There is one staging buffer per
// driver, so a second copy before the commit replaces the first.
int memoryCopyIn(Driver& d, UINT_PTR memory, const void* source, DWORD length, DWORD* written) {
    std::lock_guard<std::mutex> g(d.lock);
    if (!d.memory.count(memory) || !source)
        return VZUBLPT_FAILED;
    const auto* p = static_cast<const uint8_t*>(source);
    d.staged.assign(p, p + length);
    if (written)
        *written = length;
    return VZUBLPT_OK;
}

int memoryCommit(Driver& d, UINT_PTR memory, DWORD offset) {
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.memory.find(memory);
    if (it == d.memory.end())
        return VZUBLPT_FAILED;
    if (d.transfer && d.transfer->running)
        return VZUBLPT_MEMORY_BUSY;
    // With one page, 100 staged bytes at offset 4000 would end at 4100, past 4096, so the commit
    // fails and the bytes stay staged.
    if (size_t(offset) + d.staged.size() > it->second.size())
        return VZUBLPT_FAILED;
    std::memcpy(it->second.data() + offset, d.staged.data(), d.staged.size());
    d.staged.clear();
    return VZUBLPT_OK;
}

int memoryCopyOut(Driver& d, UINT_PTR memory, void* destination, DWORD length, DWORD* read) {
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.memory.find(memory);
    if (it == d.memory.end() || !destination)
        return VZUBLPT_FAILED;
    // Copies from the start of the memory and at most its size; the count read tells how much that
    // was.
    size_t n = length < it->second.size() ? length : it->second.size();
    std::memcpy(destination, it->second.data(), n);
    if (read)
        *read = static_cast<DWORD>(n);
    return VZUBLPT_OK;
}

int startTransfer(const std::shared_ptr<Driver>& d, UINT_PTR memory, UINT_PTR where, DWORD length) {
    std::lock_guard<std::mutex> g(d->lock);
    if (d->transfer && d->transfer->running)
        return VZUBLPT_BUSY;
    // The last worker has finished but still has to be joined, since destroying a joinable
    // std::thread ends the program.
    if (d->transfer && d->transfer->worker.joinable())
        d->transfer->worker.join();
    const uint8_t* data = nullptr;
    if (memory) {
        auto it = d->memory.find(memory);
        if (it == d->memory.end() || size_t(where) + length > it->second.size())
            return VZUBLPT_NO_ACCESS;
        data = it->second.data() + where;
    } else {
        // Without a memory handle, where is itself the address, and the caller must keep those
        // bytes readable until the transfer ends.
        data = reinterpret_cast<const uint8_t*>(where);
        if (!data)
            return VZUBLPT_NO_ACCESS;
    }
    d->transfer = std::make_unique<Transfer>();
    Transfer& t = *d->transfer;
    // Set before the thread starts, so a state query right after this call does not take the
    // transfer for finished.
    t.running = true;
    Driver& driver = *d;
    t.worker = std::thread([&driver, &t, data, length] {
        uint64_t lastProgress = platform::os::steadyMs();
        DWORD sent = 0;
        // For 10000 bytes the chunks are 4096, 4096 and 1808 when the port takes each in full; a
        // short write just makes the next chunk start earlier.
        while (sent < length && !t.stop) {
            DWORD n = 0;
            const DWORD chunk = std::min(length - sent, kTransferChunk);
            if (writeBytes(driver, data + sent, chunk, &n) != VZUBLPT_OK)
                break;
            sent += n;
            t.done = sent;
            if (n > 0) {
                lastProgress = platform::os::steadyMs();
                continue;
            }
            // The limit counts from the last byte accepted, not from the start, so a slow printer
            // may take as long as it needs while it keeps accepting data.
            if (platform::os::steadyMs() - lastProgress > driver.busyTimeoutMs)
                break;
            platform::os::sleepMs(kWritePauseMs);
        }
        t.running = false;
    });
    return VZUBLPT_OK;
}

void stopTransfer(Driver& d) {
    Transfer* t = nullptr;
    {
        std::lock_guard<std::mutex> g(d.lock);
        if (!d.transfer)
            return;
        t = d.transfer.get();
        t->stop = true;
    }
    // Joined outside the lock, so state queries and memory calls on this driver are not held up by
    // the chunk still being written.
    if (t->worker.joinable())
        t->worker.join();
}

// State is 0 while the worker runs and 1 once it has ended, whether by finishing, an error, a
// timeout or a stop; done tells how many bytes were accepted.
int transferState(Driver& d, DWORD* state, DWORD* done) {
    if (!state || !done)
        return VZUBLPT_FAILED;
    std::lock_guard<std::mutex> g(d.lock);
    if (!d.transfer)
        return VZUBLPT_FAILED;
    *done = d.transfer->done;
    *state = d.transfer->running ? 0 : 1;
    return VZUBLPT_OK;
}

} // namespace ruvuzeva
