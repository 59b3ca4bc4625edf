// The legacy dispatcher against the scripted kind libraries: the open's checks and kind choice,
// the kinds' operations and answers, memory codes, the device-identifier loop, and the handle's
// life.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dvlink/dvlink.h"
#include "dvlink/kind-libraries.h"
#include "fake-kinds.h"
#include "legacy-suite.h"
#include "platform/os/clock.h"
#include "portsupport/global-memory.h"

namespace {

using namespace legacytest;
namespace gmem = portsupport::gmem;

class DvlinkFakes : public FakeKindsTest {
protected:
    // The expectations below hold for the series 100 values of kSeries: reverse mode 3, fallback
    // mode 2, EPP mode 5 and early modes 6 and 5.
    DvlinkFakes() : FakeKindsTest("dvlink102.DLL") {}
};

TEST_F(DvlinkFakes, OpenArgumentsAreChecked) {
    // A recognizable value that no open returns, so the check further down can show that refused
    // opens leave the caller's slot untouched.
    HANDLE handle = reinterpret_cast<HANDLE>(0x1234);
    // With neither a printer nor a port there is nothing to look up in the spooler, so this is a
    // bad argument and not a missing port name.
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, nullptr, &handle), DVLINK_BAD_ARGUMENT);
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, "Nowhere", nullptr, &handle), DVLINK_NO_PORT_NAME)
        << "a printer the spooler does not know has no port";
    // A null result slot is refused before the dispatcher's lock is taken.
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", nullptr), DVLINK_BAD_ARGUMENT);
    // A mode that names no kind is refused, and nothing is stored.
    EXPECT_EQ(dvlink.open(50, nullptr, "LPT1:", &handle), DVLINK_BAD_ARGUMENT);
    EXPECT_EQ(handle, reinterpret_cast<HANDLE>(0x1234));
    // For the open code the mode travels in the handle's place, here 1. The null slot array is
    // what gets refused.
    EXPECT_EQ(dvlink.call(DVLINK_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{1}), nullptr),
              DVLINK_BAD_ARGUMENT);
}

// One open and its expected outcome. The fields up to blockSize are the input. A row with a
// nonzero result has entry 0, because a refused open must not reach any fake library.
struct KindCase {
    const char* name;
    DWORD mode;
    const char* printer;
    const char* port;
    DWORD transferMode; // 0: no TransferMode value
    DWORD blockSize;    // 0: no parameter block
    LONG result;
    int entry; // the fake entry that was opened (0: none)
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

class DvlinkKindChoice : public DvlinkFakes, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DvlinkKindChoice, ModeAndClassChooseTheKind) {
    const KindCase& c = GetParam();
    // A row with a TransferMode must also name a printer, since the value is stored under that
    // printer's name.
    if (c.transferMode)
        LegacySuite::setDriverValue(c.printer, "TransferMode", c.transferMode);
    // The largest block serves for the sizes 12, 36, 40 and 44 alike. The open reads the leading
    // size word first and picks the layout from it, so changing that word is enough to stand for
    // each kind of block.
    DEVIO_MFP_PARAMS block{};
    block.size = c.blockSize;
    block.languageId = "VERIRID|Test|1";
    HANDLE handle = nullptr;
    EXPECT_EQ(dvlink.open(c.mode, c.printer, c.port, &handle, c.blockSize ? &block : nullptr),
              c.result);
    if (c.entry == FAKE_KIND_MFP) {
        // Both MFP block sizes, 44 and 12, carry the caller's language identifier to the library.
        // Without a block the default identifier is used.
        EXPECT_EQ(fake.mfpLanguageId(), c.blockSize ? "VERIRID|Test|1" : "VERIRID|Jorvath|5");
    }
    // Walks all the fake entries, so a row fails when the right library opens but a second one is
    // opened as well. The parallel entry is counted by its connect code, the others by the common
    // open code. The loop needs the FAKE_KIND constants to be consecutive.
    for (int entry = FAKE_KIND_STANDARD; entry <= FAKE_KIND_SNMP; ++entry) {
        const DWORD open = entry == FAKE_KIND_LPT ? LEGACY_LPT_CONNECT : LEGACY_KIND_OPEN;
        EXPECT_EQ(fake.calls(entry, open), entry == c.entry ? 1u : 0u) << "entry " << entry;
    }
    // The open stores the handle as its last step, so a refused open leaves the null from above.
    EXPECT_EQ(handle != nullptr, c.result == 0);
    if (handle) {
        EXPECT_EQ(dvlink.close(handle), 0);
    }
}

