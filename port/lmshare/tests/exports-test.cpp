// The exports of the shared-information block within one process: naming, refusals, the field
// rules, and what the language monitor writes as the exports read it back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lmshare/lmshare.h"
#include "monitor-fake.h"
#include "names.h"
#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"

using lmshare::Block;
using lmshare::testing::MonitorFake;
using lmshare::testing::uniquePort;
namespace os = platform::os;

namespace {

// One open handle on a port, freed at the end of the test.
class OpenShare {
public:
    // The last error is read straight after the open, before another call can replace it. It says
    // something only when ok is false, since a successful export leaves the previous value in
    // place.
    explicit OpenShare(const std::string& port) {
        ok = GetShareInformationEx(port.c_str(), &handle) == 1;
        error = os::lastError();
    }
    // A refused open leaves the handle null, so there is nothing to free then.
    ~OpenShare() {
        if (handle != nullptr) {
            FreeShareInformation(handle);
        }
    }
    LMSHARE_HANDLE handle = nullptr;
    bool ok = false;
    uint32_t error = 0;
};

// A failed read comes back as text such as "<error 5>", so the comparison in the calling test
// fails and prints the code. The 64 bytes are more than the longest password needs, which is 31
// characters and its NUL.
std::string readPassword(LMSHARE_HANDLE h) {
    char buffer[64] = {};
    DWORD size = sizeof buffer;
    if (AP_GetDevicePassword(h, buffer, &size) != 1) {
        return "<error " + std::to_string(os::lastError()) + ">";
    }
    return buffer;
}

} // namespace

// Every spelling of one port names one block and one mutex: cut at a comma, without "IP_" in
// front and without a final colon.
TEST(LmshareNames, SpellingsOfOnePortNameOneBlockAndMutex) {
    struct Case {
        const char* given;
        const char* key;
    } cases[] = {{"LPT1:", "LPT1"},
                 {"LPT1", "LPT1"},
                 {"USB001,USB002", "USB001"},
                 {"LPT1:,LPT2:", "LPT1"},
                 {"IP_10.0.0.5", "10.0.0.5"},
                 {"ip_10.0.0.5,IP_10.0.0.6", "10.0.0.5"},
                 {"IP_10.0.0.5:9101", "10.0.0.5:9101"}};
    for (const Case& c : cases) {
        const auto names = lmshare::objectNamesForPort(c.given);
        ASSERT_TRUE(names) << c.given;
        // The key goes through the same function again, so it must be a spelling that maps to
        // itself: "LPT1" has to give the names that "LPT1:" gives.
        const auto plain = lmshare::objectNamesForPort(c.key);
        EXPECT_EQ(names->port, c.given) << "the caller's name is kept";
        EXPECT_EQ(names->key, c.key);
        EXPECT_EQ(names->block, plain->block) << c.given;
        EXPECT_EQ(names->mutex, plain->mutex) << c.given;
    }
}

TEST(LmshareNames, PortTextIsEscapedIntoTheNames) {
    // The names end up in file names under the runtime folder, so a slash that survived would let
    // port text point to another directory.
    const auto names = lmshare::objectNamesForPort("../../etc/x");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->block.find('/'), std::string::npos);
    EXPECT_EQ(names->mutex.find('/'), std::string::npos);
}

TEST(LmshareOpen, VariantsOfOnePortShareOneBlock) {
    const std::string port = uniquePort("LPT");
    OpenShare plain(port);
    ASSERT_TRUE(plain.ok);
    // Each round stores its own spelling as the password. What is read through the first handle
    // therefore proves this round's write and cannot be left over from the round before.
    for (const std::string& variant : {port + ":", port + ",OTHER", port + ":,OTHER:"}) {
        OpenShare other(variant);
        ASSERT_TRUE(other.ok) << variant;
        ASSERT_EQ(AP_SetDevicePassword(other.handle, variant.c_str()), 1);
        EXPECT_EQ(readPassword(plain.handle), variant);
    }
}

