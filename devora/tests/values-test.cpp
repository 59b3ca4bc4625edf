// Password, colour, density, density download and status calls against the scripted port.
#include <cstring>

#include "devora/devora.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

// Runs Devora's value calls against a scripted port and checks their results, their output buffers
// and the exact bytes sent. A test sets port.onWrite or queues reads, makes the call, then looks
// at the recorded port calls (8 for writes, 9 for reads) and at the sleeps the fixture's clock
// kept. Several tests run more than one scenario; port.reset() between them starts the counts
// over, so a script that is still needed is installed again after it.
const std::string kPasswordLine = "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\"";

// Plays a device that holds a password and takes a new one only after a set number of
// certifications.
class DevoraValues : public DevoraTest {
protected:
    // A device whose password is `password`: a certification carrying it is answered 01 01.
    void servePassword() {
        port.onWrite = [this](FakePort& p, const std::string& job) {
            size_t at = job.find(kPasswordLine);
            if (at == std::string::npos) {
                return;
            }
            // The payload starts behind the CR LF of the command line: a kind byte, a second byte
            // not looked at here, then a length byte and the text.
            size_t payload = job.find("\r\n", at) + 2;
            std::lock_guard<std::mutex> guard(mutex);
            // A change carries two length-prefixed texts. For "secret" to "n3w" the old length 6
            // is at offset 2, the old text at 3, the new length at 9 and the new text at 10. A
            // change gets no reply; a wrong old password leaves pending as it was.
            if (job[payload] == '\x02') {
                // Without the unsigned cast a length above 127 could turn negative and become a
                // huge size.
                size_t oldLength = static_cast<unsigned char>(job[payload + 2]);
                std::string old = job.substr(payload + 3, oldLength);
                size_t newLength = static_cast<unsigned char>(job[payload + 3 + oldLength]);
                if (old == password) {
                    pending = job.substr(payload + 4 + oldLength, newLength);
                }
                return;
            }
            // The countdown runs only while a change is pending. From 3, two certifications leave
            // 2 and 1; the third reaches 0 and swaps the password before the comparison below, so
            // it is already checked against the new one.
            if (!pending.empty() && --changeDelay == 0) {
                password = pending;
            }
            size_t length = static_cast<unsigned char>(job[payload + 2]);
            bool ok = job.substr(payload + 3, length) == password;
            p.queueRead(kPasswordLine + "\r\n" + std::string(1, '\x01') +
                        std::string(1, ok ? '\x01' : '\x00') + "\r\n\f");
        };
    }

    std::mutex mutex;
    std::string password = "secret";
    // Empty means that no change is waiting.
    std::string pending;
    int changeDelay = 1;
};

} // namespace