// The same bad block gives two answers: size 40 is not 36, so the automatic open tries it as an
// MFP block and returns DVLINK_NO_PORT_NAME, while the explicit parallel mode returns
// DVLINK_BAD_ARGUMENT. In UsbMfpKit, TransferMode 9 turns a USB port into the USB MFP-kit kind,
// which is refused just as when it is asked for by mode. ExplicitStandard shows that the standard
// mode ignores the port class.
INSTANTIATE_TEST_SUITE_P(
    Table, DvlinkKindChoice,
    ::testing::Values(
        KindCase{"ParallelPort", DVLINK_MODE_AUTO, nullptr, "LPT1:", 0, 0, 0, FAKE_KIND_LPT},
        KindCase{"ParallelMfpKit", DVLINK_MODE_AUTO, "Office", "LPT1:", 8, 0, 0, FAKE_KIND_MFP},
        KindCase{"ParallelBlock36", DVLINK_MODE_AUTO, nullptr, "LPT2:", 0, 36, 0, FAKE_KIND_LPT},
        KindCase{"ParallelBlock44", DVLINK_MODE_AUTO, nullptr, "LPT2:", 0, 44, 0, FAKE_KIND_MFP},
        KindCase{"ParallelBlock12", DVLINK_MODE_AUTO, nullptr, "LPT2:", 0, 12, 0, FAKE_KIND_MFP},
        KindCase{"ParallelBlock40", DVLINK_MODE_AUTO, nullptr, "LPT1:", 0, 40, DVLINK_NO_PORT_NAME,
                 0},
        KindCase{"ExplicitParallelBlock40", DVLINK_MODE_PARALLEL, nullptr, "LPT1:", 0, 40,
                 DVLINK_BAD_ARGUMENT, 0},
        KindCase{"Usb", DVLINK_MODE_AUTO, nullptr, "USB001", 0, 0, 0, FAKE_KIND_USB},
        KindCase{"UsbMfpKit", DVLINK_MODE_AUTO, "Office", "USB001", 9, 0, DVLINK_BAD_ARGUMENT, 0},
        KindCase{"ExplicitUsbMfpKit", DVLINK_MODE_USB_MFP_KIT, nullptr, "USB001", 0, 0,
                 DVLINK_BAD_ARGUMENT, 0},
        KindCase{"ExplicitUsbOnParallel", DVLINK_MODE_USB, nullptr, "LPT1:", 0, 0,
                 DVLINK_BAD_ARGUMENT, 0},
        KindCase{"UsbToParallel", DVLINK_MODE_AUTO, nullptr, "LPTUSB3", 0, 0, 0, FAKE_KIND_ULT},
        KindCase{"Network", DVLINK_MODE_AUTO, nullptr, "192.168.1.20", 0, 0, 0, FAKE_KIND_SNMP},
        KindCase{"Other", DVLINK_MODE_AUTO, nullptr, "FILE:", 0, 0, 0, FAKE_KIND_STANDARD},
        KindCase{"ExplicitStandard", DVLINK_MODE_STANDARD, nullptr, "USB001", 0, 0, 0,
                 FAKE_KIND_STANDARD},
        KindCase{"ExplicitMfpKit", 8, nullptr, "LPT1:", 0, 0, 0, FAKE_KIND_MFP}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 8 is opened without a printer or a block, so what reaches the library comes from the kind's
// own defaults.
TEST_F(DvlinkFakes, MfpKitOpenTakesTheKindsDeviceCodeAndTheDefaultIdentifier) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(8, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.lastHandle(FAKE_KIND_MFP, LEGACY_KIND_OPEN), 1u);
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_MFP, LEGACY_KIND_OPEN, 3), 1u) << "transfer kind";
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_MFP, LEGACY_KIND_OPEN, 4), 0x10231u);
    EXPECT_EQ(fake.mfpLanguageId(), "VERIRID|Jorvath|5");
    DWORD written = 0;
    ASSERT_EQ(dvlink.write(handle, "@PJL\r\n", &written, 1000), 0);
    // The write hands the library a fixed block size in slot 3, whatever the length of the
    // caller's data.
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_MFP, LEGACY_KIND_WRITE, 3), UINT_PTR{LEGACY_MFP_BLOCK});
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_MFP, LEGACY_KIND_WRITE, 5), 0u) << "kinds 6 to 10: no flag";
    EXPECT_EQ(dvlink.close(handle), 0);
    EXPECT_EQ(fake.calls(FAKE_KIND_MFP, LEGACY_KIND_CLOSE), 1u);
}