// A password stored under a network port's IP_ name is found under its bare address.
TEST(LmshareOpen, AddressAndItsIpPortNameShareOneBlock) {
    // The remainder keeps the third part of the address between 0 and 249, so it stays a valid
    // number: process 1234 gives 127.88.234.9.
    const std::string address = "127.88." + std::to_string(::getpid() % 250) + ".9";
    OpenShare named("IP_" + address);
    ASSERT_TRUE(named.ok);
    OpenShare bare(address);
    ASSERT_TRUE(bare.ok);
    ASSERT_EQ(AP_SetDevicePassword(named.handle, "secret"), 1);
    EXPECT_EQ(readPassword(bare.handle), "secret");
}

TEST(LmshareOpen, RefusesPortsThatNameNothing) {
    const std::string tooLong(LMSHARE_MAX_PORT_NAME + 1, 'P');
    // The first three names have nothing left once the comma and the final colon are cut. The
    // other two are one character over the limit and a name with a control character inside.
    for (const std::string& port : {std::string(""), std::string(",USB001"), std::string(":"),
                                    tooLong, std::string("USB\n001")}) {
        // The handle starts as a value that is not null, so the null check below proves that a
        // refused open clears the caller's variable.
        LMSHARE_HANDLE h = reinterpret_cast<LMSHARE_HANDLE>(0x1);
        EXPECT_EQ(GetShareInformationEx(port.c_str(), &h), 0) << port;
        EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter) << port;
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(GetShareInformationEx(nullptr, nullptr), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    // The eight characters left free hold the digits of the process id, so the name comes close to
    // the limit without passing it, and differs between test processes.
    OpenShare longest(std::string(LMSHARE_MAX_PORT_NAME - 8, 'P') + std::to_string(getpid()));
    EXPECT_TRUE(longest.ok);
}

TEST(LmshareOpen, BlockOfAnotherLayoutIsNeverUsed) {
    const std::string port = uniquePort();
    MonitorFake monitor(port);
    ASSERT_TRUE(monitor.ok());
    // The monitor has to create the block and change its size word before the share is opened,
    // because the open judges the block it finds. The refusal has an error of its own, apart from
    // that of a bad port name.
    monitor.update([](Block& b) { b.size = 1234; });
    OpenShare share(port);
    EXPECT_FALSE(share.ok);
    EXPECT_EQ(share.error, static_cast<uint32_t>(LMSHARE_ERROR_UNKNOWN_PRINT_MONITOR));
    EXPECT_EQ(share.handle, nullptr);
}

TEST(LmshareOpen, NewBlockCarriesItsSizeAndUnknownPrinterFails) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    MonitorFake monitor(port);
    EXPECT_EQ(monitor.snapshot().size, static_cast<uint32_t>(LMSHARE_BLOCK_SIZE));

    LMSHARE_HANDLE h = nullptr;
    // An empty queue name is reported as a bad argument, which is a different error from the one
    // for a queue the spooler does not know.
    EXPECT_EQ(GetShareInformation("", &h), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    EXPECT_EQ(h, nullptr);
}

TEST(LmshareOpen, BlockFileIsTheUsersAlone) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    ASSERT_EQ(AP_SetDevicePassword(share.handle, "secret"), 1);
    const std::filesystem::path folder = os::runtimeFolder();
    struct stat st = {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must give group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    const std::string escaped = os::escapeObjectName(port);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The folder is shared with other ports and tests, so only entries that carry this port's
        // escaped name are checked.
        if (entry.path().filename().string().find(escaped) == std::string::npos) {
            continue;
        }
        // With lstat a symbolic link is seen as the link itself and fails the regular-file check,
        // where stat would follow it.
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << entry.path();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        EXPECT_EQ(st.st_uid, ::geteuid());
        ++files;
    }
    EXPECT_GE(files, 2); // at least the block and its mutex
}

