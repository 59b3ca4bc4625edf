// A USB kind library for end-to-end tests: usbport itself over its scripted device layer.
// At load it installs the layer with one printer-class printer per entry of the environment
// variable VERIRID_FAKE_USB_DEVICES ("USB001=<device ID>", entries separated by '|').
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "fake-usb.h"

namespace {

struct FakeDevices {
    usbport::testing::FakeSystem system;

    FakeDevices() {
        const char* list = std::getenv("VERIRID_FAKE_USB_DEVICES");
        std::stringstream entries(list ? list : "");
        std::string entry;
        while (std::getline(entries, entry, '|')) {
            const std::size_t eq = entry.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string id = entry.substr(eq + 1);
            auto printer = system.addClassPrinter(entry.substr(0, eq));
            // The identifier as the device sends it: a big-endian length that counts itself.
            const std::size_t length = id.size() + 2;
            printer->deviceId = std::string(1, static_cast<char>(length >> 8)) +
                                std::string(1, static_cast<char>(length & 0xFF)) + id;
        }
    }
};

FakeDevices g_devices;

} // namespace
