// The file-backed registry store: typed values, keys without case, order, escaping, and changes
// seen by another process.
#include <gtest/gtest.h>

#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/registry.h"
#include "test-util.h"

namespace os = platform::os;
namespace reg = platform::os::registry;
using os::Hive;
using os::RegistryValue;
using os::test::ScopedEnv;
using os::test::TempFolder;

namespace {

// The tests drive the registry calls against two files in a fresh folder. XDG_CONFIG_HOME puts the
// user's hive in veririd/registry.ini below it, and VERIRID_MACHINE_REGISTRY names machine.ini for
// the machine's hive. The folder must stay the first member: both environment guards take its path
// when they are built, and in reverse order they restore the variables before it is removed. Since
// gtest builds a new fixture for every test, no keys carry over from one test to the next.
class RegistryStore : public testing::Test {
protected:
    TempFolder m_dir;
    ScopedEnv m_user{"XDG_CONFIG_HOME", m_dir.path().c_str()};
    ScopedEnv m_machine{"VERIRID_MACHINE_REGISTRY", (m_dir / "machine.ini").c_str()};
};

} // namespace

TEST_F(RegistryStore, RoundTripsTypedValues) {
    const std::string key = "Software\\Veririd\\usbport";
    // The explicit length of 6 keeps the leading NUL, where a plain C string would end. The NUL,
    // the '=' and the line end would all clash with a file of name=value lines.
    const std::string binary("\x00\x01\xFF=%\n", 6);
    // 14 bytes: 5 + NUL, 6 + NUL, and the NUL that ends the list.
    const std::string multi("first\0second\0\0", 14);
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "Timeout", RegistryValue::dword(5000)));
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "", RegistryValue::string("default")));
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "Blob", RegistryValue::binary(binary)));
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "Multi",
                              RegistryValue{os::ValueType::MultiString, multi}));
    // The name holds the file's own punctuation. The value has spaces at both ends, a line break
    // and a literal "%41", which must not come back as "A".
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "Odd [name]=@;%",
                              RegistryValue::string(" line\r\nbreak %41 ")));
    // A type given only by its number has to survive as that number, and its text must come back
    // unexpanded.
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "Expand",
                              RegistryValue{static_cast<os::ValueType>(2), "%PATH%"}));

    EXPECT_EQ(reg::getValue(Hive::CurrentUser, "software\\VERIRID\\UsbPort", "timeout")->asDword(),
              5000u);
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "")->asString(), "default");
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "Blob")->bytes, binary);
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "Multi")->bytes, multi);
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "Odd [name]=@;%")->asString(),
              " line\r\nbreak %41 ");
    auto expand = reg::getValue(Hive::CurrentUser, key, "Expand");
    EXPECT_EQ(static_cast<uint32_t>(expand->type), 2u);
    EXPECT_EQ(expand->bytes, "%PATH%");
    // Six bytes of binary data must not be read as a number, although the value itself exists.
    EXPECT_FALSE(reg::getValue(Hive::CurrentUser, key, "Blob")->asDword());
    EXPECT_EQ(
        reg::valueNames(Hive::CurrentUser, key),
        (std::vector<std::string>{"Timeout", "", "Blob", "Multi", "Odd [name]=@;%", "Expand"}));

    // Overwriting keeps the value's place; the other hive is another file.
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "TIMEOUT", RegistryValue::dword(1)));
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "Timeout")->asDword(), 1u);
    // The first spelling stays, though the overwrite said "TIMEOUT".
    EXPECT_EQ(reg::valueNames(Hive::CurrentUser, key).front(), "Timeout");
    EXPECT_FALSE(reg::getValue(Hive::LocalMachine, key, "Timeout"));
    // This checks the error left by the failed lookup just above, so no other registry call may
    // come between them.
    EXPECT_EQ(os::lastError(), os::kErrorFileNotFound);

    // The file is text a person can read.
    std::string text = os::readWholeFile(m_dir / "veririd" / "registry.ini").value_or("");
    EXPECT_NE(text.find("[Software\\Veririd\\usbport]\n"), std::string::npos);
    EXPECT_NE(text.find("Timeout=dword:00000001\n"), std::string::npos);
}

