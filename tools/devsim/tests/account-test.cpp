// PIN job accounts and the administrator password, spoken to over a raw socket.
#include "pjl-client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace devsimtest;

constexpr const char* kInquire = "@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=";

// The reader's first steps and one batch of inquiries, as the suite sends them.
TEST(devsim_pin, InquiryBatchAnswersEveryAccount) {
    Devsim device;
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange(
                  {"@PJL DINQUIRE QORJOBACCOUNTSYSTEM", "@PJL DINQUIRE QORJOBACCOUNTNUMMAXUSER"}),
              reply("@PJL DINQUIRE QORJOBACCOUNTSYSTEM", "OFF\r\n") +
                  reply("@PJL DINQUIRE QORJOBACCOUNTNUMMAXUSER", "100\r\n"));
    EXPECT_EQ(
        client.exchange({"@PJL INFO QORJOBACCOUNTID"}),
        reply("@PJL INFO QORJOBACCOUNTID",
              "QORJOBACCOUNTID [4 ENUMERATED]\r\n\t0\r\n\t1234\r\n\t5678\r\n\t1879048192\r\n"));

    const std::string batch =
        client.exchange({std::string(kInquire) + "1234", std::string(kInquire) + "5678",
                         std::string(kInquire) + "0"});
    EXPECT_EQ(batch,
              reply(std::string(kInquire) + "1234",
                    "PRINT=ON\r\nCOLOR=OFF\r\nSCANTOEMAIL=ON\r\nSCANTOSERVER=OFF\r\nFAX=ON\r\n"
                    "SCANTOUSBMEMORY=OFF\r\n") +
                  reply(std::string(kInquire) + "5678",
                        "PRINT=ON\r\nCOLOR=ON\r\nSCANTOEMAIL=OFF\r\nSCANTOSERVER=OFF\r\nFAX=OFF\r\n"
                        "SCANTOUSBMEMORY=OFF\r\n") +
                  reply(std::string(kInquire) + "0",
                        "PRINT=ON\r\nCOLOR=ON\r\nSCANTOEMAIL=ON\r\nSCANTOSERVER=ON\r\nFAX=ON\r\n"
                        "SCANTOUSBMEMORY=ON\r\n"));
}

// A device that reports a subset of the permissions answers them in its own order.
TEST(devsim_pin, SubsetOfPermissionsInDeviceOrder) {
    Devsim device({.stateJson = R"({"pin": {"permissions": ["FAX", "PRINT"],
                                            "accounts": [{"id": "42", "PRINT": "OFF", "FAX": "ON"}]}})"});
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(client.exchange({std::string(kInquire) + "42"}),
              reply(std::string(kInquire) + "42", "FAX=ON\r\nPRINT=OFF\r\n"));
}

// Deletions, registrations and permission changes, with the device's answer to each.
TEST(devsim_pin, WritePassesChangeTheAccounts) {
    Devsim device({.stateJson = R"({"pin": {"maxUsers": 3,
                                            "accounts": [{"id": "1"}, {"id": "2"}]}})"});
    PjlClient client(device.address(), device.port());
    const std::string answer = client.exchange({
        "@PJL QORJOBACCOUNTID DELETE=2",
        "@PJL QORJOBACCOUNTID DELETE=77",
        "@PJL QORJOBACCOUNTID REGISTRATION=300",
        "@PJL QORJOBACCOUNTID REGISTRATION=1",
        "@PJL QORJOBACCOUNTID REGISTRATION=12a",
        "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=300 ATTRIBUTE=\"PRINT=OFF FAX=ON "
        "SCANTOUSBMEMORY=OFF\"",
        "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=1 ATTRIBUTE=\"PRINT=MAYBE\"",
        "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=9 ATTRIBUTE=\"PRINT=ON\"",
    });
    EXPECT_EQ(answer,
              reply("@PJL QORJOBACCOUNTID DELETE=2", "PASSED\r\n") +
                  reply("@PJL QORJOBACCOUNTID DELETE=77", "FAILED\r\n") +
                  reply("@PJL QORJOBACCOUNTID REGISTRATION=300", "PASSED\r\n") +
                  reply("@PJL QORJOBACCOUNTID REGISTRATION=1", "FAILED\r\n") +
                  reply("@PJL QORJOBACCOUNTID REGISTRATION=12a", "FAILED\r\n") +
                  reply("@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=300 ATTRIBUTE=\"PRINT=OFF FAX=ON "
                        "SCANTOUSBMEMORY=OFF\"",
                        "PASSED\r\n") +
                  reply("@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=1 ATTRIBUTE=\"PRINT=MAYBE\"",
                        "FAILED\r\n") +
                  reply("@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=9 ATTRIBUTE=\"PRINT=ON\"",
                        "FAILED\r\n"));

    const Json accounts = device.state()["pin"]["accounts"];
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0]["id"], "1");
    EXPECT_EQ(accounts[1]["id"], "300");
    EXPECT_EQ(accounts[1]["PRINT"], "OFF");
    EXPECT_EQ(accounts[1]["COLOR"], "ON");
    EXPECT_EQ(accounts[1]["SCANTOUSBMEMORY"], "OFF");

    // A full table refuses a registration, with the failure word the state names.
    device.setState(
        R"({"pin": {"maxUsers": 1, "failureAnswer": "FALSE", "accounts": [{"id": "1"}]}})");
    EXPECT_EQ(client.exchange({"@PJL QORJOBACCOUNTID REGISTRATION=5"}),
              reply("@PJL QORJOBACCOUNTID REGISTRATION=5", "FALSE\r\n"));
}

