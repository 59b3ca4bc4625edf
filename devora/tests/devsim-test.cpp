// End to end: a client bound only to Devora's exports (loaded by name from the suite folder, as
// the engines do) against the device simulator over TCP 9100, through the real port stack.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "devora/devora.h"
#include "platform/os/loader.h"
#include "record-fields.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "testsupport/snmpd-fixture.h"

using devora_test::put;
using testsupport::Json;

namespace {

// Loads the library by name, binds its exports into DevoraApi and calls them against a simulated
// device that each test gets for itself. A typical test reads a list, parses it into rows, changes
// some records, writes them back and compares a second read or the simulator's own state with what
// it expects. Writes that do not wait for an answer need waitForCommand before the device is
// looked at again. The fault tests put delays, cuts and wrong answers in between and check that a
// read gives everything or fails, and that the device keeps its data.
constexpr int32_t kTimeoutMs = 3000;
constexpr int32_t kRetry = 2;
constexpr int32_t kIntervalMs = 200;

// Devora's exports, bound by name.
struct DevoraApi {
    // Has to stay the first member: the members below are initialised in order of declaration, and
    // each of them looks its symbol up through this handle.
    platform::os::Module module{"Devora.dll"};
    template <typename T> T get(const char* name) {
        // Nothing compares T with the real export, so a wrong PFN type still compiles and only
        // shows when the call is made.
        return reinterpret_cast<T>(platform::os::moduleSymbol(module.handle(), name));
    }
    PFN_Devora_DataSendReceive dataSendReceive =
        get<PFN_Devora_DataSendReceive>("Devora_DataSendReceive");
    PFN_Devora_ReadList getEMailGroupAndItem =
        get<PFN_Devora_ReadList>("Devora_GetEMailGroupAndItem");
    PFN_Devora_ReadList getFaxGroupAndItem = get<PFN_Devora_ReadList>("Devora_GetFaxGroupAndItem");
    PFN_Devora_ReadList getFaxItem = get<PFN_Devora_ReadList>("Devora_GetFaxItem");
    PFN_Devora_ReadList getProfileItem = get<PFN_Devora_ReadList>("Devora_GetProfileItem");
    PFN_Devora_ReadList getPinItem = get<PFN_Devora_ReadList>("Devora_GetPinItem");
    PFN_Devora_SetGroups setEMailGroup = get<PFN_Devora_SetGroups>("Devora_SetEMailGroup");
    PFN_Devora_SetItems setEMailItem = get<PFN_Devora_SetItems>("Devora_SetEMailItem");
    PFN_Devora_SetGroups setFaxGroup = get<PFN_Devora_SetGroups>("Devora_SetFaxGroup");
    PFN_Devora_SetItems setFaxItem = get<PFN_Devora_SetItems>("Devora_SetFaxItem");
    PFN_Devora_SetProfileItem setProfileItem =
        get<PFN_Devora_SetProfileItem>("Devora_SetProfileItem");
    PFN_Devora_SetProfileItemVer2 setProfileItemVer2 =
        get<PFN_Devora_SetProfileItemVer2>("Devora_SetProfileItemVer2");
    PFN_Devora_PinIDSettingIsEnable pinIdSettingIsEnable =
        get<PFN_Devora_PinIDSettingIsEnable>("Devora_PinIDSettingIsEnable");
    PFN_Devora_SetPinItem setPinItem = get<PFN_Devora_SetPinItem>("Devora_SetPinItem");
    PFN_Devora_PasswordCertification passwordCertification =
        get<PFN_Devora_PasswordCertification>("Devora_PasswordCertification");
    PFN_Devora_SetPassword setPassword = get<PFN_Devora_SetPassword>("Devora_SetPassword");
    PFN_Devora_GetPassword getPassword = get<PFN_Devora_GetPassword>("Devora_GetPassword");
    PFN_Devora_GetColorAdjustValue getColorAdjustValue =
        get<PFN_Devora_GetColorAdjustValue>("Devora_GetColorAdjustValue");
    PFN_Devora_SetColorAdjustValue setColorAdjustValue =
        get<PFN_Devora_SetColorAdjustValue>("Devora_SetColorAdjustValue");
    PFN_Devora_GetScannerDensityAdjustParams getDensity =
        get<PFN_Devora_GetScannerDensityAdjustParams>("Devora_GetScannerDensityAdjustParams");
    PFN_Devora_SetScannerDensityAdjustParams setDensity =
        get<PFN_Devora_SetScannerDensityAdjustParams>("Devora_SetScannerDensityAdjustParams");
    PFN_Devora_SetScannerDensityAdjustData setDensityData =
        get<PFN_Devora_SetScannerDensityAdjustData>("Devora_SetScannerDensityAdjustData");
    PFN_Devora_GetDeviceStatus getDeviceStatus =
        get<PFN_Devora_GetDeviceStatus>("Devora_GetDeviceStatus");
};

// The rows of one CSV section (header first); quoted fields keep their quotes, as the engines
// store them.
using Rows = std::vector<std::vector<std::string>>;

Rows parseSection(const std::string& text) {
    Rows rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // A last line without CR LF is taken up to the end of the text.
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 2;
        // The form feed that closes a section stands on a line of its own and is no row.
        if (line.empty() || line == "\f") {
            continue;
        }
        // Starting with one empty field makes a line with n separating commas give n + 1 fields,
        // empty ones included.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                // A doubled quote switches twice and so changes nothing. In #03,"Sales, Paris
                // office",x the comma after Sales is read while quoted is true, which leaves three
                // fields.
                quoted = !quoted;
            }
            if (c == ',' && !quoted) {
                fields.emplace_back();
            } else {
                // The quotes themselves are stored as well, so a field can be written back just as
                // it was read.
                fields.back().push_back(c);
            }
        }
        rows.push_back(fields);
    }
    return rows;
}

