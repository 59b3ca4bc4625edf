// The parallel-port library itself: port names, the device-node checks and driver memory.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "lpt-driver.h"
#include "platform/devnode/devnode.h"
#include "ruvuzeva/ruvuzeva.h"

namespace {

namespace fs = std::filesystem;

TEST(parallel_Library, PortNamesMapToParportNodes) {
    // Port numbers count from 1 and node numbers from 0, so LPT1 becomes parport0 and LPT3 becomes
    // parport2. Letter case does not matter, and the colon may be left out.
    EXPECT_EQ(ruvuzeva::nodeForPort("LPT1:"), "/dev/parport0");
    EXPECT_EQ(ruvuzeva::nodeForPort("lpt3"), "/dev/parport2");
    // Anything but a whole, valid port name gives an empty string. LPT0: has no node below
    // parport0, and LPT1/../x must not pass on the strength of its valid start.
    for (const char* bad : {"LPT0:", "LPT", "COM1:", "/dev/parport0", "LPT1/../x", ""})
        EXPECT_EQ(ruvuzeva::nodeForPort(bad), "") << bad;
}

TEST(parallel_Library, OpensOnlyCharacterDevices) {
    fs::path dir = fs::temp_directory_path() / ("ruvuzeva-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The node number is appended to this prefix, so LPT1: now leads to parport0 in the test's own
    // folder. The setting outlives the open calls, hence the reset at the end.
    platform::devnode::setNodePrefix(platform::devnode::NodeKind::ParallelPort,
                                     (dir / "parport").string());
    // A regular file under the node's name: it exists, yet the open must refuse it because it is
    // no character device.
    std::ofstream(dir / "parport0") << "file";
    DWORD driver = 0, mode = 768;
    UINT_PTR block[] = {0, reinterpret_cast<UINT_PTR>("LPT1:"), reinterpret_cast<UINT_PTR>(&driver),
                        reinterpret_cast<UINT_PTR>(&mode)};
    EXPECT_NE(Vzublpt_IO_IF(VZUBLPT_OPEN, 0, 0, block), 0);
    // LPT2: leads to parport1, which does not exist; the open must fail without creating it.
    block[1] = reinterpret_cast<UINT_PTR>("LPT2:");
    EXPECT_NE(Vzublpt_IO_IF(VZUBLPT_OPEN, 0, 0, block), 0);
    EXPECT_FALSE(fs::exists(dir / "parport1"));
    EXPECT_EQ(driver, 0u);
    // Operations on a driver that was never opened fail.
    BYTE status = 0;
    UINT_PTR st[] = {reinterpret_cast<UINT_PTR>(&status)};
    EXPECT_NE(Vzublpt_IO_IF(VZUBLPT_STATUS, 42, 1, st), 0);
    EXPECT_NE(Vzublpt_IO_IF(VZUBLPT_CLOSE, 42, 1, nullptr), 0);
    platform::devnode::resetNodePrefixes();
    fs::remove_all(dir);
}

// A close during a background transfer to a printer that takes nothing ends the transfer after
// the chunk under way instead of waiting out the printer's busy time-out.
TEST(parallel_Library, StoppingATransferEndsItsWorker) {
    int ends[2];
    // Without O_NONBLOCK the filling loop below would block on the full pipe instead of ending
    // when write returns -1.
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const std::string chunk(65536, 'x');
    while (::write(ends[1], chunk.data(), chunk.size()) > 0) {
    }
    auto d = std::make_shared<ruvuzeva::Driver>();
    d->fd = ends[1];                 // a printer whose buffer is full
    // This is one day, 86400000 ms, so a stop that waited for the time-out would hang the test
    // rather than pass it.
    d->busyTimeoutMs = 24 * 3600000; // far beyond any test's run
    const std::string data(100000, 'd');
    ASSERT_EQ(ruvuzeva::startTransfer(d, 0, reinterpret_cast<UINT_PTR>(data.data()),
                                      static_cast<DWORD>(data.size())),
              0);
    DWORD state = 1, done = 0;
    ASSERT_EQ(ruvuzeva::transferState(*d, &state, &done), 0);
    EXPECT_EQ(state, 0u) << "the printer takes nothing: still running";
    ruvuzeva::stopTransfer(*d);
    ASSERT_EQ(ruvuzeva::transferState(*d, &state, &done), 0);
    EXPECT_EQ(state, 1u);
    // Fewer than 100000 bytes done shows that the stop ended the transfer, not its completion.
    EXPECT_LT(done, data.size());
    d.reset();
    ::close(ends[0]);
}

TEST(parallel_Library, DriverMemoryCopiesAtTheCommittedOffset) {
    ruvuzeva::Driver d;
    HANDLE mem = nullptr;
    ASSERT_EQ(ruvuzeva::memoryAlloc(d, 1, &mem), 0);
    auto id = reinterpret_cast<UINT_PTR>(mem);
    DWORD n = 0;
    ASSERT_EQ(ruvuzeva::memoryCopyIn(d, id, "abc", 3, &n), 0);
    EXPECT_EQ(n, 3u);
    // The commit puts the three copied bytes at offset 2, so they fill positions 2 to 4 and the
    // two before them stay zero.
    ASSERT_EQ(ruvuzeva::memoryCommit(d, id, 2), 0);
    char out[5] = {};
    ASSERT_EQ(ruvuzeva::memoryCopyOut(d, id, out, 5, &n), 0);
    // Both strings are built with an explicit length, since the leading zero bytes would otherwise
    // end them at once.
    EXPECT_EQ(std::string(out, 5), std::string("\0\0abc", 5));
    ASSERT_EQ(ruvuzeva::memoryCopyIn(d, id, "x", 1, &n), 0);
    EXPECT_NE(ruvuzeva::memoryCommit(d, id, 4096), 0); // past the page
    EXPECT_EQ(ruvuzeva::memoryFree(d, id), 0);
    // The first free retires the id, so a second one must report an error.
    EXPECT_NE(ruvuzeva::memoryFree(d, id), 0);
}

} // namespace