TEST_F(DvlinkFakes, KindLibraryAnswersPassThroughAndFailedOpensLeaveNothing) {
    // A queued answer replaces the result of one call. The next open of the same kind, below,
    // succeeds again without a reset.
    fake.queue(FAKE_KIND_STANDARD, LEGACY_KIND_OPEN, 1801);
    HANDLE handle = nullptr;
    EXPECT_EQ(dvlink.open(DVLINK_MODE_STANDARD, nullptr, "FILE:", &handle), 1801);
    EXPECT_EQ(handle, nullptr);

    ASSERT_EQ(dvlink.open(DVLINK_MODE_STANDARD, nullptr, "FILE:", &handle), 0);
    fake.queue(FAKE_KIND_STANDARD, LEGACY_KIND_WRITE, 29);
    // Starts at a nonzero value so that the clearing can be seen even though the write fails.
    DWORD written = 7;
    EXPECT_EQ(dvlink.write(handle, "job", &written, 1000), 29);
    EXPECT_EQ(written, 0u) << "the count is cleared before the kind acts";
    DWORD caps = 0;
    UINT_PTR capsSlots[] = {slot(&caps)};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_GET_TRANSFER_CAPS, handle, capsSlots), 0);
    EXPECT_EQ(caps, 1u);
    EXPECT_EQ(dvlink.call(21, handle, nullptr), 0) << "codes without an operation do nothing";
    // The kind's close result is kept and returned after the library and the handle block have
    // been released, so the caller must not retry the close with this handle.
    fake.queue(FAKE_KIND_STANDARD, LEGACY_KIND_CLOSE, 5);
    EXPECT_EQ(dvlink.close(handle), 5);
    EXPECT_FALSE(gmem::isLive(handle)) << "a failed close still frees the handle";
    // closeHandle itself would answer 0 for a block it cannot lock, so this code shows that a dead
    // handle is refused before the close is reached.
    EXPECT_EQ(dvlink.close(handle), DVLINK_BAD_HANDLE);
    EXPECT_EQ(dvlink.status(handle, nullptr), DVLINK_BAD_HANDLE);
}

// A port named LPTUSB1 belongs to the USB-to-parallel class, whose library in this series is
// VQULT100. In the suite folder that is the file removed here.
TEST_F(DvlinkFakes, MissingKindLibraryFailsTheOpen) {
    legacy.suite().remove("libvqult100.so");
    HANDLE handle = nullptr;
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPTUSB1", &handle), DVLINK_LIBRARY_MISSING);
    EXPECT_EQ(handle, nullptr);
    // The library file the suite folder names is the only one tried.
    legacy.suite().link("libvqult100.so", "/nonexistent/libvqult100.so");
    // This time the entry exists but points to a missing file. The answer is the same as for no
    // entry at all.
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPTUSB1", &handle), DVLINK_LIBRARY_MISSING);
}

TEST_F(DvlinkFakes, ParallelWriteTakesTheDriversChunksAndMapsItsCodes) {
    // The scoped clock replaces the system clock for the whole test, so the time-outs below depend
    // on the durations scripted in the fake and not on the speed of the machine.
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.lastHandle(FAKE_KIND_LPT, LEGACY_LPT_READ_STATUS), 0x22u)
        << "the driver's handle from the connect";

    // The fake takes at most 4 bytes per call, so 10 bytes need three calls of 4, 4 and 2. The
    // write has to go on from where the last call stopped.
    fake.setWriteChunk(4);
    DWORD written = 0;
    EXPECT_EQ(dvlink.write(handle, "0123456789", &written, 1000), 0);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_WRITE_READ), 3u);
    EXPECT_EQ(fake.writtenBytes(), "0123456789");

    // The first call succeeds and the second reports a time-out, so a driver error in the middle
    // of a write must not be hidden by the progress made before it.
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_WRITE_READ, 0);
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_WRITE_READ, LEGACY_LPT_TIMEOUT);
    EXPECT_EQ(dvlink.write(handle, "0123456789", &written, 1000), DVLINK_DRIVER_TIMEOUT);
    // The named driver codes have their own dispatcher codes. The last row, -3, stands for a code
    // without a mapping, which becomes a bad argument.
    for (auto [code, result] : {std::pair{LEGACY_LPT_BUSY, DVLINK_DRIVER_BUSY},
                                std::pair{LEGACY_LPT_NOT_CONNECTED, DVLINK_NOT_CONNECTED},
                                std::pair{-3, DVLINK_BAD_ARGUMENT}}) {
        fake.queue(FAKE_KIND_LPT, LEGACY_LPT_WRITE_READ, code);
        EXPECT_EQ(dvlink.write(handle, "x", &written, 1000), result) << code;
    }

    // A device that takes the bytes too slowly: the time-out with bytes left is a failure, and
    // the count says how far the write got.
    fake.setWriteChunk(2);
    // Each call takes 2 bytes and 400 ms. Calls start at 0, 400 and 800 ms, and the third ends at
    // 1200, past the limit of 1000. Three calls of 2 bytes make the 6 expected below, so a call
    // begun in time still counts.
    fake.setCallMs(400);
    EXPECT_EQ(dvlink.write(handle, "0123456789", &written, 1000), DVLINK_DRIVER_TIMEOUT);
    EXPECT_EQ(written, 6u);

    // Calls must cost no time again, or the reads below would use up their time-out in the driver.
    fake.setCallMs(0);
    fake.setReadData("@PJL ECHO\r\n\f", 12);
    char buffer[64];
    DWORD got = 0;
    EXPECT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 1000), 0);
    EXPECT_EQ(std::string(buffer, got), "@PJL ECHO\r\n\f");
    // The scripted data was used up by the first read. An empty read is a success with a count of
    // 0, so callers have to look at the count and not just at the result.
    EXPECT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 1000), 0);
    EXPECT_EQ(got, 0u) << "nothing came within the time-out";
    EXPECT_EQ(dvlink.close(handle), 0);
    // Closing the parallel kind reaches the driver as a disconnect, which has to match the connect
    // made at the open.
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_DISCONNECT), 1u);
}