// The sections of an answer (each ends with its form feed).
std::vector<Rows> parseSections(const std::string& text) {
    std::vector<Rows> sections;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\f', pos);
        // With no form feed left, end - pos is larger than the rest of the text, and substr stops
        // at its end.
        sections.push_back(parseSection(text.substr(pos, end - pos)));
        // Stepping past the form feed means that a text ending with one gives no empty section
        // after it. The text FAILED gives a single section, which the tests' check for two
        // sections catches.
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return sections;
}

// Address-book records from the rows of a section: number, name and the third field.
template <typename Record, auto Third> std::vector<Record> bookRecords(const Rows& rows) {
    std::vector<Record> out;
    // Row 0 is the header, so record i - 1 comes from row i.
    for (size_t i = 1; i < rows.size(); ++i) {
        Record r = {};
        // at() throws on a row with too few fields, which fails the test instead of reading past
        // the row.
        put(r.EntryNumber, rows[i].at(0));
        put(r.Name, rows[i].at(1));
        // Third is a pointer to member given as a template argument, which lets one function fill
        // Members of a group and Value of an entry.
        put(r.*Third, rows[i].at(2));
        out.push_back(r);
    }
    return out;
}
const auto groupRecords = bookRecords<RESOURCE_GROUP_RECORD, &RESOURCE_GROUP_RECORD::Members>;
const auto itemRecords = bookRecords<RESOURCE_ITEM_RECORD, &RESOURCE_ITEM_RECORD::Value>;