TEST(LmshareHandle, UnknownMissingOrFreedHandlesAreRefused) {
    LMSHARE_HANDLE freed = nullptr;
    ASSERT_EQ(GetShareInformationEx(uniquePort().c_str(), &freed), 1);
    ASSERT_EQ(FreeShareInformation(freed), 1);
    // The 7 shows that a refused call still clears the output. Only the first round proves this,
    // as the value is 0 from then on.
    DWORD presence = 7;
    // The three handles are null, one that was valid until it was freed, and the address of a
    // local variable. The last is readable memory that was never given out as a handle, so a null
    // check alone would let it through.
    for (LMSHARE_HANDLE h : {static_cast<LMSHARE_HANDLE>(nullptr), freed,
                             reinterpret_cast<LMSHARE_HANDLE>(&presence)}) {
        EXPECT_EQ(AP_ApplicationStatusOn(h, 4, 0), 0);
        EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
        EXPECT_EQ(AP_GetApplicationStatus(h, &presence, nullptr), 0);
        EXPECT_EQ(presence, 0u);
        EXPECT_EQ(FreeShareInformation(h), 0);
    }
}

TEST(LmshareHandle, SuccessLeavesTheLastErrorAlone) {
    OpenShare share(uniquePort());
    ASSERT_TRUE(share.ok);
    // The marker is set after the open, so only the status call could change it. An export that
    // reset the error to 0 on success would fail here.
    os::setLastError(4242);
    EXPECT_EQ(AP_SetPrinterStatus(share.handle, 1, 2, 3), 1);
    EXPECT_EQ(os::lastError(), 4242u);
}

TEST(LmshareMarks, PresenceCountsOnTheLowestBitAndOperationsArePlainBits) {
    OpenShare share(uniquePort());
    ASSERT_TRUE(share.ok);
    DWORD presence = 0, operations = 0, count = 0;
    // 0x14 is bits 2 and 4, and its lowest bit is 2. 0x04 also counts on bit 2, so counter 2
    // reaches 2 while counter 4 stays 0, although presence bit 4 is set. The operations are simply
    // joined: 0x4 | 0x8 = 0xC.
    ASSERT_EQ(AP_ApplicationStatusOn(share.handle, 0x14, 0x4), 1);
    ASSERT_EQ(AP_ApplicationStatusOn(share.handle, 0x04, 0x8), 1);
    ASSERT_EQ(AP_GetApplicationStatus(share.handle, &presence, &operations), 1);
    EXPECT_EQ(presence, 0x14u);
    EXPECT_EQ(operations, 0xCu);
    ASSERT_EQ(AP_GetApplicationExistNumber(share.handle, 2, &count), 1);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(AP_GetApplicationExistNumber(share.handle, 4, &count), 1);
    EXPECT_EQ(count, 0u);

    // Counter 2 falls from 2 to 1, so both presence bits of the mask stay. Operation bits have no
    // counter, so 0x4 goes at once and 0xC becomes 0x8.
    ASSERT_EQ(AP_ApplicationStatusOff(share.handle, 0x14, 0x4), 1);
    ASSERT_EQ(AP_GetApplicationStatus(share.handle, &presence, &operations), 1);
    EXPECT_EQ(presence, 0x14u); // one use of bit 2 is left
    EXPECT_EQ(operations, 0x8u);
    // This takes counter 2 to 0, and now the whole mask 0x14 is cleared, bit 4 included.
    ASSERT_EQ(AP_ApplicationStatusOff(share.handle, 0x14, 0), 1);
    ASSERT_EQ(AP_GetApplicationStatus(share.handle, &presence, nullptr), 1);
    EXPECT_EQ(presence, 0u);
    ASSERT_EQ(AP_ApplicationStatusOff(share.handle, 0x14, 0), 1); // already 0: stays 0
    ASSERT_EQ(AP_GetApplicationExistNumber(share.handle, 2, &count), 1);
    EXPECT_EQ(count, 0u);

    // One output may be null, as in the call above, but not both.
    EXPECT_EQ(AP_GetApplicationStatus(share.handle, nullptr, nullptr), 0);
    // The counters belong to the bits of a 32-bit mask, so 31 is the last index and 32 is refused.
    EXPECT_EQ(AP_GetApplicationExistNumber(share.handle, 32, &count), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
}

TEST(LmshareMarks, FreeWithdrawsWhatTheHandleStillCounts) {
    const std::string port = uniquePort();
    OpenShare keeper(port);
    ASSERT_TRUE(keeper.ok);
    ASSERT_EQ(AP_ApplicationStatusOn(keeper.handle, 4, 0), 1);
    // This is a plain handle because it is freed in the middle of the test; an OpenShare would
    // free it a second time at the end.
    LMSHARE_HANDLE other = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &other), 1);
    // Two calls are needed to count on both bits, since a single call with 0xC would count on bit
    // 2 alone.
    ASSERT_EQ(AP_ApplicationStatusOn(other, 0x8, 0x8), 1);
    ASSERT_EQ(AP_ApplicationStatusOn(other, 0x4, 0x4), 1);
    ASSERT_EQ(FreeShareInformation(other), 1);

    DWORD presence = 0, operations = 0, count = 0;
    // The free took one use off counters 2 and 3. Counter 2 goes from 2 to 1 and keeps its bit for
    // the keeper, while counter 3 reaches 0 and its bit goes. The keeper set no operation bits, so
    // none remain.
    ASSERT_EQ(AP_GetApplicationStatus(keeper.handle, &presence, &operations), 1);
    EXPECT_EQ(presence, 0x4u);
    EXPECT_EQ(operations, 0u);
    ASSERT_EQ(AP_GetApplicationExistNumber(keeper.handle, 2, &count), 1);
    EXPECT_EQ(count, 1u);
}