TEST_F(DvlinkFakes, ParallelConnectNegotiatesTheTransferMode) {
    HANDLE handle = nullptr;
    // A printer without driver data starts at TransferMode 3: the reverse channel opens and the
    // printer reports itself selected.
    fake.setStatus(0x10);
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), 0);
    // The index counts connect calls: 0 is the first attempt, and 1, used further down, is the
    // retry.
    EXPECT_EQ(fake.connectMode(0), 3u);
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_LPT, LEGACY_LPT_REVERSE, 0), 16u);
    // Once the reverse channel is open, no parameters are sent. They belong to the fallback path,
    // which the case with a refused reverse channel takes.
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_SET_PARAMS), 0u);
    EXPECT_EQ(dvlink.close(handle), 0);

    // A refused first connect is tried once more with mode 2.
    fake.reset();
    // The reset before this clears the recorded calls, so index 1 below is the second connect of
    // this open and not one left from the section above.
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_CONNECT, -1);
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.connectMode(1), 2u);
    EXPECT_EQ(dvlink.close(handle), 0);

    // A status read that fails after the reverse channel disconnects again.
    fake.reset();
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_READ_STATUS, -1);
    // The driver was already connected when the status read failed. The open returns no handle, so
    // nobody could disconnect later and the open has to do it itself.
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), DVLINK_CONNECT_REFUSED);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_DISCONNECT), 1u);

    // Parameters that cannot be sent after the fallback leave no driver connected either.
    fake.reset();
    // Two refusals are needed to get here: the first pushes the open into the fallback, the second
    // makes the sending of the parameters fail there.
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_REVERSE, -1);
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_SET_PARAMS, -1);
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), DVLINK_CONNECT_REFUSED);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_DISCONNECT), 1u);

    // Mode 5 switches to EPP with the flags taken off for the switch.
    fake.reset();
    DEVIO_PARALLEL_PARAMS block{DEVIO_PARAMS_PARALLEL, {}};
    // The low byte is mode 5 and 0x300 are flag bits. Compared as a whole, 0x305 would not equal
    // the EPP mode 5 and the switch would be missed.
    block.params.transferMode = 0x305;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle, &block), 0);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_EPP), 1u);
    EXPECT_EQ(dvlink.close(handle), 0);
}