// A password request as the suite builds it: the command line, then the request bytes.
std::string passwordJob(const std::string& request) {
    return std::string(devsimtest::kExit) +
           "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=" +
           std::to_string(request.size()) + "\r\n" + request + std::string(devsimtest::kExit);
}

// The password in a request's mode: unchanged, or as pairs (m, m XOR c) with masks chosen so
// that ESC and "@" appear in the bytes.
std::string inMode(const std::string& password, int mode) {
    if (mode == 0)
        return password;
    std::string out;
    for (size_t i = 0; i < password.size(); ++i) {
        const char mask = i % 2 == 0 ? '\x1b' : '@';
        out += mask;
        out += static_cast<char>(password[i] ^ mask);
    }
    return out;
}

std::string certification(const std::string& password, int mode) {
    const std::string bytes = inMode(password, mode);
    return std::string{'\x01', static_cast<char>(mode), static_cast<char>(bytes.size())} + bytes;
}

std::string setting(const std::string& current, const std::string& next, int mode) {
    const std::string a = inMode(current, mode);
    const std::string b = inMode(next, mode);
    return std::string{'\x02', static_cast<char>(mode), static_cast<char>(a.size())} + a +
           static_cast<char>(b.size()) + b;
}

const std::string kPasswordEcho = "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\"";

std::string certify(PjlClient& client, const std::string& request) {
    client.send(passwordJob(request));
    return client.readReplies(1);
}

class devsim_password : public testing::TestWithParam<int> {};

// Certification and setting in both modes; the answer's second byte tells the result.
TEST_P(devsim_password, CertifyAndChange) {
    const int mode = GetParam();
    Devsim device; // the sample device's password is "access"
    PjlClient client(device.address(), device.port());

    EXPECT_EQ(certify(client, certification("access", mode)),
              reply(kPasswordEcho, std::string("\x01\x01\r\n")));
    EXPECT_EQ(certify(client, certification("acces", mode)),
              reply(kPasswordEcho, std::string("\x01\x00\r\n", 4)));

    EXPECT_EQ(certify(client, setting("wrong", "n3w@\x1bpass", mode)),
              reply(kPasswordEcho, std::string("\x02\x00\r\n", 4)));
    EXPECT_EQ(certify(client, setting("access", "n3w@\x1bpass", mode)),
              reply(kPasswordEcho, std::string("\x02\x01\r\n")));
    EXPECT_EQ(certify(client, certification("n3w@\x1bpass", mode)),
              reply(kPasswordEcho, std::string("\x01\x01\r\n")));
    EXPECT_EQ(device.state()["device"]["password"], "n3w@\x1bpass");
}

INSTANTIATE_TEST_SUITE_P(devsim_modes, devsim_password, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Copy") : std::string("Scramble");
                         });

// A broken request is refused, the log never shows a password in clear, and the password
// inquiry answers the password while the log shows it masked.
TEST(devsim_password_log, MaskedInTheLog) {
    Devsim device({.stateJson = R"({"device": {"password": "Sesame42"}})"});
    PjlClient client(device.address(), device.port());
    EXPECT_EQ(certify(client, std::string("\x01\x01\x05"
                                          "abcde")),
              reply(kPasswordEcho, std::string("\x01\x00\r\n", 4)));
    EXPECT_EQ(certify(client, certification("Sesame42", 0)),
              reply(kPasswordEcho, std::string("\x01\x01\r\n")));
    EXPECT_EQ(client.exchange({"@PJL DINQUIRE QORADMINISTRATORPASSWORD"}),
              reply("@PJL DINQUIRE QORADMINISTRATORPASSWORD", "Sesame42\r\n"));
    client.exchange({"@PJL QORRESOURCEREAD LOCATION=\"server_profile\""});

    const std::string log = device.log();
    EXPECT_NE(log.find("password request"), std::string::npos);
    EXPECT_NE(log.find("QORADMINISTRATORPASSWORD\\r\\n********"), std::string::npos);
    EXPECT_EQ(log.find("Sesame42"), std::string::npos);
    EXPECT_EQ(log.find("ftp-secret"), std::string::npos); // a profile password of the sample
}

} // namespace