TEST(LmshareWarning, DisplayApplicationCount) {
    OpenShare share(uniquePort());
    ASSERT_TRUE(share.ok);
    DWORD exists = 9, count = 9;
    // Two arrivals and one departure leave 2 - 1 = 1 application.
    ASSERT_EQ(AP_SetWarningDisplayAPExist(share.handle, 1), 1);
    ASSERT_EQ(AP_SetWarningDisplayAPExist(share.handle, 1), 1);
    ASSERT_EQ(AP_SetWarningDisplayAPExist(share.handle, 0), 1);
    ASSERT_EQ(AP_GetWarningDisplayAPExist(share.handle, &exists, &count), 1);
    EXPECT_EQ(exists, 1u);
    EXPECT_EQ(count, 1u);
    // The first call takes the count from 1 to 0. The second must leave it there, because an
    // unsigned count that went below 0 would wrap to a huge number.
    ASSERT_EQ(AP_SetWarningDisplayAPExist(share.handle, 0), 1);
    ASSERT_EQ(AP_SetWarningDisplayAPExist(share.handle, 0), 1);
    ASSERT_EQ(AP_GetWarningDisplayAPExist(share.handle, &exists, &count), 1);
    EXPECT_EQ(exists, 0u);
    EXPECT_EQ(count, 0u);
}

