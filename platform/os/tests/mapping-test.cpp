// Named shared blocks between processes, and their re-initialisation after the last holder.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "platform/os/atomic-file.h"
#include "platform/os/mapping.h"
#include "platform/os/runtime.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::ForkedChild;
using os::test::uniqueName;

// Checks the life of a named block across forked processes: who creates it, who joins it, and what
// is left once nobody holds it. The parent and a ForkedChild open the same name, and one-byte
// messages between them fix the order of the steps. The flag filled in by open tells a fresh block
// from one that another holder keeps alive. A block lives as long as one holder in some process
// has it open; the next opener after that starts from zeros.
TEST(SharedMapping, SharedBetweenTwoProcesses) {
    const std::string name = uniqueName("map");
    ForkedChild child([&](ForkedChild& self) {
        // The child must not open the block before the parent has created and filled it. Opening
        // first would make the child the creator, so existed would be false and it would return 1.
        self.awaitParent();
        bool existed = false;
        auto block = os::SharedMapping::open(name, 4632, &existed);
        if (!block || !existed) {
            return 1;
        }
        auto* bytes = static_cast<unsigned char*>(block->data());
        if (std::memcmp(bytes, "hello", 5) != 0) {
            return 2;
        }
        // This is the last byte of the 4632, so the parent's check after the wait covers the far
        // end of the block and the direction from child to parent.
        bytes[4631] = 0x5A;
        return 0;
    });
    // The flag starts as the opposite of the expected answer, so an open that never sets it fails
    // the test.
    bool existed = true;
    auto block = os::SharedMapping::open(name, 4632, &existed);
    ASSERT_TRUE(block);
    EXPECT_FALSE(existed);
    EXPECT_EQ(block->size(), 4632u);
    std::memcpy(block->data(), "hello", 5);
    child.tellChild('G');
    ASSERT_EQ(child.wait(), 0);
    EXPECT_EQ(static_cast<unsigned char*>(block->data())[4631], 0x5A);

    // A second open in this process sees the same block.
    auto again = os::SharedMapping::open(name, 4632, &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(std::memcmp(again->data(), "hello", 5), 0);
}

TEST(SharedMapping, ReinitialisedAfterItsLastHolderDied) {
    const std::string name = uniqueName("dead");
    ForkedChild child([&](ForkedChild& self) {
        auto block = os::SharedMapping::open(name, 12);
        if (!block) {
            return 1;
        }
        std::memset(block->data(), 0xAB, 12);
        self.tellParent('W');
        self.awaitParent(); // killed while waiting here
        return 0;
    });
    // The message is sent after the memset, so the 0xAB bytes are in place before the parent looks
    // at them.
    ASSERT_EQ(child.awaitChild(), 'W');
    {
        // This scope closes the parent's own holder before the kill. If it stayed open, the child
        // would not be the last holder and the block would rightly survive.
        bool existed = false;
        auto live = os::SharedMapping::open(name, 12, &existed);
        EXPECT_TRUE(existed);
        EXPECT_EQ(static_cast<unsigned char*>(live->data())[0], 0xAB);
    }
    child.kill();
    child.wait();
    bool existed = true;
    // The new size of 16 differs from the old 12, and all 16 bytes must be zero, including the 12
    // that held 0xAB.
    auto block = os::SharedMapping::open(name, 16, &existed);
    ASSERT_TRUE(block);
    EXPECT_FALSE(existed);
    const unsigned char zeros[16] = {};
    EXPECT_EQ(std::memcmp(block->data(), zeros, 16), 0);
}

TEST(SharedMapping, TheLastHolderToCloseLeavesNothingAtRest) {
    const std::string name = uniqueName("wipe");
    const auto file = os::runtimeFolder() / ("map-" + os::escapeObjectName(name));
    // With a umask of 0 nothing is masked out of the mode, so 0600 can only come from open itself.
    // The umask belongs to the whole process and is put back straight after.
    const mode_t mask = ::umask(0);
    auto first = os::SharedMapping::open(name, 64);
    ::umask(mask);
    ASSERT_TRUE(first);
    struct stat st = {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // private whatever the umask allows
    std::memcpy(first->data(), "device password", 15);
    {
        // A holder in another process closes first: the block lives on.
        ForkedChild child([&](ForkedChild&) {
            bool existed = false;
            auto other = os::SharedMapping::open(name, 64, &existed);
            return other && existed && std::memcmp(other->data(), "device password", 15) == 0 ? 0
                                                                                              : 1;
        });
        ASSERT_EQ(child.wait(), 0);
    }
    EXPECT_EQ(std::memcmp(first->data(), "device password", 15), 0);
    auto second = os::SharedMapping::open(name, 64);
    // Closing one of two holders in the same process must not wipe the block either.
    second.reset();
    EXPECT_EQ(std::memcmp(first->data(), "device password", 15), 0);
    first.reset();
    // The file remains but has no content. The fallback text keeps a file that cannot be read from
    // passing as an empty one.
    EXPECT_EQ(os::readWholeFile(file).value_or("<unreadable>"), "");
    // The next opener gets a fresh block of its size.
    bool existed = true;
    auto again = os::SharedMapping::open(name, 64, &existed);
    ASSERT_TRUE(again);
    EXPECT_FALSE(existed);
    const unsigned char zeros[64] = {};
    EXPECT_EQ(std::memcmp(again->data(), zeros, 64), 0);
}

TEST(SharedMapping, RefusesEmptyNamesAndSizes) {
    EXPECT_FALSE(os::SharedMapping::open("", 12));
    EXPECT_FALSE(os::SharedMapping::open(uniqueName("zero"), 0));
}
