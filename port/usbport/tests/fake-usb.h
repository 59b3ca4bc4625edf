// A scripted USB device layer: printers whose writes, reads, status bytes, device IDs and
// descriptors a test sets, reached by the names the back ends open.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device-io.h"
#include "platform/os/wintypes.h"

namespace usbport::testing {

// One scripted answer to a write or read: error 0 moves up to `bytes`, kErrorIoPending moves
// nothing yet (a stall), any other error fails the call.
struct Step {
    uint32_t error = 0;
    size_t bytes = 0;
};

struct FakePrinter {
    std::mutex lock;
    bool present = true;       // false: every open fails (unplugged)
    std::string received;      // what the host wrote and reached the printer
    bool holdInDriver = false; // writes stay in the driver until a drain
    std::string inDriver;      // written, not yet at the printer
    size_t dropped = 0;        // bytes a close found still in the driver
    int drains = 0;
    std::vector<size_t> writeSizes; // the length of every write call that moved bytes
    std::deque<Step> writeSteps;    // empty: take everything
    bool stallForever = false;      // once the steps are used up, take nothing
    std::string toSend;             // what the printer answers
    std::deque<Step> readSteps;     // empty: hand out what waits
    std::deque<uint8_t> statuses;   // next status bytes; then `status`
    uint8_t status = 0x18;
    uint32_t statusError = 0;
    std::string deviceId;              // raw reply: length word and text
    size_t deviceIdArrived = SIZE_MAX; // bytes of it that arrive (clamped to the request)
    std::string configuration;         // the maker's configuration descriptor reply
    std::string deviceDescriptor;      // the maker's device descriptor reply
    uint32_t configError = 0;
    std::vector<uint32_t> controls; // every control request, in order
    std::vector<DWORD> timeouts;    // every request time-out the maker's driver was given
    int opens = 0;
    int cancels = 0;
    uint32_t statusReads();

    // A closed gate holds every write until it opens again.
    void closeGate();
    void openGate();
    void waitAtGate(); // until a write waits at the closed gate
    void passGate();   // called by a write

private:
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    bool m_gateClosed = false;
    bool m_gateReached = false;
};

class FakeSystem final : public DeviceSystem {
public:
    FakeSystem();
    ~FakeSystem() override;

    // A printer-class printer at port (e.g. "USB001") with the given raw descriptors.
    std::shared_ptr<FakePrinter> addClassPrinter(const std::string& port,
                                                 const std::string& descriptors = {});
    // A maker's-driver printer whose control device is "\\.\<port>" and whose pipes are every
    // name below it ("\\.\<port>\PIPE00", ...).
    std::shared_ptr<FakePrinter> addMakerPrinter(const std::string& port);

    std::vector<ClassDevice> classDevices() override;
    std::unique_ptr<Channel> open(const std::string& name, Access access, uint32_t* error) override;
    std::optional<std::string> descriptors(const std::string& driverKey) override;

    std::vector<std::string> opened; // every name opened, in order

private:
    DeviceSystem* m_previous = nullptr;
    std::mutex m_lock;
    std::vector<ClassDevice> m_class;
    std::map<std::string, std::shared_ptr<FakePrinter>> m_byName;   // exact names
    std::map<std::string, std::shared_ptr<FakePrinter>> m_byPrefix; // maker pipes
    std::map<std::string, std::string> m_descriptors;
};

} // namespace usbport::testing