// Gives each test a fresh simulator, a temporary runtime folder and the bound exports. Members are
// destroyed in reverse order, so the folder outlasts both the library handle and the device.
class DevoraDevsim : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // Stops here with the loader's message, since later calls would go through pointers that
        // were never found.
        ASSERT_TRUE(api.module) << platform::os::moduleLoadError();
        ASSERT_TRUE(api.dataSendReceive && api.setPinItem && api.getDeviceStatus);
        port = device.portName();
    }

    // Waits until the device has taken in a command containing text: a job that is only
    // written is handled by the device after the call has returned.
    void waitForCommand(const std::string& text) {
        // Looks every 10 ms, up to 1000 times, so a command that never comes costs at least ten
        // seconds before the failure.
        for (int i = 0; i < 1000; ++i) {
            for (const auto& entry : device.history()) {
                if (entry["command"].get<std::string>().find(text) != std::string::npos) {
                    // Forgets what was matched, so that a later wait for the same text, as in the
                    // fax test, needs a new command.
                    device.clearHistory();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Ends only this helper; the calling test goes on with the failure recorded.
        FAIL() << "the device never got " << text;
    }

    std::string read(PFN_Devora_ReadList call, int32_t retry = kRetry,
                     int32_t intervalMs = kIntervalMs) {
        // The callback passed below is null, so the call is synchronous and fills this buffer
        // before it returns.
        std::vector<char> buffer(51200);
        int32_t length = 0;
        if (!call(port.c_str(), nullptr, buffer.data(), static_cast<int32_t>(buffer.size()),
                  &length, kTimeoutMs, retry, intervalMs)) {
            // A marker in place of a list, which lets the tests tell a failed call from an empty
            // answer.
            return "FAILED";
        }
        return std::string(buffer.data(), static_cast<size_t>(length));
    }

    testsupport::TempFolder runtime{"devora-devsim"};
    testsupport::Devsim device;
    DevoraApi api;
    std::string port;
};

} // namespace

TEST_F(DevoraDevsim, RoundTripsTheEMailAddressBook) {
    std::vector<Rows> book = parseSections(read(api.getEMailGroupAndItem));
    ASSERT_EQ(book.size(), 2u);
    // Three rows are the header and two groups; the five rows below are the header and four
    // entries.
    ASSERT_EQ(book[0].size(), 3u);
    ASSERT_EQ(book[1].size(), 5u);
    // The comma stayed inside the name because the field is quoted, and the quotes were kept.
    EXPECT_EQ(book[1][3][1], "\"Sales, Paris office\"");

    auto groups = groupRecords(book[0]);
    auto entries = itemRecords(book[1]);
    RESOURCE_ITEM_RECORD added = {};
    put(added.EntryNumber, "#05");
    // The quotes belong to the stored field; without them the comma would get the whole list
    // refused.
    put(added.Name, "\"Doe, Jane\"");
    put(added.Value, "jane.doe@example.com");
    entries.push_back(added);
    // A name holding "@PJL" is text of the list, in the reply as in the request.
    RESOURCE_ITEM_RECORD team = {};
    put(team.EntryNumber, "#06");
    put(team.Name, "@PJL Team");
    put(team.Value, "team@example.com");
    entries.push_back(team);
    // Record 1 is row 2 of the section, because the records leave out the header; the expected
    // rows below are changed at index 2 for that reason.
    put(groups[1].Members, "#04;#05");
    ASSERT_EQ(api.setEMailGroup(port.c_str(), groups.data(), static_cast<int32_t>(groups.size()),
                                kTimeoutMs, kRetry, kIntervalMs),
              1);
    // The write returns before the device has handled the job, so the next step has to wait for
    // it.
    waitForCommand("QORRESOURCEWRITE LOCATION=\"email_group\"");
    ASSERT_EQ(api.setEMailItem(port.c_str(), entries.data(), static_cast<int32_t>(entries.size()),
                               kTimeoutMs, kRetry, kIntervalMs),
              1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"email_address\"");

    std::vector<Rows> back = parseSections(read(api.getEMailGroupAndItem));
    ASSERT_EQ(back.size(), 2u);
    // Expected rows start from the first read, so a field that was not touched on purpose must
    // come back the same.
    Rows expectedGroups = book[0];
    expectedGroups[2][2] = "#04;#05";
    Rows expectedEntries = book[1];
    expectedEntries.push_back({"#05", "\"Doe, Jane\"", "jane.doe@example.com"});
    expectedEntries.push_back({"#06", "@PJL Team", "team@example.com"});
    EXPECT_EQ(back[0], expectedGroups);
    EXPECT_EQ(back[1], expectedEntries);
    Json state = device.state();
    // The four entries read at first and the two added ones.
    EXPECT_EQ(state["email"]["entries"].size(), 6u);
    // The device holds the name without its quotes, although the list shows them.
    EXPECT_EQ(state["email"]["entries"][4]["Name"], "Doe, Jane");
}

TEST_F(DevoraDevsim, RoundTripsTheFaxAddressBook) {
    std::vector<Rows> book = parseSections(read(api.getFaxGroupAndItem));
    ASSERT_EQ(book.size(), 2u);
    auto groups = groupRecords(book[0]);
    auto entries = itemRecords(book[1]);
    // Changed before the erase, because erasing the first entry moves this one from index 2 to 1.
    put(entries[2].Value, "0155599999");
    entries.erase(entries.begin()); // one entry deleted
    put(groups[0].Members, "#02");
    // The count of 1 sends the first group only, and the device's list is replaced by it.
    ASSERT_EQ(api.setFaxGroup(port.c_str(), groups.data(), 1, kTimeoutMs, kRetry, kIntervalMs), 1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"fax_group\"");
    ASSERT_EQ(api.setFaxItem(port.c_str(), entries.data(), static_cast<int32_t>(entries.size()),
                             kTimeoutMs, kRetry, kIntervalMs),
              1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"fax_number\"");
    Rows items = parseSection(read(api.getFaxItem));
    // The header and the two entries left after the deletion.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], (std::vector<std::string>{"#02", "Toner Service", "0298765432"}));
    EXPECT_EQ(items[2], (std::vector<std::string>{"#03", "Head office", "0155599999"}));
    EXPECT_EQ(device.state()["fax"]["groups"][0]["Members"], "#02");
    // An empty list empties the device's.
    ASSERT_EQ(api.setFaxGroup(port.c_str(), nullptr, 0, kTimeoutMs, kRetry, kIntervalMs), 1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"fax_group\"");
    EXPECT_TRUE(device.state()["fax"]["groups"].empty());
}

TEST_F(DevoraDevsim, RoundTripsTheScanProfilesInBothForms) {
    Rows profiles = parseSection(read(api.getProfileItem));
    ASSERT_EQ(profiles.size(), 3u);
    ASSERT_EQ(profiles[0].size(), 25u);
    // The 25-field rows come in header order; the record keeps its memory order.
    std::vector<SERVER_PROFILE_RECORD_VER2> records;
    for (size_t i = 1; i < profiles.size(); ++i) {
        // Values are looked up by column name, so the record can be filled in an order of its own
        // and does not depend on the device's column order.
        std::map<std::string, std::string> f;
        for (size_t c = 0; c < profiles[0].size(); ++c) {
            f[profiles[0][c]] = profiles[i][c];
        }
        SERVER_PROFILE_RECORD_VER2 r = {};
        put(r.EntryNumber, f["EntryNumber"]);
        put(r.Name, f["Name"]);
        put(r.Protocol, f["Protocol"]);
        put(r.TargetURL, f["TargetURL"]);
        put(r.PortNumber, f["PortNumber"]);
        put(r.FTPPassiveMode, f["FTPPassiveMode"]);
        put(r.UserID, f["UserID"]);
        put(r.Password, f["Password"]);
        put(r.FTPCodeType, f["FTPCodeType"]);
        put(r.CIFSCodeType, f["CIFSCodeType"]);
        put(r.EncipherMode, f["EncipherMode"]);
        put(r.FileName, f["FileName"]);
        put(r.DocumentSize, f["DocumentSize"]);
        put(r.ColorFileFormat, f["ColorFileFormat"]);
        // The key is the header's spelling with the space, not the field's; a key that is missing
        // from the map would silently give an empty text.
        put(r.ColorCompressionRate, f["ColorCompression Rate"]);
        put(r.ColorResolution, f["ColorResolution"]);
        put(r.GrayFileFormat, f["GrayFileFormat"]);
        put(r.GrayCompressionRate, f["GrayCompression Rate"]);
        put(r.GrayResolution, f["GrayResolution"]);
        put(r.BwFileFormat, f["BwFileFormat"]);
        put(r.BwCompressionRate, f["BwCompression Rate"]);
        put(r.BwResolution, f["BwResolution"]);
        put(r.Subfolder, f["Subfolder"]);
        put(r.Density, f["Density"]);
        put(r.Grayscale, f["Grayscale"]);
        records.push_back(r);
    }
    // Record 1 is the second profile, which is row 2 in the expected list.
    put(records[1].Name, "Team share (new)");
    ASSERT_EQ(api.setProfileItemVer2(port.c_str(), records.data(),
                                     static_cast<int32_t>(records.size()), kTimeoutMs, kRetry,
                                     kIntervalMs),
              1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"server_profile\"");
    Rows back = parseSection(read(api.getProfileItem));
    Rows expected = profiles;
    expected[2][1] = "Team share (new)";
    // Comparing all 25 columns of each row would show a value that had slipped into a neighbouring
    // column.
    EXPECT_EQ(back, expected);

    // A device of the 21-field form.
    Json state = device.state();
    // Switches the simulator to the other row form, so that the following read and write use 21
    // columns.
    state["profiles"]["format"] = 21;
    device.setState(state);
    Rows old = parseSection(read(api.getProfileItem));
    ASSERT_EQ(old[0].size(), 21u);
    // Fields left at zero are sent as empty columns, which keeps the later ones at their place.
    SERVER_PROFILE_RECORD r = {};
    put(r.EntryNumber, "#07");
    put(r.Name, "Old form");
    put(r.Protocol, "FTP");
    put(r.Subfolder, "1");
    put(r.DocumentSize, "A4");
    ASSERT_EQ(api.setProfileItem(port.c_str(), &r, 1, kTimeoutMs, kRetry, kIntervalMs), 1);
    waitForCommand("QORRESOURCEWRITE LOCATION=\"server_profile\"");
    Rows back21 = parseSection(read(api.getProfileItem));
    // The header and one profile: the write replaced the two that were there before.
    ASSERT_EQ(back21.size(), 2u);
    EXPECT_EQ(back21[1][0], "#07");
    EXPECT_EQ(back21[1][8], "1");   // Subfolder right after FileName
    EXPECT_EQ(back21[1][19], "A4"); // DocumentSize between Density and Grayscale
}

TEST_F(DevoraDevsim, RoundTripsThePinAccounts) {
    EXPECT_EQ(api.pinIdSettingIsEnable(port.c_str(), kTimeoutMs, kRetry, kIntervalMs), 1);
    std::string list = read(api.getPinItem);
    // The answer is compared as text, which fixes the order of rows and the words for each right
    // as well.
    EXPECT_EQ(list,
              "ID=0-999999999(100),PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY\r\n"
              "#0,ORDER_ID,Enable,Enable,Enable,Enable,Enable,Enable\r\n"
              "#1234,Enable,Disable,Enable,Disable,Enable,Disable\r\n"
              "#5678,Enable,Enable,Disable,Disable,Disable,Disable\r\n"
              "#1879048192,ORDER_ID,Enable,Enable,Enable,Enable,Enable,Enable\r\n");

    // Each record carries one action flag, so a single call covers a deletion, a registration and
    // a change.
    PIN_ITEM_RECORD changes[3] = {};
    put(changes[0].Id, "#5678");
    changes[0].Delete = 1;
    put(changes[1].Id, "#4321");
    changes[1].Registration = 1;
    // Pointers to the fields let one loop fill five of the rights; Fax is left out to get the
    // other value.
    for (auto* f : {&changes[1].Print, &changes[1].Color, &changes[1].ScanToEmail,
                    &changes[1].ScanToServer, &changes[1].ScanToUsbMemory}) {
        put(*f, "Enable");
    }
    put(changes[1].Fax, "Disable");
    put(changes[2].Id, "#1234");
    changes[2].Modify = 1;
    // Only Color is filled in. The other rights of #1234 stay as they were, so an empty field in a
    // change means no change.
    put(changes[2].Color, "Enable");
    ASSERT_EQ(api.setPinItem(port.c_str(), changes, 3, kTimeoutMs, kRetry, kIntervalMs), 1);
    // Read at once without waitForCommand: the call takes the device's answer into account, as the
    // refused registration below shows. The new account comes last in the list.
    EXPECT_EQ(read(api.getPinItem),
              "ID=0-999999999(100),PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY\r\n"
              "#0,ORDER_ID,Enable,Enable,Enable,Enable,Enable,Enable\r\n"
              "#1234,Enable,Enable,Enable,Disable,Enable,Disable\r\n"
              "#1879048192,ORDER_ID,Enable,Enable,Enable,Enable,Enable,Enable\r\n"
              "#4321,Enable,Enable,Enable,Enable,Disable,Enable\r\n");

    // A registration the device refuses (the ID exists) is reported.
    PIN_ITEM_RECORD again = {};
    put(again.Id, "#4321");
    again.Registration = 1;
    EXPECT_EQ(api.setPinItem(port.c_str(), &again, 1, kTimeoutMs, kRetry, kIntervalMs), 0);
}

TEST_F(DevoraDevsim, ReadsAHundredAndFiftyAccountsInTwoBatches) {
    Json state = device.state();
    // Raised so that the device can hold the 150 accounts set below.
    state["pin"]["maxUsers"] = 200;
    state["pin"]["accounts"] = Json::array();
    for (int i = 0; i < 150; ++i) {
        // The numbers run from 10000 to 10149, so no two accounts are the same.
        state["pin"]["accounts"].push_back({{"id", std::to_string(10000 + i)},
                                            {"PRINT", "ON"},
                                            {"COLOR", "OFF"},
                                            {"SCANTOEMAIL", "ON"},
                                            {"SCANTOSERVER", "ON"},
                                            {"FAX", "ON"},
                                            {"SCANTOUSBMEMORY", "ON"}});
    }
    device.setState(state);
    device.clearHistory();
    std::string list = read(api.getPinItem);
    ASSERT_NE(list, "FAILED");
    size_t rows = 0;
    // Account rows start with # and follow a line end, while the first line of the list has no
    // line end before it and is not counted.
    for (size_t p = list.find("\r\n#"); p != std::string::npos; p = list.find("\r\n#", p + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 150u);
    std::map<int, int> inquiriesPerJob;
    for (const auto& entry : device.history()) {
        if (entry["command"].get<std::string>().find("QORJOBACCOUNTINQUIRE") != std::string::npos) {
            // Adds up the inquiries under the number of the job they came in; a new key starts at
            // 0.
            ++inquiriesPerJob[entry["job"].get<int>()];
        }
    }
    ASSERT_EQ(inquiriesPerJob.size(), 2u);
    // The map is sorted by job number, so begin is the earlier job. The 150 accounts are split
    // into 100 and 50.
    EXPECT_EQ(inquiriesPerJob.begin()->second, 100);
    EXPECT_EQ(inquiriesPerJob.rbegin()->second, 50);
}

TEST_F(DevoraDevsim, CertifiesAndChangesThePassword) {
    EXPECT_EQ(api.passwordCertification(port.c_str(), "access", kTimeoutMs, kRetry, kIntervalMs),
              1);
    // A refusal is expected, so no retries are asked for.
    EXPECT_EQ(api.passwordCertification(port.c_str(), "wrong", kTimeoutMs, 0, 0), 0);
    char current[64];
    ASSERT_EQ(
        api.getPassword(port.c_str(), current, sizeof current, kTimeoutMs, kRetry, kIntervalMs), 1);
    EXPECT_STREQ(current, "access");
    ASSERT_EQ(api.setPassword(port.c_str(), "access", "n3w-Pass", kTimeoutMs, kRetry, kIntervalMs),
              1);
    // The new value is in the device when the call returns, so no wait is needed.
    EXPECT_EQ(device.state()["device"]["password"], "n3w-Pass");
    EXPECT_EQ(api.passwordCertification(port.c_str(), "n3w-Pass", kTimeoutMs, kRetry, kIntervalMs),
              1);
    // The former password has to be refused now, which shows that it was replaced and not merely
    // joined by a second one.
    EXPECT_EQ(api.passwordCertification(port.c_str(), "access", kTimeoutMs, 0, 0), 0);
}

TEST_F(DevoraDevsim, ReadsAndSetsColourAndDensity) {
    COLOR_ADJUST_VALUE colour;
    ASSERT_EQ(
        api.getColorAdjustValue(port.c_str(), nullptr, &colour, kTimeoutMs, kRetry, kIntervalMs),
        1);
    // The sign is turned on the way in, so a hue of 5 here comes from an answer of -5.
    EXPECT_STREQ(colour.Hue, "5");
    EXPECT_STREQ(colour.Saturation, "20");
    DEVORA_VALUE_TEXT hue = {}, saturation = {};
    put(hue.Text, "3");
    put(saturation.Text, "7");
    ASSERT_EQ(
        api.setColorAdjustValue(port.c_str(), hue, saturation, kTimeoutMs, kRetry, kIntervalMs), 1);
    // The state is read only after the device has taken in the saturation command.
    waitForCommand("QORSCANTOPRINTSATURATION=");
    Json state = device.state();
    // The sign is turned on the way out too: 3 is stored as -3.
    EXPECT_EQ(state["color"]["hue"], "-3");
    EXPECT_EQ(state["color"]["saturation"], "7");

    SCANNER_DENSITY_PARAMS params;
    ASSERT_EQ(api.getDensity(port.c_str(), nullptr, &params, kTimeoutMs, kRetry, kIntervalMs), 1);
    EXPECT_STREQ(params.Value[0][0], "12");
    // The first and the last of the 28 values show that the whole answer was placed.
    EXPECT_STREQ(params.Value[3][6], "226");
    put(params.Value[2][3], "99");
    ASSERT_EQ(api.setDensity(port.c_str(), params, kTimeoutMs, kRetry, kIntervalMs), 1);
    waitForCommand("DEFAULT QORXFERADJUSTRESULT");
    // Group 2, value 3 is number 2 * 7 + 3 = 17 in the device's flat list.
    EXPECT_EQ(device.state()["density"]["params"][17], "99");
}

TEST_F(DevoraDevsim, DownloadsADensityTable) {
    std::string table(1024, '\0');
    for (size_t i = 0; i < table.size(); ++i) {
        // The cast keeps the low eight bits, so the values wrap round: index 37 gives 259, stored
        // as 3. As 7 is odd, each byte value turns up, zero and control characters included.
        table[i] = static_cast<char>(i * 7);
    }
    // Bytes that would read as an exit sequence and a command line are table data all the same.
    table.replace(100, 23, "\x1b%-12345X@PJL INFO ID\r\n");
    char answer[256];
    // The size is passed separately because the table has zero bytes and cannot be measured as a C
    // string.
    ASSERT_EQ(api.setDensityData(port.c_str(), table.data(), static_cast<int32_t>(table.size()),
                                 answer, sizeof answer, kTimeoutMs, 0, 0),
              1);
    EXPECT_STREQ(answer, "PASSED\r\n\f");
    Json state = device.state();
    EXPECT_EQ(state["density"]["downloads"], 1);
    // The 23 bytes put in at 100 replaced as many, so the size is still 1024. Getting all of it
    // shows that the exit sequence inside did not end the data.
    EXPECT_EQ(state["density"]["tableSize"], 1024);
}

TEST_F(DevoraDevsim, ReadsTheDeviceStatus) {
    // The status is read over SNMP, so an agent is started with the device's state and address.
    // Its port is put into the environment before the call is made.
    testsupport::SnmpdOptions options = testsupport::SnmpdOptions::forDevice(device.state());
    options.address = device.address();
    testsupport::Snmpd agent(options);
    ::setenv("VERIRID_SNMP_PORT", std::to_string(agent.port()).c_str(), 1);
    // Neither 0 nor 1, so a call that does not write the result is noticed.
    int32_t ready = -1;
    EXPECT_EQ(api.getDeviceStatus(port.c_str(), &ready, 0, 0, 0), 1);
    EXPECT_EQ(ready, 1);
    ::unsetenv("VERIRID_SNMP_PORT");
}

TEST_F(DevoraDevsim, AnEchoCheckAndAnAsynchronousRead) {
    // The job is passed with its own exit sequences at both ends.
    const std::string job = "\x1b%-12345X@PJL ECHO Arvel<CR><LF>\x1b%-12345X";
    char buffer[512];
    UINT length = 0;
    ASSERT_EQ(api.dataSendReceive(port.c_str(), job.data(), static_cast<int32_t>(job.size()), 0,
                                  nullptr, buffer, sizeof buffer, &length, 5000, 1, 0, 0),
              1);
    EXPECT_EQ(std::string(buffer, length), "\f");

    // These are static because the callback is a plain function pointer: the lambda may not
    // capture anything, yet has to reach them.
    static std::mutex mutex;
    static std::condition_variable arrived;
    static std::string received;
    static bool done = false;
    auto callback = [](const char* text, int32_t n) {
        std::lock_guard<std::mutex> guard(mutex);
        // Copies the text, since the worker's answer is gone once the callback has returned.
        received.assign(text, static_cast<size_t>(n));
        done = true;
        arrived.notify_all();
    };
    // With a callback given there is no buffer and no length to fill; a result of 1 only means
    // that the worker was started.
    ASSERT_EQ(api.getEMailGroupAndItem(port.c_str(), callback, nullptr, 0, nullptr, kTimeoutMs,
                                       kRetry, kIntervalMs),
              1);
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a callback that ran before this wait began, as well as a wake-up
    // without cause. The lock is held again afterwards, so received can be read.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [] { return done; }));
    std::vector<Rows> book = parseSections(received);
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[1].size(), 5u);
}

namespace {

struct FaultCase {
    const char* what;
    // A JSON list of faults for the simulator; match limits a fault to commands that contain the
    // text.
    const char* rules;
    bool readSucceeds; // the fault only delays or splits the reply
};

// Runs the one test body below for each FaultCase, with the same fresh device and bound exports as
// the other tests.
class DevoraDevsimFault : public DevoraDevsim, public testing::WithParamInterface<FaultCase> {};

} // namespace

TEST_P(DevoraDevsimFault, AReadFailsClearlyOrSucceedsWhole) {
    const FaultCase& c = GetParam();
    const Json before = device.state();
    device.setFaults(c.rules);
    // The port reads what has arrived, so a late answer is caught by a later attempt.
    std::string text = read(api.getEMailGroupAndItem, 1, 1500);
    // Faults are removed before anything else, so the checks and the second read below see the
    // plain device.
    device.clearFaults();
    if (c.readSucceeds) {
        std::vector<Rows> book = parseSections(text);
        ASSERT_EQ(book.size(), 2u) << text;
        EXPECT_EQ(book[0].size(), 3u);
        EXPECT_EQ(book[1].size(), 5u);
    } else {
        // Even when the groups arrived and only the entries were hit, the call must not pass off
        // half a book as a result.
        EXPECT_EQ(text, "FAILED");
    }
    // Nothing the device holds was lost, and a clean read afterwards gets everything.
    EXPECT_EQ(device.state(), before);
    // Repeats the read without faults, which also shows that the failed one left nothing behind
    // that blocks the port.
    std::vector<Rows> book = parseSections(read(api.getEMailGroupAndItem));
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[1].size(), 5u);
}