TEST_F(RegistryStore, KeysNestInCreationOrder) {
    ASSERT_TRUE(reg::createKey(Hive::LocalMachine, "Software\\Veririd\\langload\\0.0\\File.dll"));
    // Separators at either end add no empty key: the list below shows plain "Common".
    ASSERT_TRUE(reg::createKey(Hive::LocalMachine, "\\Software\\Veririd\\Common\\"));
    ASSERT_TRUE(reg::setValue(Hive::LocalMachine, "Software\\Veririd\\Alpha", "v",
                              RegistryValue::dword(0)));
    EXPECT_TRUE(reg::keyExists(Hive::LocalMachine, "SOFTWARE\\veririd\\LANGLOAD\\0.0"));
    // Only direct children are listed, so "0.0" and "File.dll" are absent. "Alpha" exists merely
    // because a value was set in it.
    EXPECT_EQ(reg::subkeys(Hive::LocalMachine, "Software\\Veririd"),
              (std::vector<std::string>{"langload", "Common", "Alpha"}));
    EXPECT_EQ(reg::subkeys(Hive::LocalMachine, ""), (std::vector<std::string>{"Software"}));

    // Deleting a key takes its subkeys along.
    ASSERT_TRUE(reg::deleteKey(Hive::LocalMachine, "software\\veririd\\LangLoad"));
    EXPECT_FALSE(reg::keyExists(Hive::LocalMachine, "Software\\Veririd\\langload\\0.0"));
    EXPECT_EQ(reg::subkeys(Hive::LocalMachine, "Software\\Veririd"),
              (std::vector<std::string>{"Common", "Alpha"}));
    // A key that does not exist counts as deleted, but the hive's root is refused.
    EXPECT_TRUE(reg::deleteKey(Hive::LocalMachine, "Software\\Nothing"));
    EXPECT_FALSE(reg::deleteKey(Hive::LocalMachine, ""));

    EXPECT_TRUE(reg::deleteValue(Hive::LocalMachine, "Software\\Veririd\\Alpha", "V"));
    EXPECT_FALSE(reg::deleteValue(Hive::LocalMachine, "Software\\Veririd\\Alpha", "V"));
    EXPECT_TRUE(reg::valueNames(Hive::LocalMachine, "Software\\Veririd\\Alpha").empty());
}

TEST_F(RegistryStore, AChangeIsSeenByAnotherProcess) {
    const std::string key = "Software\\Veririd\\Shared";
    // The fork comes after the fixture has set the environment, so the child writes to the same
    // file. Nothing orders the two writes, and neither may lose the other's value.
    os::test::ForkedChild child([&](os::test::ForkedChild&) {
        return reg::setValue(Hive::CurrentUser, key, "FromChild", RegistryValue::string("hello"))
                   ? 0
                   : 1;
    });
    ASSERT_TRUE(reg::setValue(Hive::CurrentUser, key, "FromParent", RegistryValue::dword(7)));
    ASSERT_EQ(child.wait(), 0);
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "fromchild")->asString(), "hello");
    EXPECT_EQ(reg::getValue(Hive::CurrentUser, key, "FromParent")->asDword(), 7u);
}

TEST_F(RegistryStore, ReadsHandWrittenFilesAndKeepsUnreadableOnesIntact) {
    const auto machine = m_dir / "machine.ini";
    // Comments, CRLF ends and spaces around the name and '=' are accepted, and a line without '='
    // does not spoil the values before it. 0000002A is 2 * 16 + 10 = 42.
    ASSERT_TRUE(os::writeFileAtomically(machine, "; written by hand\r\n"
                                                 "[Software\\Veririd\\Common]\r\n"
                                                 "  Company = sz:Veririd\r\n"
                                                 "Count=dword:0000002A\r\n"
                                                 "broken line\r\n"
                                                 "Bad=dword:xyz\r\n"));
    EXPECT_EQ(reg::getValue(Hive::LocalMachine, "Software\\Veririd\\Common", "company")->asString(),
              "Veririd");
    EXPECT_EQ(reg::getValue(Hive::LocalMachine, "Software\\Veririd\\Common", "Count")->asDword(),
              42u);
    EXPECT_FALSE(reg::getValue(Hive::LocalMachine, "Software\\Veririd\\Common", "Bad"));
    // The file names only the Common section, yet its parent counts as a key.
    EXPECT_TRUE(reg::keyExists(Hive::LocalMachine, "Software\\Veririd"));

    // A store that cannot be read is never overwritten.
    std::filesystem::remove(machine);
    // A folder in the file's place makes reading fail. The old file has to go first, or the folder
    // could not be created.
    std::filesystem::create_directory(machine);
    EXPECT_FALSE(reg::setValue(Hive::LocalMachine, "Software\\X", "v", RegistryValue::dword(1)));
    EXPECT_TRUE(std::filesystem::is_directory(machine));
}