// First checks how driver data becomes transfer parameters at the open, then how the transfer rate
// is worked out for each transfer, and last how long the memory block stays locked.
TEST_F(DvlinkFakes, ParallelTransferParametersComeFromTheDriverData) {
    LegacySuite::setDriverValue("Office", "ReceiveBufBlkSize", 8);
    LegacySuite::setDriverValue("Office", "TransferMode", 2);
    LegacySuite::setDriverValue("Office", "TransferModeFlag", 0x100);
    LegacySuite::setDriverValue("Office", "TARWBufferVXDMemUse", 0);
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, "Office", "LPT2:", &handle), 0);
    // Points at the parameters the dispatcher itself holds for the open handle, not at a copy. The
    // loop below sees transferRate change through it, so it must not be used after the close.
    auto* params = reinterpret_cast<DEVIO_TRANSFER_PARAMS*>(
        fake.lastSlot(FAKE_KIND_LPT, LEGACY_LPT_CONNECT, 2));
    ASSERT_NE(params, nullptr);
    // 8 units of 512 bytes. The mode below is 2 with the flag 0x100 added, and jobTimeOut has no
    // stored value and keeps its default.
    EXPECT_EQ(params->receiveBufBlkSize, 4096u);
    EXPECT_EQ(params->transferMode, 0x102u);
    EXPECT_EQ(params->jobTimeOut, 180000u);

    // The adjustment works as a percentage of the base rate: 50 of 1000 gives 500. For a base of
    // 100 it would give 50, but the expected rate is 200. An adjustment of 0 gives 0 and is not
    // raised to 200, and 1500 leaves the base of 1000 as it is.
    struct RateCase {
        DWORD adjust; // 0xFFFFFFFF: no value
        DWORD base;
        DWORD rate;
    };
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, 64);
    for (const RateCase& c : {RateCase{50, 1000, 500}, RateCase{50, 100, 200}, RateCase{0, 1000, 0},
                              RateCase{1500, 1000, 1000}}) {
        // Set while the handle is already open. The new rate shows up in the next transfer, so
        // this value is read for each transfer and not once at the open.
        LegacySuite::setDriverValue("Office", "TransfarSpeedAdjust", c.adjust);
        // The slots are the block, the offset, the length, the base rate and a last one left 0.
        // Offset 8 and length 16 end at 24, well inside the 64 bytes.
        UINT_PTR transfer[] = {slot(memory), 8, 16, c.base, 0};
        ASSERT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_DATA, handle, transfer), 0);
        EXPECT_EQ(params->transferRate, c.rate) << c.adjust << " " << c.base;
        EXPECT_EQ(gmem::globalFlags(memory) & gmem::kLockCountMask, 1u)
            << "the block stays locked for the transfer";
        DWORD state = 0, done = 0;
        fake.setTransfer(1, 16);
        UINT_PTR check[] = {slot(memory), slot(&state), 16, slot(&done)};
        // The check that finds the transfer finished releases the lock taken by the transfer call.
        // The two calls must be paired, or the block stays locked.
        ASSERT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_CHECK, handle, check), 0);
        EXPECT_EQ(gmem::globalFlags(memory) & gmem::kLockCountMask, 0u);
    }
    // 60 + 16 = 76 is beyond the 64 bytes. The lock count checked next must be 0 because no
    // transfer check will follow a refused transfer to release it.
    UINT_PTR outside[] = {slot(memory), 60, 16, 1000, 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_DATA, handle, outside), DVLINK_BAD_ARGUMENT)
        << "a transfer beyond the block's end";
    EXPECT_EQ(gmem::globalFlags(memory) & gmem::kLockCountMask, 0u);
    UINT_PTR transfer[] = {slot(memory), 0, 16, 1000, 0};
    ASSERT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_DATA, handle, transfer), 0);
    // The transfer ends with 12 of the 16 bytes that the check asks for, which is reported as an
    // error of its own and not as a success with a smaller count.
    fake.setTransfer(1, 12);
    DWORD state = 0, done = 0;
    UINT_PTR check[] = {slot(memory), slot(&state), 16, slot(&done)};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_CHECK, handle, check), DVLINK_TRANSFER_SHORT);
    gmem::globalFree(memory);
    EXPECT_EQ(dvlink.close(handle), 0);
}

// The same status byte means different things by mode and flags. For status 0x00 in mode 3, flags
// 0, 2 and 4 give three different states, and with flag 4 the changed byte is 0. Mode 6, one of
// the series' early modes, gives with no flags the state that mode 3 gives with flag 2.
TEST_F(DvlinkFakes, ParallelPortStateDecodesTheStatusByte) {
    struct Case {
        DWORD mode;
        BYTE status;
        DWORD flags;
        DWORD state;
        BYTE changed;
    };
    HANDLE handle = nullptr;
    for (const Case& c : {Case{3, 0x00, 0, 0x3010100, 1}, Case{3, 0x10, 0, 0x1000000, 1},
                          Case{3, 0x20, 0, 0x3000200, 1}, Case{3, 0x30, 0, 0x3000100, 1},
                          Case{3, 0x80, 2, 0x1000000, 1}, Case{3, 0x00, 2, 0x1000100, 1},
                          Case{6, 0x40, 1, 0x1000000, 0}, Case{6, 0x00, 0, 0x1000100, 1},
                          Case{3, 0x00, 4, 0x1000000, 0}}) {
        // Each case opens the port again because the transfer mode is taken from the block at the
        // open.
        DEVIO_PARALLEL_PARAMS block{DEVIO_PARAMS_PARALLEL, {}};
        block.params.transferMode = c.mode;
        ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle, &block), 0);
        // 9 is neither of the expected values 0 and 1, so a changed byte that was never written
        // fails the test.
        BYTE status = c.status, changed = 9;
        DWORD state = 0;
        // The flags travel by value in slot 2, while the other three slots are addresses.
        UINT_PTR s[] = {slot(&status), slot(&state), c.flags, slot(&changed)};
        EXPECT_EQ(dvlink.call(DVLINK_CODE_GET_PORT_STATE, handle, s), 0);
        // The cast makes the stream print the status as a number, since a BYTE would come out as a
        // character.
        EXPECT_EQ(state, c.state) << c.mode << " " << int(c.status) << " " << c.flags;
        EXPECT_EQ(changed, c.changed) << c.mode << " " << int(c.status) << " " << c.flags;
        EXPECT_EQ(dvlink.close(handle), 0);
    }
}

