// The printer, driver and port look-up of Tools on a private CUPS scheduler: exact matches
// before looser ones, and a driver's capability files with their IP look-up plug-in.
#include <gtest/gtest.h>

#include <string>

#include "porttest/temp-suite.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"
#include "tools/printer-lookup.h"
#include "tools/semaphore.h"

namespace {

// The rows fix how close cases are told apart. USB is found inside a text and in lower case, but
// LPTUSB counts as LPT. An address needs exactly three dots: "1..2.3" and "1.2.3." pass with an
// empty part, while "10.0.0" has too few dots and "1.2.3.4.5" too many. A last part of 255 or 1000
// is refused, and so is the IP_ prefix.
TEST(PrinterLookupKind, OfTexts) {
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"USB001", PORT_KIND_USB},      {"myusbport", PORT_KIND_USB},
        {"LPT1:", PORT_KIND_LPT},       {"LPTUSB", PORT_KIND_LPT},
        {"10.1.2.3", PORT_KIND_IP},     {"10.1.2.255", PORT_KIND_OTHER},
        {"1.2.3.4.5", PORT_KIND_OTHER}, {"1.2.3.1000", PORT_KIND_OTHER},
        {"1..2.3", PORT_KIND_IP},       {"1.2.3.", PORT_KIND_IP},
        {"10.0.0", PORT_KIND_OTHER},    {"Office", PORT_KIND_OTHER},
        {"", PORT_KIND_OTHER},          {"IP_10.1.2.3", PORT_KIND_OTHER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPortKind(c.text), c.kind) << c.text;
    EXPECT_EQ(GetPortKind(nullptr), PORT_KIND_OTHER);
}

class PrinterLookup : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        // Listed in name order: "Big" comes before "Small", whose port is a prefix of Big's.
        cups.addRawQueue("Big", "usb:/dev/usb/lp999");
        // The port number is one above the device node's: lp99 is looked up as USB100 and lp999 as
        // USB1000.
        cups.addRawQueue("Small", "usb:/dev/usb/lp99");
        cups.addRawQueue("Office", "socket://" + address);
        cups.addRawQueue("Remote", "lpd://" + remote + "/queue");
        cups.useForThisProcess();
    }
    void TearDown() override { SemaphoreControlEnd(); }

    // Joins both results as "printer|port", so one comparison checks the pair; the buffers are
    // read only after a successful call.
    std::string lookup(const std::string& text, const char* code = "CODE",
                       const char* pattern = "") {
        char printer[256], port[256];
        if (!GetLogicalPrinterAndPortName(text.c_str(), pattern, code, printer, sizeof printer,
                                          port, sizeof port))
            return "<none>";
        return std::string(printer) + "|" + port;
    }

    porttest::TempSuite suite;
    testsupport::Cupsd cups;
    // Office and Remote get an address each, so a look-up of one cannot be answered by the other's
    // queue.
    std::string address = testsupport::uniqueLoopbackAddress();
    std::string remote = testsupport::uniqueLoopbackAddress();
};

TEST_F(PrinterLookup, ExactPortBeforeAContainingOne) {
    // USB1000 also contains USB100 and its queue is listed first, so taking the first containing
    // port would give Big here.
    EXPECT_EQ(lookup("USB100"), "Small|USB100");
    EXPECT_EQ(lookup("USB1000"), "Big|USB1000");
    EXPECT_EQ(lookup("USB10"), "Big|USB1000") << "no exact port: the first containing one";
    EXPECT_EQ(lookup("IP_" + address), "Office|IP_" + address);
    EXPECT_EQ(lookup("LPT9:"), "<none>");
    // The port is the same in all three calls, so only the pattern and the code decide the result.
    EXPECT_TRUE(DeviceDriverIsExist("USB100", "", "CODE"));
    EXPECT_FALSE(DeviceDriverIsExist("USB100", "", ""));
    EXPECT_FALSE(DeviceDriverIsExist("USB100", nullptr, "CODE"));
}

TEST_F(PrinterLookup, AddressFindsTheQueueOfThatPort) {
    EXPECT_EQ(lookup(address), "Office|IP_" + address);
    // Remote's port text does contain this address, yet that alone is no match.
    EXPECT_EQ(lookup(remote), "<none>") << "no capability file names a plug-in yet";
}

TEST_F(PrinterLookup, AddressThroughTheDriversPlugIn) {
    // The [Capability] entry leads to the [RAW] section, where one matching support code is
    // enough: CODE fits the second although the first is OTHER.
    suite.writeFile("drivers.cap", "[Capability]\nLocal Raw Printer=RAW\n"
                                   "[RAW]\nBrisoltSupportCode=OTHER\nBRSSupportCode=CODE\n"
                                   "GetIPDll=DAZIREDO.DLL\n");
    EXPECT_EQ(lookup(remote), "Remote|lpd://" + remote + "/queue");
    EXPECT_EQ(lookup(remote, "NOPE"), "<none>") << "neither support code matches";
    EXPECT_EQ(lookup(remote, "CODE", "*.none"), "<none>") << "no file matches the pattern";
    EXPECT_EQ(lookup(remote, "CODE", "../*.cap"), "<none>");
}

TEST_F(PrinterLookup, NamesThatDoNotFitAreRefused) {
    // "Small" needs six bytes with its terminator; the port buffer is large enough, so the printer
    // name alone causes the refusal.
    char printer[4], port[256];
    EXPECT_FALSE(GetLogicalPrinterAndPortName("USB100", "", "CODE", printer, sizeof printer, port,
                                              sizeof port));
    // The buffer starts uninitialised, so the refusing call itself must have emptied it, leaving
    // no cut-off name.
    EXPECT_STREQ(printer, "");
    EXPECT_FALSE(GetLogicalPrinterAndPortName("USB100", "", "CODE", nullptr, 0, port, sizeof port));
}

} // namespace
