// The scripted USB device layer.
#include "fake-usb.h"

#include <algorithm>
#include <cstring>

namespace usbport::testing {
namespace {

// Plays USB printers from scripted state, so the transfer code can run without a device.
// FakeSystem installs itself as the device system and maps opened names to FakePrinter records;
// each open returns a FakeChannel that shares its printer with the test and with the printer's
// other channels. The printer's lock guards the script and the logs, while the write gate has its
// own mutex. A test can therefore hold a write in place and still inspect or change the printer.
class FakeChannel final : public Channel {
public:
    explicit FakeChannel(std::shared_ptr<FakePrinter> p) : m_p(std::move(p)) {}
    // Closing the device kills what is still in flight.
    ~FakeChannel() override {
        std::lock_guard<std::mutex> g(m_p->lock);
        // The held bytes belong to the printer, not to this channel, so closing any of its
        // channels drops them all.
        m_p->dropped += m_p->inDriver.size();
        m_p->inDriver.clear();
    }

    IoResult write(const uint8_t* data, size_t length) override {
        // Comes before the lock is taken; a write held at the gate would otherwise block status
        // requests and other channels.
        m_p->passGate();
        std::lock_guard<std::mutex> g(m_p->lock);
        if (!m_p->present)
            return {1167, 0};
        Step step{0, length};
        // Each call uses up one scripted step. stallForever matters only when none are left, and
        // without either the write takes everything.
        if (!m_p->writeSteps.empty()) {
            step = m_p->writeSteps.front();
            m_p->writeSteps.pop_front();
        } else if (m_p->stallForever) {
            step = {kErrorIoPending, 0};
        }
        if (step.error != 0)
            return {step.error, 0};
        // A step of 100 bytes moves 100 of a 4096-byte write, but only 64 of a 64-byte one.
        size_t n = std::min(step.bytes, length);
        (m_p->holdInDriver ? m_p->inDriver : m_p->received)
            .append(reinterpret_cast<const char*>(data), n);
        // Logs the length asked for, not the bytes moved, so a test can check how the caller split
        // its data.
        if (n)
            m_p->writeSizes.push_back(length);
        return {0, n};
    }

    IoResult read(uint8_t* buffer, size_t size) override {
        std::lock_guard<std::mutex> g(m_p->lock);
        if (!m_p->present)
            return {1167, 0};
        size_t limit = size;
        // A step is used up even when nothing waits to be sent, so scripted steps count read
        // calls, not answers.
        if (!m_p->readSteps.empty()) {
            Step step = m_p->readSteps.front();
            m_p->readSteps.pop_front();
            if (step.error != 0)
                return {step.error, 0};
            limit = std::min(limit, step.bytes);
        }
        // An empty queue looks like a stalled request, which makes the caller poll again.
        if (m_p->toSend.empty())
            return {kErrorIoPending, 0};
        size_t n = std::min(limit, m_p->toSend.size());
        std::memcpy(buffer, m_p->toSend.data(), n);
        m_p->toSend.erase(0, n);
        return {0, n};
    }

    IoResult control(uint32_t request, const void* in, size_t inLength, void* out,
                     size_t outSize) override {
        std::lock_guard<std::mutex> g(m_p->lock);
        // Logged before the presence check, so requests to an unplugged printer are counted too.
        m_p->controls.push_back(request);
        if (!m_p->present)
            return {1167, 0};
        auto* o = static_cast<uint8_t*>(out);
        switch (request) {
        case kClassGetLptStatus:
        case kMakerPortStatus: {
            // A set error wins over the queued bytes and leaves them in the queue for later reads.
            if (m_p->statusError)
                return {m_p->statusError, 0};
            uint8_t s = m_p->status;
            if (!m_p->statuses.empty()) {
                s = m_p->statuses.front();
                m_p->statuses.pop_front();
            }
            o[0] = s;
            // The two requests report different reply lengths, though only the first byte is
            // filled in.
            return {0, request == kMakerPortStatus ? 1u : 4u};
        }
        case kClassQueryDeviceId:
        case kMakerDeviceId: {
            // The smallest of the three wins: a 60-byte ID with deviceIdArrived 20 and room for
            // 1024 gives a 20-byte reply.
            size_t n = std::min({m_p->deviceId.size(), m_p->deviceIdArrived, outSize});
            std::memcpy(out, m_p->deviceId.data(), n);
            return {0, n};
        }
        case kClassVendorGet:
            // Only an exact match of the request bytes gets the data-waiting answer; other vendor
            // requests succeed with no data.
            if (inLength == sizeof kDataAvailableRequest &&
                std::memcmp(in, kDataAvailableRequest, inLength) == 0) {
                o[0] = m_p->toSend.empty() ? 0 : 1;
                return {0, 4};
            }
            return {0, 0};
        case kMakerDataAvailable:
            o[0] = m_p->toSend.empty() ? 0 : 1;
            return {0, 1};
        case kMakerSetTimeout: {
            DWORD ms = 0;
            // Copied bytewise from the untyped input, which must hold at least a DWORD.
            std::memcpy(&ms, in, sizeof ms);
            m_p->timeouts.push_back(ms);
            return {0, 0};
        }
        case kMakerConfigDescriptor: {
            if (m_p->configError)
                return {m_p->configError, 0};
            size_t n = std::min(m_p->configuration.size(), outSize);
            std::memcpy(out, m_p->configuration.data(), n);
            return {0, n};
        }
        case kMakerDeviceDescriptor: {
            size_t n = std::min(m_p->deviceDescriptor.size(), outSize);
            std::memcpy(out, m_p->deviceDescriptor.data(), n);
            return {0, n};
        }
        case kMakerAbort:
            // Shares its counter with cancel(), so a test counts cancellations the same way for
            // both kinds.
            ++m_p->cancels;
            return {0, 0};
        default:
            return {0, 0};
        }
    }