TEST_F(DvlinkFakes, UsbStatusIsCachedAroundTransfers) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "USB001", &handle), 0);
    // 0x18 with 0xC0 set is 0xD8. This first read also fills the cache that the transfer relies
    // on.
    fake.setStatus(0x18);
    BYTE status = 0;
    ASSERT_EQ(dvlink.status(handle, &status), 0);
    EXPECT_EQ(status, 0xD8) << "the library's byte with 0xC0 set";
    EXPECT_EQ(fake.calls(FAKE_KIND_USB, LEGACY_KIND_STATUS), 1u);
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_USB, LEGACY_KIND_STATUS, 1), 100u);

    // The device's byte now differs from the cached one, so the answers below show which of the
    // two was used.
    fake.setStatus(0x08);
    HANDLE memory = gmem::globalAlloc(gmem::kMoveable, 16);
    UINT_PTR transfer[] = {slot(memory), 0, 16, 0, 0};
    ASSERT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_DATA, handle, transfer), 0);
    ASSERT_EQ(dvlink.status(handle, &status), 0);
    EXPECT_EQ(status, 0xD8) << "during a transfer the cached byte answers";
    EXPECT_EQ(fake.calls(FAKE_KIND_USB, LEGACY_KIND_STATUS), 1u);

    DWORD state = 0, done = 0;
    fake.setTransfer(1, 16);
    UINT_PTR check[] = {slot(memory), slot(&state), 16, slot(&done)};
    // Seeing the transfer complete ends the use of the cache. The next status asks the library
    // again and gets 0x08 with 0xC0 set, which is 0xC8.
    ASSERT_EQ(dvlink.call(DVLINK_CODE_TRANSFER_CHECK, handle, check), 0);
    ASSERT_EQ(dvlink.status(handle, &status), 0);
    EXPECT_EQ(status, 0xC8);
    DWORD caps = 0;
    UINT_PTR capsSlots[] = {slot(&caps)};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_GET_TRANSFER_CAPS, handle, capsSlots), 0);
    EXPECT_EQ(caps, 1u);
    gmem::globalFree(memory);
    EXPECT_EQ(dvlink.close(handle), 0);
}

TEST_F(DvlinkFakes, SnmpKindReadsTheStatusValue) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "10.1.2.3", &handle), 0);
    // 161 is the standard UDP port of SNMP agents.
    EXPECT_EQ(fake.lastSlot(FAKE_KIND_SNMP, LEGACY_SNMP_OPEN, 2), UINT_PTR{161});
    fake.setSnmpStatus(4);
    // Exactly the length of the fixed identifier checked below: two parts of 9 characters, without
    // a terminator.
    char buffer[18];
    DWORD got = 0;
    // The status is delivered as a 4-byte value, so a buffer of 3 is refused instead of receiving
    // part of it.
    EXPECT_EQ(dvlink.read(handle, buffer, 3, &got, 0), DVLINK_BAD_ARGUMENT);
    ASSERT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 0), 0);
    ASSERT_EQ(got, 4u);
    DWORD value = 0;
    // Copied because a char buffer need not be aligned for a DWORD.
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, 4u);
    fake.setSnmpStatus(0);
    EXPECT_EQ(dvlink.read(handle, buffer, sizeof buffer, &got, 0), DVLINK_CONNECT_REFUSED)
        << "no status is no reply";

    DWORD length = 0;
    // 17 is one byte short, and 18 fits exactly. The identifier is returned by its length, so
    // callers must not expect a NUL after it.
    EXPECT_EQ(dvlink.deviceId(handle, buffer, 17, &length, 0), DVLINK_BAD_ARGUMENT);
    ASSERT_EQ(dvlink.deviceId(handle, buffer, 18, &length, 0), 0);
    EXPECT_EQ(std::string(buffer, length), "CMD:SNMP;MDL:SNMP;");
    HANDLE memory = nullptr;
    UINT_PTR alloc[] = {slot(&memory), 64, 0};
    // The call succeeds although no block was made, so a caller has to test the returned handle
    // and not just the result.
    EXPECT_EQ(dvlink.call(DVLINK_CODE_MEMORY_ALLOC, handle, alloc), 0);
    EXPECT_EQ(memory, nullptr) << "the SNMP kind keeps no memory";
    // In the SNMP library 0 means failure, the reverse of the other kinds. The dispatcher has to
    // translate it for the close here and for the open below.
    fake.queue(FAKE_KIND_SNMP, LEGACY_SNMP_CLOSE, 0);
    EXPECT_EQ(dvlink.close(handle), DVLINK_BAD_ARGUMENT);

    fake.queue(FAKE_KIND_SNMP, LEGACY_SNMP_OPEN, 0);
    EXPECT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "10.1.2.3", &handle), DVLINK_CONNECT_REFUSED);
}