TEST_F(DevoraValues, CertifiesThePassword) {
    servePassword();
    EXPECT_EQ(Devora_PasswordCertification("IP_127.0.0.1", "secret", 2000, 0, 0), 1);
    changeDelay = 1 << 30;
    EXPECT_EQ(Devora_PasswordCertification("IP_127.0.0.1", "wrong", 2000, 0, 0), 0);
    // The command goes out as cmdmaker built it: its payload is not touched.
    std::string written = port.callsOf(8).front().data;
    // Size 9 is three leading bytes plus the six of "secret". The explicit length 3 keeps the zero
    // byte, which would otherwise end the literal.
    EXPECT_EQ(written, kUel + kPasswordLine + " SIZE=9\r\n" + std::string("\x01\x00\x06", 3) +
                           "secret" + kUel);

    // An answer of one byte does not certify.
    port.reset();
    port.onWrite = [](FakePort& p, const std::string&) { p.queueRead(kPasswordLine + "\r\n\x01"); };
    EXPECT_EQ(Devora_PasswordCertification("IP_127.0.0.1", "secret", 2000, 0, 0), 0);

    // Without cmdmaker nothing is sent.
    port.reset();
    // The link now points to a file that does not exist, so the library cannot be loaded.
    folder->link("libcmdmaker.so", folder->path() / "missing.so");
    EXPECT_EQ(Devora_PasswordCertification("IP_127.0.0.1", "secret", 2000, 0, 0), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraValues, ChangesThePasswordAndCertifiesTheNewOne) {
    servePassword();
    changeDelay = 3; // the device takes the new password at the third certification
    ASSERT_EQ(Devora_SetPassword("IP_127.0.0.1", "secret", "n3w", 2000, 0, 0), 1);
    EXPECT_EQ(clock.countOf(1000), 3u);
    auto writes = port.callsOf(8);
    // One change job and three certifications make four writes, with one second of sleep for each
    // certification.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].data.substr(writes[0].data.find("\r\n") + 2, 1), "\x02");
    EXPECT_TRUE(port.callsOf(9).size() >= 3u);

    // A wrong current password: five certifications, a second apart, then failure.
    port.reset();
    servePassword();
    clock.clear();
    // The first half left the password at "n3w" and the same text pending. Unless pending is
    // cleared, the next certification would apply it again.
    password = "secret";
    pending.clear();
    changeDelay = 1;
    EXPECT_EQ(Devora_SetPassword("IP_127.0.0.1", "bad", "other", 2000, 0, 0), 0);
    EXPECT_EQ(clock.countOf(1000), 5u);
    // The change job plus five certifications.
    EXPECT_EQ(port.callsOf(8).size(), 6u);
}

TEST_F(DevoraValues, ReadsTheAdministratorPassword) {
    respondPerLine([](const std::string& line) {
        return line == "@PJL DINQUIRE QORADMINISTRATORPASSWORD" ? std::string("pa55\r\n\f")
                                                                : std::string();
    });
    char buffer[64];
    ASSERT_EQ(Devora_GetPassword("IP_127.0.0.1", buffer, sizeof buffer, 2000, 0, 0), 1);
    EXPECT_STREQ(buffer, "pa55");
    // "pa55" needs five bytes with its terminator; the call fails and leaves zeros, not a cut
    // password.
    char tiny[4];
    EXPECT_EQ(Devora_GetPassword("IP_127.0.0.1", tiny, sizeof tiny, 2000, 0, 0), 0);
    EXPECT_EQ(std::string(tiny, 4), std::string(4, '\0'));
    EXPECT_EQ(Devora_GetPassword("IP_127.0.0.1", nullptr, 10, 2000, 0, 0), 0);
}

TEST_F(DevoraValues, ReadsAndSetsTheColourValues) {
    respondPerLine([](const std::string& line) -> std::string {
        if (line == "@PJL DINQUIRE QORSCANTOPRINTHUE") {
            return "-3\r\n\f";
        }
        if (line == "@PJL DINQUIRE QORSCANTOPRINTSATURATION") {
            return "12\r\n\f";
        }
        return {};
    });
    COLOR_ADJUST_VALUE value;
    ASSERT_EQ(Devora_GetColorAdjustValue("IP_127.0.0.1", nullptr, &value, 2000, 0, 0), 1);
    // Hue changes sign on the way: -3 from the device reads as "3", and "3" is sent as -3 below.
    // Saturation passes unchanged.
    EXPECT_STREQ(value.Hue, "3");
    EXPECT_STREQ(value.Saturation, "12");
    EXPECT_EQ(port.callsOf(8).size(), 1u); // one job with both inquiries
    EXPECT_EQ(Devora_GetColorAdjustValue("IP_127.0.0.1", nullptr, nullptr, 2000, 0, 0), 0);

    port.reset();
    DEVORA_VALUE_TEXT hue = {}, saturation = {};
    put(hue.Text, "3");
    put(saturation.Text, "7");
    ASSERT_EQ(Devora_SetColorAdjustValue("IP_127.0.0.1", hue, saturation, 2000, 0, 0), 1);
    EXPECT_EQ(port.allWritten(), kUel +
                                     "@PJL DEFAULT QORSCANTOPRINTHUE=-3\r\n"
                                     "@PJL DEFAULT QORSCANTOPRINTSATURATION=7\r\n" +
                                     kUel);
    EXPECT_TRUE(port.callsOf(9).empty());

    port.reset();
    // The CR LF would end the command and start a second one, so the value is refused before the
    // port is opened.
    put(saturation.Text, "7\r\n@PJL X");
    EXPECT_EQ(Devora_SetColorAdjustValue("IP_127.0.0.1", hue, saturation, 2000, 0, 0), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraValues, ReadsAndSetsTheDensityValues) {
    std::string values;
    for (int i = 1; i <= 28; ++i) {
        // Builds " 10, 20, ... 280,"; the setter must reproduce the leading space and the last
        // comma too.
        values += " " + std::to_string(i * 10) + ",";
    }
    respondPerLine([&](const std::string& line) {
        return line == "@PJL INQUIRE QORXFERADJUSTRESULT" ? values + "\r\n\f" : std::string();
    });
    SCANNER_DENSITY_PARAMS params;
    ASSERT_EQ(Devora_GetScannerDensityAdjustParams("IP_127.0.0.1", nullptr, &params, 2000, 0, 0),
              1);
    EXPECT_STREQ(params.Value[0][0], "10");
    // Rows hold seven values: row 3, column 6 is index 3 * 7 + 6 = 27, the 28th value, 280.
    EXPECT_STREQ(params.Value[3][6], "280");

    port.reset();
    ASSERT_EQ(Devora_SetScannerDensityAdjustParams("IP_127.0.0.1", params, 2000, 0, 0), 1);
    EXPECT_EQ(port.allWritten(),
              kUel + "@PJL DEFAULT QORXFERADJUSTRESULT=" + values + "\r\n" + kUel);
    // One empty value is enough to refuse the whole set.
    put(params.Value[0][0], "");
    EXPECT_EQ(Devora_SetScannerDensityAdjustParams("IP_127.0.0.1", params, 2000, 0, 0), 0);
}

TEST_F(DevoraValues, DownloadsADensityTableWaitingForItsAnswer) {
    // Table bytes that hold an exit sequence and a command line are data, not commands.
    const std::string data = std::string("\x00\x10<CR><LF>\xff\x01", 12) + kUel + "@PJL ECHO X\r\n";
    const std::string size = " SIZE=" + std::to_string(data.size());
    const std::string header =
        "@PJL QORRESOURCEWRITE LOCATION=\"ScanToPrint Color Adjustment Data Download\"";
    int writes = 0;
    port.onWrite = [&](FakePort&, const std::string&) { ++writes; };
    // The device needs three read attempts before it answers.
    port.queueRead("");
    port.queueRead("");
    port.queueRead(header + size + " DISPLAY=\"Adjusting Copy Density\"\r\nEND\r\n\f");
    char answer[300];
    ASSERT_EQ(Devora_SetScannerDensityAdjustData("IP_127.0.0.1", data.data(),
                                                 static_cast<int32_t>(data.size()), answer,
                                                 sizeof answer, 4000, 0, 0),
              1);
    // The echoed command line is cut off; only the text after it reaches the caller.
    EXPECT_STREQ(answer, "END\r\n\f");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(port.allWritten(), kUel + header + size + " DISPLAY=\"Adjusting Copy Density\"\r\n" +
                                     data + kUel + kUel);
    // Three read attempts have two pauses between them.
    EXPECT_EQ(clock.countOf(10000), 2u);

    // A silent device: six attempts, ten seconds apart, the data written once.
    port.reset();
    clock.clear();
    EXPECT_EQ(Devora_SetScannerDensityAdjustData("IP_127.0.0.1", data.data(),
                                                 static_cast<int32_t>(data.size()), answer,
                                                 sizeof answer, 4000, 0, 0),
              0);
    EXPECT_EQ(port.callsOf(8).size(), 1u);
    EXPECT_EQ(port.callsOf(9).size(), 6u);
    EXPECT_EQ(clock.countOf(10000), 5u);
    // The failed call empties the buffer, which still held the first call's answer.
    EXPECT_STREQ(answer, "");
}

TEST_F(DevoraValues, ReadsTheReadyBit) {
    // 0xD8 and 0xC8 differ only in bit 0x10, which decides ready. The last case has that bit set,
    // but its result 1460 fails the call and ready keeps its -1.
    struct Case {
        BYTE status;
        DWORD result;
        BOOL ok;
        int32_t ready;
    } cases[] = {{0xD8, 0, 1, 1}, {0xC8, 0, 1, 0}, {0x10, 1460, 0, -1}};
    for (const Case& c : cases) {
        port.reset();
        port.status = c.status;
        port.statusResult = c.result;
        int32_t ready = -1;
        EXPECT_EQ(Devora_GetDeviceStatus("USB001", &ready, 5000, 1, 0), c.ok);
        EXPECT_EQ(ready, c.ready);
        // The port is closed again after a failed query as well.
        EXPECT_FALSE(port.open());
    }
    EXPECT_EQ(Devora_GetDeviceStatus("USB001", nullptr, 0, 0, 0), 0);
}