// Each case's first text becomes part of its test name, so it has to be unique and made of
// letters, digits or underscores. Faults that match email_address hit the second list only, after
// the groups have been answered.
INSTANTIATE_TEST_SUITE_P(
    Faults, DevoraDevsimFault,
    testing::Values(
        FaultCase{"delay", R"([{"kind":"delay","ms":1500,"match":"email_address"}])", true},
        FaultCase{"pieces", R"([{"kind":"pieces","size":7,"gapMs":20}])", true},
        FaultCase{"garbage", R"([{"kind":"garbage","match":"email_group"}])", true},
        FaultCase{"drop", R"([{"kind":"drop","afterBytes":60,"match":"email_address"}])", false},
        FaultCase{"truncate", R"([{"kind":"truncate","bytes":80,"match":"email_address"}])", false},
        FaultCase{"replace", R"([{"kind":"replace","text":"FALSE","match":"email_address"}])",
                  false},
        FaultCase{"silence", R"([{"kind":"silence","match":"email_address"}])", false},
        FaultCase{"busy", R"([{"kind":"busy","ms":0}])", false}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.what); });

TEST_F(DevoraDevsim, WritesUnderFaultsLoseNothing) {
    const Json before = device.state();
    // A PIN job whose answer says FALSE fails the call: a device that reports a failed command
    // so, here the deletion of an account it does not have.
    Json falseAnswers = before;
    // Changes only the copy; before keeps the original state for restoring and comparing.
    falseAnswers["pin"]["failureAnswer"] = "FALSE";
    device.setState(falseAnswers);
    PIN_ITEM_RECORD record = {};
    put(record.Id, "#9999");
    record.Delete = 1;
    // No retries, as the same refusal would only be repeated.
    EXPECT_EQ(api.setPinItem(port.c_str(), &record, 1, kTimeoutMs, 0, 0), 0);
    // Puts the normal answers back, or the checks that follow would run against the altered
    // device.
    device.setState(before);
    // A PIN read whose inquiries are cut off is not handed on.
    device.setFaults(R"([{"kind":"truncate","bytes":30,"match":"JOBACCOUNTINQUIRE"}])");
    // A cut inquiry answer fails the whole list instead of leaving accounts out without notice.
    EXPECT_EQ(read(api.getPinItem, 1), "FAILED");
    device.clearFaults();
    EXPECT_EQ(device.state()["pin"], before["pin"]);
    // A device that is gone: the write fails.
    Json saved = device.stop();
    // The record itself is well formed, so the failure can only come from the device being gone.
    RESOURCE_ITEM_RECORD entry = {};
    put(entry.EntryNumber, "#01");
    put(entry.Name, "Only");
    put(entry.Value, "only@example.com");
    EXPECT_EQ(api.setEMailItem(port.c_str(), &entry, 1, 1000, 0, 0), 0);
    // stop() returned the state as it was at the end, which is compared because the device can no
    // longer be asked.
    EXPECT_EQ(saved["email"], before["email"]);
}
