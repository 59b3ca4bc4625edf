// The Linux device layer: printer-class devices are the usblp driver's /dev/usb/lp<N>, listed
// under /sys/class/usbmisc, with its requests for the port status, the device ID and a soft
// reset, and poll() for data waiting. The maker's own driver has no Linux counterpart: its
// device names never open, so its back end reports that no such device exists.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device-io.h"
#include "platform/devnode/devnode.h"

namespace usbport {
namespace {

namespace fs = std::filesystem;
using platform::devnode::NodeKind;

namespace usblp = platform::devnode::usblp;

// Call it directly after the failed system call, before anything else can change errno.
uint32_t errnoCode() {
    return platform::devnode::win32FromErrno(errno);
}

class UsblpChannel final : public Channel {
public:
    // Takes ownership of the descriptor, which the destructor closes.
    explicit UsblpChannel(int fd) : m_fd(fd) {}
    ~UsblpChannel() override { ::close(m_fd); }

    IoResult write(const uint8_t* data, size_t length) override {
        for (;;) {
            // May move fewer bytes than asked; the count tells the caller where to go on. A signal
            // restarts the call, and EAGAIN, which the non-blocking descriptor gives when the
            // driver takes nothing, becomes the pending code.
            ssize_t n = ::write(m_fd, data, length);
            if (n >= 0)
                return {0, static_cast<size_t>(n)};
            if (errno == EINTR)
                continue;
            return {errno == EAGAIN ? kErrorIoPending : errnoCode(), 0};
        }
    }

    IoResult read(uint8_t* buffer, size_t size) override {
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, size);
            if (n > 0)
                return {0, static_cast<size_t>(n)};
            // Zero bytes count as nothing arrived yet, not as the end of the data, so a caller
            // goes on polling.
            if (n == 0)
                return {kErrorIoPending, 0};
            if (errno == EINTR)
                continue;
            return {errno == EAGAIN ? kErrorIoPending : errnoCode(), 0};
        }
    }

    IoResult control(uint32_t request, const void* in, size_t inLength, void* out,
                     size_t outSize) override {
        switch (request) {
        case kClassGetLptStatus: {
            uint8_t status = 0;
            if (!out || outSize < 1)
                return {87, 0};
            if (uint32_t error = usblp::readPortStatus(m_fd, &status))
                return {error, 0};
            // The whole buffer is cleared and the status goes into its first byte, but at most 4
            // bytes are reported: a 16-byte buffer gives a count of 4, a 1-byte buffer a count of
            // 1.
            std::memset(out, 0, outSize);
            static_cast<uint8_t*>(out)[0] = status;
            return {0, outSize < 4 ? outSize : 4};
        }
        case kClassQueryDeviceId: {
            size_t arrived = 0;
            if (uint32_t error = usblp::readDeviceId(m_fd, out, outSize, &arrived))
                return {error, 0};
            return {0, arrived};
        }
        case kClassSoftReset:
            return {usblp::softReset(m_fd), 0};
        case kClassVendorGet:
            // Only the exact data-available request is answered. The length is compared first so
            // that memcmp never reads past a shorter request.
            if (inLength == sizeof kDataAvailableRequest &&
                std::memcmp(in, kDataAvailableRequest, inLength) == 0 && out && outSize >= 1) {
                pollfd p{m_fd, POLLIN, 0};
                // A time-out of 0 makes poll return at once. An error or hang-up without POLLIN is
                // answered as no data, not as a failure.
                int r = ::poll(&p, 1, 0);
                if (r < 0)
                    return {errnoCode(), 0};
                std::memset(out, 0, outSize);
                static_cast<uint8_t*>(out)[0] = (r > 0 && (p.revents & POLLIN)) ? 1 : 0;
                return {0, outSize < 4 ? outSize : 4};
            }
            return {kErrorNotSupported, 0};
        default:
            // usblp offers no vendor requests of its own.
            return {kErrorNotSupported, 0};
        }
    }

    void cancel() override {}

    void drain(uint32_t limitMs) override { platform::devnode::drainPrinterNode(m_fd, limitMs); }

private:
    int m_fd;
};

class LinuxSystem final : public DeviceSystem {
public:
    std::vector<ClassDevice> classDevices() override {
        // The USB device a printer belongs to holds its raw descriptors.
        std::vector<ClassDevice> found;
        // The third field becomes driverKey, the directory that descriptors() later looks in.
        for (const auto& node : platform::devnode::usbPrinterNodes())
            found.push_back({node.portName, node.nodePath, node.usbDevice});
        return found;
    }

    std::unique_ptr<Channel> open(const std::string& name, Access access,
                                  uint32_t* error) override {
        int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
        // O_NONBLOCK is what lets write and read return the pending code; without it they could
        // block inside the driver.
        int fd = platform::devnode::openPrinterNode(name, flags | O_NONBLOCK, error);
        if (fd < 0)
            return nullptr;
        return std::make_unique<UsblpChannel>(fd);
    }

    std::optional<std::string> descriptors(const std::string& driverKey) override {
        if (driverKey.empty())
            return std::nullopt;
        // The key must name a USB device under this sysfs root, never a file elsewhere.
        std::error_code ec;
        fs::path root = fs::canonical(platform::devnode::sysfsRoot(), ec);
        // canonical resolves symbolic links and dot-dot parts, so the test below compares real
        // locations. The added slash keeps a sibling such as /sysother from matching the root
        // /sys, and rfind from position 0 matches only at the start.
        fs::path file = fs::canonical(fs::path(driverKey) / "descriptors", ec);
        if (ec || file.string().rfind(root.string() + "/", 0) != 0)
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Not owned: whoever installs a system must keep it alive until it is replaced.
DeviceSystem* g_testing = nullptr;

} // namespace

DeviceSystem& deviceSystem() {
    static LinuxSystem linuxSystem;
    // Chosen anew on each call, so a newly installed system serves the next call, while a
    // reference obtained earlier still names the old one.
    return g_testing ? *g_testing : linuxSystem;
}

DeviceSystem* installDeviceSystemForTesting(DeviceSystem* system) {
    DeviceSystem* previous = g_testing;
    // The previous pointer is handed back so that nested installs can restore it.
    g_testing = system;
    return previous;
}

void setLinuxRoots(const std::string& sysfsRoot, const std::string& devRoot) {
    platform::devnode::setSysfsRoot(sysfsRoot);
    platform::devnode::setDeviceRoot(devRoot);
}

} // namespace usbport