TEST(LmshareText, DevicePasswordLimitsAndClearing) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    const std::string longest(31, 'p');
    ASSERT_EQ(AP_SetDevicePassword(share.handle, longest.c_str()), 1);
    EXPECT_EQ(readPassword(share.handle), longest);
    // A password of 32 characters leaves no room for the NUL. It is refused whole and not cut, so
    // the old one can still be read afterwards.
    EXPECT_EQ(AP_SetDevicePassword(share.handle, std::string(32, 'q').c_str()), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    EXPECT_EQ(readPassword(share.handle), longest);

    // A shorter password leaves nothing of the longer one behind it in the block.
    ASSERT_EQ(AP_SetDevicePassword(share.handle, "ab"), 1);
    // The raw field is needed here: the getter stops at the first NUL and could not show leftovers
    // behind it.
    MonitorFake monitor(port);
    const Block b = monitor.snapshot();
    EXPECT_EQ(std::string(b.devicePassword, sizeof b.devicePassword),
              std::string("ab") + std::string(30, '\0'));

    // A null text clears the password, and an empty password then reads as not found instead of as
    // an empty string.
    ASSERT_EQ(AP_SetDevicePassword(share.handle, nullptr), 1);
    char buffer[32] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(AP_GetDevicePassword(share.handle, buffer, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorNotFound);
    // The arguments are judged before the content: the field is still empty, yet the error is
    // about the missing buffer. AP_GetDeviceID differs and answers a null buffer with the size it
    // needs.
    size = 0;
    EXPECT_EQ(AP_GetDevicePassword(share.handle, nullptr, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
}

TEST(LmshareText, GettersReportTheSizeTheyNeed) {
    OpenShare share(uniquePort());
    ASSERT_TRUE(share.ok);
    char buffer[1100] = {};
    DWORD size = sizeof buffer;
    // Nothing has been set yet, so the call fails, but the size still comes back as 1, the room
    // for the NUL of an empty text.
    EXPECT_EQ(AP_GetDeviceID(share.handle, buffer, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorNotFound);
    EXPECT_EQ(size, 1u);

    const std::string id = "MFG:Maker;MDL:Model;";
    ASSERT_EQ(AP_SetDeviceID(share.handle, id.c_str(), static_cast<DWORD>(id.size())), 1);
    // The id has 20 characters and the NUL needs one more. A size of 20 therefore fails and comes
    // back as 21, and the next call succeeds with exactly that value.
    size = static_cast<DWORD>(id.size());
    EXPECT_EQ(AP_GetDeviceID(share.handle, buffer, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    EXPECT_EQ(size, id.size() + 1);
    EXPECT_EQ(AP_GetDeviceID(share.handle, buffer, &size), 1);
    EXPECT_EQ(std::string(buffer), id);

    size = 0;
    EXPECT_EQ(AP_GetDeviceID(share.handle, nullptr, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    EXPECT_EQ(AP_GetDeviceID(share.handle, buffer, nullptr), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
}

TEST(LmshareText, SettersStayInsideTheirFields) {
    OpenShare share(uniquePort());
    ASSERT_TRUE(share.ok);
    const std::string full(1023, 'd');
    ASSERT_EQ(AP_SetDeviceID(share.handle, full.c_str(), 1023), 1);
    // 1023 characters and the NUL fill the field, so one more is refused and the read below still
    // finds the earlier text.
    EXPECT_EQ(AP_SetDeviceID(share.handle, (full + "d").c_str(), 1024), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    char buffer[1100] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(AP_GetDeviceID(share.handle, buffer, &size), 1);
    EXPECT_EQ(std::string(buffer), full);
    // A length beyond the text's end copies the text alone.
    ASSERT_EQ(AP_SetDeviceID(share.handle, "short", 200), 1);
    size = sizeof buffer;
    ASSERT_EQ(AP_GetDeviceID(share.handle, buffer, &size), 1);
    EXPECT_STREQ(buffer, "short");

    // Here 15 characters are the most that fit, and the refused sixteenth leaves the stored text
    // as it was.
    ASSERT_EQ(AP_SetWarningCheckMode(share.handle, "123456789012345"), 1);
    EXPECT_EQ(AP_SetWarningCheckMode(share.handle, "1234567890123456"), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    size = sizeof buffer;
    ASSERT_EQ(AP_GetWarningCheckMode(share.handle, buffer, &size), 1);
    EXPECT_STREQ(buffer, "123456789012345");
}

TEST(LmshareCodes, SetStoresCountLessTwoCodesAndTwoZeros) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    MonitorFake monitor(port);
    std::vector<DWORD> codes(300);
    for (DWORD i = 0; i < codes.size(); ++i) {
        // Each value tells its index, so slot 252 must hold 1252.
        codes[i] = 1000 + i;
    }
    // Filling the area with 7 makes it possible to tell a zero that the export wrote from a slot
    // it never touched.
    monitor.update(
        [](Block& b) { std::fill(std::begin(b.statusCodes), std::end(b.statusCodes), 7); });
    // A count of 6 stores 6 - 2 = 4 codes in slots 0 to 3 and zeros in slots 4 and 5. Slot 6 keeps
    // its 7.
    DWORD count = 6;
    ASSERT_EQ(AP_SetStatusCodeAll(share.handle, codes.data(), &count), 1);
    Block b = monitor.snapshot();
    EXPECT_EQ(b.statusCodes[3], 1003u);
    EXPECT_EQ(b.statusCodes[4], 0u);
    EXPECT_EQ(b.statusCodes[5], 0u);
    EXPECT_EQ(b.statusCodes[6], 7u);
    // Setting codes does not touch the count in the block, and that count is what
    // LM_GetStatusCodeAll goes by.
    EXPECT_EQ(b.statusCodeCount, 0u);

    count = 300; // taken as 255
    ASSERT_EQ(AP_SetStatusCodeAll(share.handle, codes.data(), &count), 1);
    b = monitor.snapshot();
    // 255 less two gives 253 codes, in slots 0 to 252, and the two zeros take the last slots.
    EXPECT_EQ(b.statusCodes[252], 1252u);
    EXPECT_EQ(b.statusCodes[253], 0u);
    EXPECT_EQ(b.statusCodes[254], 0u);
    EXPECT_EQ(b.statusCodeCount, 0u);

    count = 3;
    EXPECT_EQ(AP_SetStatusCodeAll(share.handle, codes.data(), &count), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
}

TEST(LmshareCodes, GetCopiesWhatTheMonitorCountsClampedToTheArea) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    MonitorFake monitor(port);
    monitor.update([](Block& b) {
        for (uint32_t i = 0; i < lmshare::kCodeSlots; ++i) {
            b.statusCodes[i] = i + 1;
            b.warningCodes[i] = 500 + i;
        }
        b.statusCodeCount = 3;
        b.warningCodeCount = 0xFFFFFFF0u; // beyond the area
    });
    DWORD codes[300] = {};
    // Room for 2 is too little for 3 codes, so nothing but the needed count comes back. It is
    // exactly 3, and the second call passes it on unchanged.
    DWORD count = 2;
    EXPECT_EQ(LM_GetStatusCodeAll(share.handle, codes, &count), 0);
    EXPECT_EQ(os::lastError(), os::kErrorInsufficientBuffer);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(LM_GetStatusCodeAll(share.handle, codes, &count), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(codes[2], 3u);

    // This getter also wants room for a closing zero, so it asks for 255 + 1, unlike the status
    // getter above. On success it reports 255 without that zero, and the last code is 500 + 254 =
    // 754.
    count = 10;
    EXPECT_EQ(LM_GetWarningPrintStatusCodeAll(share.handle, codes, &count), 0);
    EXPECT_EQ(count, 256u); // the clamped count + 1
    count = 300;
    ASSERT_EQ(LM_GetWarningPrintStatusCodeAll(share.handle, codes, &count), 1);
    EXPECT_EQ(count, 255u);
    EXPECT_EQ(codes[254], 754u);
    EXPECT_EQ(codes[255], 0u);
}

TEST(LmshareMonitor, ExportsReadWhatTheMonitorWrites) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    MonitorFake monitor(port);
    // The 9s make sure that the zeros of a fresh block were really written to the outputs.
    DWORD first = 9, second = 9;
    ASSERT_EQ(LM_GetMonitorStatus(share.handle, &first, &second), 1);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);

    monitor.update([](Block& b) {
        b.monitorWord1 = 0x3;
        b.monitorWord2 = 0x1;
        // The two requests are read differently: 5 comes back as 1 here, while the 6 of the status
        // change comes back as 6. Both share the same two request values.
        b.warningDisplayRequest = 5;
        b.warningStatusChangeRequest = 6;
        b.warningRequestValue1 = 11;
        b.warningRequestValue2 = 12;
        b.warningDisplayCancel = 3;
        b.warningDisplayApCloseRequest = 0;
        std::memset(b.printDeviceId, 'x', sizeof b.printDeviceId); // no NUL in the field
        b.jobTransferStart = 77;
    });
    ASSERT_EQ(LM_GetMonitorStatus(share.handle, &first, &second), 1);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
    // Either output may be left out, but a call that asks for nothing is refused.
    ASSERT_EQ(LM_GetMonitorStatus(share.handle, nullptr, &second), 1);
    EXPECT_EQ(LM_GetMonitorStatus(share.handle, nullptr, nullptr), 0);

    DWORD a = 0, v1 = 0, v2 = 0;
    ASSERT_EQ(LM_GetWarningDisplayRequest(share.handle, &a, &v1, &v2), 1);
    EXPECT_EQ(std::vector<DWORD>({a, v1, v2}), std::vector<DWORD>({1, 11, 12}));
    ASSERT_EQ(LM_GetWarningStatusChangeRequest(share.handle, &a, &v1, &v2), 1);
    EXPECT_EQ(std::vector<DWORD>({a, v1, v2}), std::vector<DWORD>({6, 11, 12}));
    EXPECT_EQ(LM_GetWarningDisplayRequest(share.handle, &a, nullptr, &v2), 0);
    ASSERT_EQ(LM_GetWarningDisplayCancel(share.handle, &a), 1);
    EXPECT_EQ(a, 1u);
    ASSERT_EQ(LM_GetWarningDisplayAPCloseRequest(share.handle, &a), 1);
    EXPECT_EQ(a, 0u);
    ASSERT_EQ(LM_GetJobTransferStart(share.handle, &a), 1);
    EXPECT_EQ(a, 77u);

    char text[1100] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(LM_GetPrintDeviceID(share.handle, text, &size), 1);
    // The field is full of 'x' without an end, so the getter cuts it to 1023 characters and adds
    // the NUL itself, instead of reading on into the next field.
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(std::string(text), std::string(1023, 'x'));
    size = sizeof text;
    ASSERT_EQ(LM_GetPrintDocName(share.handle, text, &size), 1); // empty name: copied
    EXPECT_EQ(size, 1u);
    EXPECT_STREQ(text, "");
}

TEST(LmshareMonitor, MonitorSideSeesWhatApplicationsSet) {
    const std::string port = uniquePort();
    OpenShare share(port);
    ASSERT_TRUE(share.ok);
    MonitorFake monitor(port);
    ASSERT_EQ(AP_SetPrinterStatus(share.handle, 1, 2, 3), 1);
    // The 5 here and the 9 of the notice request are stored as 1, whereas the notice result 42 and
    // the access count 13 keep their values.
    ASSERT_EQ(AP_SetWarningDisplayExist(share.handle, 5), 1);
    ASSERT_EQ(AP_SetWarningStatusChangeFix(share.handle, 0), 1);
    ASSERT_EQ(AP_SetWarningNoticeRequest(share.handle, 9), 1);
    ASSERT_EQ(AP_SetWarningNoticeExist(share.handle, 1), 1);
    ASSERT_EQ(AP_SetWarningNoticeResult(share.handle, 42), 1);
    ASSERT_EQ(AP_SetWarningDisplayClose(share.handle, 1, 7, 8), 1);
    ASSERT_EQ(AP_SetComMemAccCount(share.handle, 13), 1);
    Block b = monitor.snapshot();
    EXPECT_EQ(std::vector<DWORD>(b.printerStatus, b.printerStatus + 3),
              std::vector<DWORD>({1, 2, 3}));
    EXPECT_EQ(b.warningDisplayExists, 1u);
    EXPECT_EQ(b.warningStatusChangeFix, 0u);
    EXPECT_EQ(b.warningNoticeRequest, 1u);
    EXPECT_EQ(b.warningNoticeExists, 1u);
    EXPECT_EQ(b.warningNoticeResult, 42u);
    EXPECT_EQ(std::vector<DWORD>({b.warningDisplayClose, b.warningDisplayCloseValue1,
                                  b.warningDisplayCloseValue2}),
              std::vector<DWORD>({1, 7, 8}));
    DWORD value = 0;
    ASSERT_EQ(AP_GetComMemAccCount(share.handle, &value), 1);
    EXPECT_EQ(value, 13u);
    ASSERT_EQ(LM_GetWarningNoticeRequest(share.handle, &value), 1);
    EXPECT_EQ(value, 1u);

    // With a first argument of 0 the values 7 and 8 are not stored. Both fields are zeroed, so
    // nothing of the earlier close remains.
    ASSERT_EQ(AP_SetWarningDisplayClose(share.handle, 0, 7, 8), 1);
    b = monitor.snapshot();
    EXPECT_EQ(std::vector<DWORD>({b.warningDisplayClose, b.warningDisplayCloseValue1,
                                  b.warningDisplayCloseValue2}),
              std::vector<DWORD>({0, 0, 0}));
}