TEST_F(DvlinkFakes, DeviceIdentifierIsAskedAgainUntilTheTimeOut) {
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_STANDARD, nullptr, "FILE:", &handle), 0);
    char buffer[64];
    // Nonzero at first, to show that an unanswered request sets the length to 0.
    DWORD length = 5;
    // The second argument holds the identifier back. With 100 it does not arrive within the
    // time-outs used here, while with 3 it arrives after 1500 ms of waiting, inside the limit of
    // 5000.
    fake.setDeviceId("MFG:Veririd;", 100);
    EXPECT_EQ(dvlink.deviceId(handle, buffer, sizeof buffer, &length, 0), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(fake.calls(FAKE_KIND_STANDARD, LEGACY_KIND_DEVICE_ID), 1u) << "time-out 0: one try";

    fake.setDeviceId("MFG:Veririd;", 3);
    ASSERT_EQ(dvlink.deviceId(handle, buffer, sizeof buffer, &length, 5000), 0);
    EXPECT_EQ(std::string(buffer, length), "MFG:Veririd;");
    // Checked before the next request, whose own waiting would add to the total. The exact figure
    // also shows that the request with time-out 0 did not wait.
    EXPECT_EQ(clock.sleptMs(), 1500u);

    fake.setDeviceId("MFG:Veririd;", 100);
    // Running out of time is not an error: the result is 0 and the empty length is the only sign.
    ASSERT_EQ(dvlink.deviceId(handle, buffer, sizeof buffer, &length, 2000), 0);
    EXPECT_EQ(length, 0u);
    // A library error ends the loop at once and is passed on. Another try would have replaced it
    // with the ordinary empty answer.
    fake.queue(FAKE_KIND_STANDARD, LEGACY_KIND_DEVICE_ID, 50);
    EXPECT_EQ(dvlink.deviceId(handle, buffer, sizeof buffer, &length, 2000), 50);
    EXPECT_EQ(dvlink.close(handle), 0);
}

