// The address-book and scan-profile calls against the scripted port: their jobs byte for byte,
// the combined reads' repeat rule, and the writes.
#include <cstring>
#include <map>

#include "devora/devora.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

// Runs the exported calls against a scripted port and compares what they write, how often they try
// and what length they report. Read tests fill lists and call serveLists, which answers a line
// only when it equals the one readLine builds for a stored location. Write tests fill records and
// check the bytes sent, or that the port was not opened at all when a list is refused. Tests with
// several cases reset the port between them, so each check sees its own traffic only.
std::string readLine(const std::string& location) {
    return "@PJL QORRESOURCEREAD LOCATION=\"" + location + "\"";
}

class DevoraCalls : public DevoraTest {
protected:
    // A device that answers each read with the list stored for its location.
    void serveLists() {
        // The lambda looks into lists when a line arrives, not when it is installed, so it serves
        // whatever the map holds at that moment.
        respondPerLine([this](const std::string& line) -> std::string {
            for (const auto& [location, list] : lists) {
                if (line == readLine(location)) {
                    return list;
                }
            }
            // Lines that match no stored location get no answer text.
            return {};
        });
    }
    std::map<std::string, std::string> lists;
};

using ReadExport = decltype(&Devora_GetEMailGroup);

} // namespace

TEST_F(DevoraCalls, SingleReadsAskForTheirLocation) {
    struct Case {
        ReadExport call;
        const char* location;
    } cases[] = {{Devora_GetEMailGroup, "email_group"},
                 {Devora_GetEMailItem, "email_address"},
                 {Devora_GetFaxGroup, "fax_group"},
                 {Devora_GetFaxItem, "fax_number"},
                 {Devora_GetProfileItem, "server_profile"}};
    for (const Case& c : cases) {
        port.reset();
        lists = {{c.location, std::string("EntryNumber,Name\r\n1,") + c.location + "\r\n\f"}};
        serveLists();
        char buffer[1024];
        int32_t length = 0;
        ASSERT_EQ(c.call("IP_127.0.0.1", nullptr, buffer, sizeof buffer, &length, 2000, 1, 0), 1)
            << c.location;
        // The whole traffic is compared, so an extra command or a second try would fail here too.
        EXPECT_EQ(port.allWritten(), kUel + readLine(c.location) + "\r\n" + kUel);
        // The form feed is part of the reply and counted in length.
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), lists[c.location]);
    }
}

TEST_F(DevoraCalls, CombinedReadJoinsGroupsAndEntries) {
    // The answer holds the group list first and the entries after it, each with its own header
    // line and form feed.
    lists = {{"fax_group", "EntryNumber,Name,Members\r\n1,G,2\r\n\f"},
             {"fax_number", "EntryNumber,Name,FaxNumber\r\n2,B,456\r\n\f"}};
    serveLists();
    char buffer[2048];
    int32_t length = 0;
    ASSERT_EQ(Devora_GetFaxGroupAndItem("IP_127.0.0.1", nullptr, buffer, sizeof buffer, &length,
                                        2000, 1, 0),
              1);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)),
              lists["fax_group"] + lists["fax_number"]);
    // Synchronously the two lists are read in two jobs.
    EXPECT_EQ(port.callsOf(8).size(), 2u);
}

