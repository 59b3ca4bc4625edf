// The device-list file: its lines, when it is written or removed, and how it is created.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "device-list-file.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"

namespace {

namespace fs = std::filesystem;
using setup::DiscoveredPrinter;
using setup::PrinterList;

void add(PrinterList& list, const std::string& model, const std::string& address) {
    DiscoveredPrinter p;
    p.model = model;
    p.address = address;
    list.add(p);
}

TEST(DeviceListFile, OtherPrintersInListOrderWithoutUnsafeOnes) {
    PrinterList list;
    add(list, "Arvel MFP 4200", "10.0.0.1");
    add(list, "Bressel MFP 3100", "USB001");
    add(list, "Arvel MFP 4200", "IP_10.0.0.3");
    add(list, "", "10.0.0.4");
    add(list, "Evil,Model", "10.0.0.5");
    add(list, "Arvel MFP 4200", "10.0.0.6,MainProc_X.dll");
    EXPECT_EQ(setup::deviceListText(list, 1),
              "Arvel MFP 4200=10.0.0.1\r\nArvel MFP 4200=IP_10.0.0.3\r\n");
}

TEST(DeviceListFile, ALineThatDoesNotFitIsLeftOutAndLaterOnesKept) {
    PrinterList list;
    // Lines of 268 bytes: the model cut to 259 characters, "=", "USBnnn", CR LF.
    const std::string model(300, 'M');
    for (int i = 0; i < 70; ++i) {
        add(list, model, "USB" + std::to_string(100 + i));
    }
    const std::string text = setup::deviceListText(list, -1);
    EXPECT_LE(text.size(), setup::kDeviceListTextMax);
    EXPECT_EQ(text.size() % 268, 0u);
    EXPECT_EQ(text.substr(0, 260), std::string(259, 'M') + "=");
}

TEST(DeviceListFile, WrittenAnewWithMode0600AndRemovedWhenNotNeeded) {
    testsupport::TempSuite suite; // private runtime folder
    const fs::path path = setup::deviceListFilePath();
    ASSERT_EQ(path.parent_path(), fs::path(suite.runtime()) / "veririd");

    PrinterList list;
    add(list, "Arvel MFP 4200", "10.0.0.1");
    add(list, "Bressel MFP 3100", "10.0.0.2");

    // A link standing in the file's place is replaced, never written through.
    const std::string victim = suite.runtime().string() + "/victim.txt";
    testsupport::writeFile(victim, "keep");
    ::chmod(victim.c_str(), 0644);
    fs::create_symlink(victim, path);
    ASSERT_TRUE(setup::writeDeviceListFile(list, 0));
    EXPECT_EQ(testsupport::readFile(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(testsupport::readFile(path.string()), "Bressel MFP 3100=10.0.0.2\r\n");
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // With one printer no file is written and the stale one goes.
    PrinterList one;
    add(one, "Arvel MFP 4200", "10.0.0.1");
    ASSERT_TRUE(setup::writeDeviceListFile(one, 0));
    EXPECT_FALSE(fs::exists(path));
    // Nothing to write (every other printer unsafe) removes it as well.
    ASSERT_TRUE(setup::writeDeviceListFile(list, 0));
    ASSERT_TRUE(fs::exists(path));
    PrinterList unsafe;
    add(unsafe, "Arvel", "10.0.0.1");
    add(unsafe, "Arvel", "bad,address");
    ASSERT_TRUE(setup::writeDeviceListFile(unsafe, 0));
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