TEST_F(DvlinkFakes, MemoryCodesKeepToTheBlock) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_STANDARD, nullptr, "FILE:", &handle), 0);
    HANDLE memory = nullptr;
    DWORD size = 0;
    UINT_PTR alloc[] = {slot(&memory), 32, slot(&size)};
    ASSERT_EQ(dvlink.call(DVLINK_CODE_MEMORY_ALLOC, handle, alloc), 0);
    EXPECT_EQ(size, 32u);

    const char data[] = "0123456789";
    DWORD count = 0;
    // 28 + 4 = 32 ends exactly at the end of the block, the last offset that is allowed for 4
    // bytes. Offset 29 in the next case would end at 33.
    UINT_PTR write[] = {slot(memory), 28, slot(data), 4, slot(&count), 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_WRITE_MEMORY, handle, write), 0);
    EXPECT_EQ(count, 4u);
    UINT_PTR past[] = {slot(memory), 29, slot(data), 4, slot(&count), 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_WRITE_MEMORY, handle, past), DVLINK_BAD_ARGUMENT);
    // Adding 4 to the largest offset wraps round to 3, so a bounds check that compares the plain
    // sum with the size would let this write through.
    UINT_PTR wrapped[] = {slot(memory), ~UINT_PTR{0}, slot(data), 4, slot(&count), 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_WRITE_MEMORY, handle, wrapped), DVLINK_BAD_ARGUMENT);
    // The count slot is required even though the offset and the length are valid.
    UINT_PTR noCount[] = {slot(memory), 0, slot(data), 4, 0, 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_WRITE_MEMORY, handle, noCount), DVLINK_BAD_ARGUMENT);

    char back[8] = {};
    UINT_PTR read[] = {slot(memory), 28, slot(back), 4, slot(&count)};
    ASSERT_EQ(dvlink.call(DVLINK_CODE_READ_MEMORY, handle, read), 0);
    EXPECT_EQ(std::string(back, 4), "0123");
    UINT_PTR readPast[] = {slot(memory), 30, slot(back), 4, slot(&count)};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_READ_MEMORY, handle, readPast), DVLINK_BAD_ARGUMENT);
    {
        // The same read succeeded just above, so the lock is the one thing that refuses it. The
        // braces release the lock before the block is given back below.
        gmem::Locked<char> locked(memory);
        EXPECT_EQ(dvlink.call(DVLINK_CODE_READ_MEMORY, handle, read), DVLINK_MEMORY_BUSY);
    }

    // The size slot works in both directions: the bytes to give back go in, the bytes that remain
    // come out. 40 is more than the block's 32, so the call fails and the block stays whole.
    DWORD giveBack = 40;
    UINT_PTR tooMuch[] = {slot(&memory), slot(&giveBack)};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_MEMORY_FREE, handle, tooMuch), DVLINK_MEMORY_FAILED);
    EXPECT_TRUE(gmem::isLive(memory));
    // 32 - 8 leaves 24. The slot array holds the address of giveBack, so the same array serves the
    // later calls with new values.
    giveBack = 8;
    ASSERT_EQ(dvlink.call(DVLINK_CODE_MEMORY_FREE, handle, tooMuch), 0);
    EXPECT_EQ(giveBack, 24u);
    EXPECT_EQ(gmem::globalSize(memory), 24u);
    // The call receives the address of memory and may change it, so the old handle is kept for the
    // check that the block is gone.
    HANDLE freed = memory;
    giveBack = 24;
    ASSERT_EQ(dvlink.call(DVLINK_CODE_MEMORY_FREE, handle, tooMuch), 0);
    EXPECT_FALSE(gmem::isLive(freed));
    EXPECT_EQ(dvlink.close(handle), 0);
}

// The copies handed out belong to the caller: they are global-memory blocks that the test frees
// itself, apart from the handle's close.
TEST_F(DvlinkFakes, HandleCopiesAtOpenAndOnRequest) {
    HANDLE handle = nullptr;
    void* copy = nullptr;
    DWORD offset = 0, size = 0;
    // Slots 5, 6 and 7 receive the copy, the offset of the inner area and its size. The open makes
    // a copy when all three are given, so leaving one at 0 means no copy.
    UINT_PTR s[8] = {0, slot("LPT1:"), slot(&handle), 0,
                     0, slot(&copy),   slot(&offset), slot(&size)};
    ASSERT_EQ(
        dvlink.call(DVLINK_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{DVLINK_MODE_AUTO}), s), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(offset % 8, 0u);
    EXPECT_GT(size, sizeof(DEVIO_TRANSFER_PARAMS));
    // The part before the offset is the dispatcher's own header, and it holds the port name.
    EXPECT_NE(std::string_view(static_cast<const char*>(copy), offset).find("LPT1:"),
              std::string_view::npos);
    EXPECT_EQ(*reinterpret_cast<const UINT_PTR*>(static_cast<const char*>(copy) + offset), 0x22u)
        << "the inner area starts with the driver's handle";

    // The parallel kind takes a saved state back only with the top bit set in slot 1.
    UINT_PTR restore[] = {slot(copy), 1, 0};
    EXPECT_EQ(dvlink.call(DVLINK_CODE_RESTORE_HANDLE_STATE, handle, restore), DVLINK_BAD_ARGUMENT);
    restore[1] = 0x80000000u;
    EXPECT_EQ(dvlink.call(DVLINK_CODE_RESTORE_HANDLE_STATE, handle, restore), 0);
    // The accepted restore sends the parameters to the driver again. A count of 1 shows that
    // neither the open nor the refused restore did so.
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_SET_PARAMS), 1u);
    gmem::globalFree(copy);

    UINT_PTR save[] = {slot(&copy), slot(&offset), slot(&size)};
    ASSERT_EQ(dvlink.call(DVLINK_CODE_SAVE_HANDLE_STATE, handle, save), 0);
    EXPECT_TRUE(gmem::isLive(copy));
    gmem::globalFree(copy);
    EXPECT_EQ(dvlink.close(handle), 0);
}

} // namespace