TEST_F(DevoraCalls, CombinedReadAcceptsOnlyAnswersLongerThanTheirHeader) {
    // An answer of n characters: padding, then the device's line end and form feed.
    auto answerOf = [](size_t n) { return std::string(n - 3, 'x') + "\r\n\f"; };
    using CombinedRead = decltype(&Devora_GetEMailGroupAndItem);
    // A header line counts without its line end: EntryNumber,Name,Members is 24 characters, so a
    // group answer of 24 is refused and one of 25 accepted. For fax entries the limit is 26. With
    // a retry of 2 a refused list is tried 3 times with 2 pauses; refused groups end the call
    // there, while refused entries add their 3 tries to the one for the groups, making 4 jobs.
    struct Case {
        const char* what;
        CombinedRead call;
        const char* groups;
        const char* items;
        size_t groupLength, itemLength;
        BOOL ok;
        size_t jobs;      // whole exchanges: each list tried up to retry + 1 times
        size_t intervals; // pauses between the tries of a list
        // When only the entries fail, the length of the accepted groups is still reported, as 25;
        // on success it is the sum, such as 25 + 30 = 55.
        int32_t length;   // the reply length reported
    } cases[] = {
        {"groups as long as their header", Devora_GetEMailGroupAndItem, "email_group",
         "email_address", 24, 40, 0, 3, 2, 0},
        {"e-mail entries as long as their header", Devora_GetEMailGroupAndItem, "email_group",
         "email_address", 25, 29, 0, 4, 2, 25},
        {"e-mail lists one longer", Devora_GetEMailGroupAndItem, "email_group", "email_address", 25,
         30, 1, 2, 0, 55},
        {"fax entries as long as their header", Devora_GetFaxGroupAndItem, "fax_group",
         "fax_number", 25, 26, 0, 4, 2, 25},
        {"fax lists one longer", Devora_GetFaxGroupAndItem, "fax_group", "fax_number", 25, 27, 1, 2,
         0, 52},
    };
    for (const Case& c : cases) {
        port.reset();
        clock.clear();
        lists = {{c.groups, answerOf(c.groupLength)}, {c.items, answerOf(c.itemLength)}};
        serveLists();
        char buffer[2048];
        // Starts at a value that no case expects, so a call that leaves length alone is noticed.
        int32_t length = 7;
        EXPECT_EQ(c.call("IP_127.0.0.1", nullptr, buffer, sizeof buffer, &length, 2000, 2, 1500),
                  c.ok)
            << c.what;
        EXPECT_EQ(port.callsOf(8).size(), c.jobs) << c.what;
        // Every exchange was answered at its first attempt, so each 1,500 ms pause lies between
        // two tries of a list.
        EXPECT_EQ(clock.countOf(1500), c.intervals) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

TEST_F(DevoraCalls, WritesSendTheListWithItsExactSize) {
    RESOURCE_ITEM_RECORD items[2] = {};
    put(items[0].EntryNumber, "1");
    put(items[0].Name, "A");
    put(items[0].Value, "0123");
    put(items[1].EntryNumber, "2");
    // The angle brackets and letters are ordinary characters of the name, so they go out unchanged
    // and count towards SIZE.
    put(items[1].Name, "B<CR><LF>");
    put(items[1].Value, "456");
    ASSERT_EQ(Devora_SetFaxItem("IP_127.0.0.1", items, 2, 2000, 0, 0), 1);
    const std::string payload = "EntryNumber,Name,FaxNumber\r\n1,A,0123\r\n2,B<CR><LF>,456\r\n";
    // SIZE counts the payload alone: 28 bytes of header line, 10 for the first row and 17 for the
    // second give 55.
    EXPECT_EQ(port.allWritten(), kUel + "@PJL QORRESOURCEWRITE LOCATION=\"fax_number\" SIZE=" +
                                     std::to_string(payload.size()) + "\r\n" + payload + kUel);
    EXPECT_TRUE(port.callsOf(9).empty());

    port.reset();
    // Null with a count of 0 is a valid empty list, sent with SIZE=0 and without even a header
    // line.
    ASSERT_EQ(Devora_SetEMailGroup("IP_127.0.0.1", nullptr, 0, 2000, 0, 0), 1);
    EXPECT_EQ(port.allWritten(),
              kUel + "@PJL QORRESOURCEWRITE LOCATION=\"email_group\" SIZE=0\r\n" + kUel);

    // A missing array or a negative count is refused rather than emptying the device's list.
    port.reset();
    EXPECT_EQ(Devora_SetEMailItem("IP_127.0.0.1", nullptr, 3, 2000, 0, 0), 0);
    EXPECT_EQ(Devora_SetEMailItem("IP_127.0.0.1", items, -1, 2000, 0, 0), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraCalls, ARecordThatWouldBreakTheDevicesRowIsNotSent) {
    RESOURCE_ITEM_RECORD items[2] = {};
    put(items[0].EntryNumber, "#01");
    put(items[0].Name, "Good");
    put(items[0].Value, "good@example.com");
    put(items[1].EntryNumber, "#02");
    put(items[1].Value, "evil@example.com");
    // In turn: a line end inside quotes, an ESC, a comma without quotes, and a quote that is never
    // closed. The first record is good each time, yet nothing is sent, since one refused record
    // refuses the list.
    for (const char* name : {"\"Evil\r\n#03\"", "Evil\x1b%-12345X", "Doe, J", "\"Doe, J"}) {
        port.reset();
        put(items[1].Name, name);
        EXPECT_EQ(Devora_SetEMailItem("IP_127.0.0.1", items, 2, 2000, 0, 0), 0) << name;
        // The refusal comes before the port is opened, so the device sees no half-made job.
        EXPECT_EQ(port.openCount(), 0) << name;
    }
    SERVER_PROFILE_RECORD_VER2 profile = {};
    put(profile.EntryNumber, "1");
    put(profile.Password, "pw\r\n");
    EXPECT_EQ(Devora_SetProfileItemVer2("IP_127.0.0.1", &profile, 1, 2000, 0, 0), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraCalls, AWriteLargerThanTheWorkBufferIsSentWhole) {
    std::vector<RESOURCE_ITEM_RECORD> items(200);
    std::string address(200, 'v');
    address.append("@example.com");
    for (size_t i = 0; i < items.size(); ++i) {
        put(items[i].EntryNumber, std::to_string(i + 1));
        // A row is at least 1 + 1 + 300 + 1 + 212 + 2 = 517 bytes, so 200 rows pass 103,000 and
        // are well above the 51,200 checked below.
        put(items[i].Name, std::string(300, 'n'));
        put(items[i].Value, address);
    }
    ASSERT_EQ(Devora_SetEMailItem("IP_127.0.0.1", items.data(), 200, 2000, 0, 0), 1);
    std::string written = port.allWritten();
    EXPECT_GT(written.size(), 51200u);
    // stoul stops at the line end after the digits, so only the number is read.
    size_t size = std::stoul(written.substr(written.find("SIZE=") + 5));
    size_t payloadStart = written.find("\r\n") + 2;
    // The payload runs from the end of the command line to the closing exit sequence, which is not
    // part of SIZE.
    EXPECT_EQ(size, written.size() - payloadStart - kUel.size());
}

TEST_F(DevoraCalls, ProfileWritesUseTheirForm) {
    SERVER_PROFILE_RECORD_VER2 profile = {};
    put(profile.EntryNumber, "1");
    put(profile.Name, "Scan");
    ASSERT_EQ(Devora_SetProfileItemVer2("IP_127.0.0.1", &profile, 1, 2000, 0, 0), 1);
    // These two names are neighbours only in the 25-column header; the 21-column one has
    // PortNumber before UserID.
    EXPECT_NE(port.allWritten().find("FTPPassiveMode,UserID"), std::string::npos);
    port.reset();
    SERVER_PROFILE_RECORD old = {};
    put(old.EntryNumber, "1");
    ASSERT_EQ(Devora_SetProfileItem("IP_127.0.0.1", &old, 1, 2000, 0, 0), 1);
    EXPECT_NE(port.allWritten().find("ColorCompresstionRate"), std::string::npos);
    EXPECT_NE(port.allWritten().find("server_profile"), std::string::npos);
}