    void cancel() override {
        std::lock_guard<std::mutex> g(m_p->lock);
        ++m_p->cancels;
    }

    void drain(uint32_t) override {
        std::lock_guard<std::mutex> g(m_p->lock);
        ++m_p->drains;
        // Appending keeps the held bytes in the order they were written. The time-out argument is
        // ignored, as the drain finishes at once.
        m_p->received += m_p->inDriver;
        m_p->inDriver.clear();
    }

private:
    std::shared_ptr<FakePrinter> m_p;
};

} // namespace

void FakePrinter::closeGate() {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_gateClosed = true;
    // Forgets writes that reached an earlier closed gate, so the next waitAtGate waits for a new
    // one.
    m_gateReached = false;
}

void FakePrinter::openGate() {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_gateClosed = false;
    m_gateChanged.notify_all();
}

// Returns at once if a write has already reached the gate since it was closed, so the test cannot
// miss it. If no write comes, it waits without limit.
void FakePrinter::waitAtGate() {
    std::unique_lock<std::mutex> g(m_gateLock);
    m_gateChanged.wait(g, [this] { return m_gateReached; });
}

void FakePrinter::passGate() {
    std::unique_lock<std::mutex> g(m_gateLock);
    if (!m_gateClosed)
        return;
    m_gateReached = true;
    // Test and writers wait on the same condition variable, so everyone is woken and rechecks its
    // own condition.
    m_gateChanged.notify_all();
    m_gateChanged.wait(g, [this] { return !m_gateClosed; });
}

uint32_t FakePrinter::statusReads() {
    std::lock_guard<std::mutex> g(lock);
    return static_cast<uint32_t>(std::count_if(controls.begin(), controls.end(), [](uint32_t c) {
        return c == kClassGetLptStatus || c == kMakerPortStatus;
    }));
}

// Remembers the device system it replaces and puts it back on destruction, so nested instances
// must be destroyed in reverse order.
FakeSystem::FakeSystem() : m_previous(installDeviceSystemForTesting(this)) {}
FakeSystem::~FakeSystem() {
    installDeviceSystemForTesting(m_previous);
}

std::shared_ptr<FakePrinter> FakeSystem::addClassPrinter(const std::string& port,
                                                         const std::string& descriptors) {
    auto p = std::make_shared<FakePrinter>();
    std::lock_guard<std::mutex> g(m_lock);
    std::string path = "/fake/usb/" + port;
    std::string key = "/fake/devices/" + port;
    m_class.push_back({port, path, key});
    m_byName[path] = p;
    // Without descriptors no entry is made, so a later lookup gives nullopt rather than an empty
    // string.
    if (!descriptors.empty())
        m_descriptors[key] = descriptors;
    return p;
}

std::shared_ptr<FakePrinter> FakeSystem::addMakerPrinter(const std::string& port) {
    auto p = std::make_shared<FakePrinter>();
    std::lock_guard<std::mutex> g(m_lock);
    std::string control = "\\\\.\\" + port;
    m_byName[control] = p;
    // Both maps point to the same printer, so the control device and the pipes share one script
    // and one set of logs.
    m_byPrefix[control + "\\PIPE"] = p;
    return p;
}

std::vector<ClassDevice> FakeSystem::classDevices() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_class;
}

std::unique_ptr<Channel> FakeSystem::open(const std::string& name, Access, uint32_t* error) {
    std::lock_guard<std::mutex> g(m_lock);
    // Logged before the lookup, so failed opens appear in the list as well.
    opened.push_back(name);
    std::shared_ptr<FakePrinter> p;
    if (auto it = m_byName.find(name); it != m_byName.end())
        p = it->second;
    for (auto& [prefix, printer] : m_byPrefix)
        if (!p && name.rfind(prefix, 0) == 0) {
            p = printer;
        }
    if (!p) {
        *error = 2;
        return nullptr;
    }
    // Taken while m_lock is held; code that needs both locks must keep this order to avoid a
    // deadlock.
    std::lock_guard<std::mutex> pg(p->lock);
    if (!p->present) {
        *error = 2;
        return nullptr;
    }
    ++p->opens;
    return std::make_unique<FakeChannel>(p);
}

std::optional<std::string> FakeSystem::descriptors(const std::string& driverKey) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_descriptors.find(driverKey);
    if (it == m_descriptors.end())
        return std::nullopt;
    return it->second;
}

} // namespace usbport::testing
