// The PIN calls against a scripted job-account device: the list read in batches of 100, the
// re-inquiry of unanswered accounts, and the three write passes with their failure words.
#include <cstring>
#include <set>

#include "devora/devora.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

// The text stops just before the account ID, so a line that starts with it is an inquiry and the
// rest of that line is the ID.
const std::string kInquire = "@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=";

// A clock that notes, with every pause, how many port calls came before it.
class PortClock final : public platform::os::Clock {
public:
    explicit PortClock(FakePort& port) : m_port(port) {}
    // Time comes from the same manual clock that sleepMs passes its pauses to, so the code under
    // test sees one consistent time.
    uint64_t steadyMs() override { return m_manual.steadyMs(); }
    void sleepMs(uint32_t ms) override {
        size_t calls;
        {
            // The port's lock is released before this clock's own lock is taken. The two are never
            // held together, so their order cannot deadlock.
            std::lock_guard<std::mutex> guard(m_port.mutex);
            calls = m_port.calls.size();
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sleeps.emplace_back(ms, calls);
        m_manual.sleepMs(ms);
    }
    // The pauses taken between port call index and the one after it.
    std::vector<uint32_t> sleepsAfterCall(size_t index) {
        // A pause is stored with the number of calls made before it, while index counts from 0.
        // Pauses after the call at index 4 were therefore stored with 5, hence index + 1.
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<uint32_t> out;
        for (const auto& [ms, calls] : m_sleeps) {
            if (calls == index + 1) {
                out.push_back(ms);
            }
        }
        return out;
    }

private:
    FakePort& m_port;
    platform::os::ManualClock m_manual;
    std::mutex m_mutex;
    // Pairs of pause length in ms and number of port calls made by then, in the order the pauses
    // were taken.
    std::vector<std::pair<uint32_t, size_t>> m_sleeps;
};

// Fixture for the account list. A test calls serveAccounts first, then readList, and afterwards
// looks at what was written through inquiryJobs.
class DevoraPin : public DevoraTest {
protected:
    // A device with the given accounts; each inquiry answered unless answerLimit cuts the batch.
    void serveAccounts(int maxUsers, std::vector<std::string> ids) {
        // The list is kept in the fixture because the responder below reads it when a line
        // arrives, long after this method has returned.
        accounts = std::move(ids);
        respondPerLine([this, maxUsers](const std::string& line) -> std::string {
            if (line == "@PJL DINQUIRE QORJOBACCOUNTNUMMAXUSER") {
                return std::to_string(maxUsers) + "\r\n\f";
            }
            // The list reply holds one tab-led line per account and a closing form feed. With no
            // accounts it is the form feed alone.
            if (line == "@PJL INFO QORJOBACCOUNTID") {
                std::string list;
                for (const std::string& id : accounts) {
                    list += "\t" + id + "\r\n";
                }
                return list + "\f";
            }
            if (line.rfind(kInquire, 0) == 0) {
                std::lock_guard<std::mutex> guard(mutex);
                // The limit counts inquiry lines, not jobs. With 60 left, a batch of 100 gets
                // answers for its first 60 lines and silence for the other 40.
                if (answerLimit == 0) {
                    return {};
                }
                --answerLimit;
                // Every account gets the same rights, which the tests expect back as
                // "Enable,Disable" under the columns PRINT and COLOR.
                return "PRINT=ON\r\nCOLOR=OFF\r\n\f";
            }
            return {};
        });
    }

    // The IDs of each inquiry job written, in order.
    std::vector<std::vector<std::string>> inquiryJobs() {
        std::vector<std::vector<std::string>> jobs;
        for (const PortCall& call : port.callsOf(8)) {
            std::vector<std::string> ids;
            for (const std::string& line : commandLines(call.data)) {
                if (line.rfind(kInquire, 0) == 0) {
                    ids.push_back(line.substr(kInquire.size()));
                }
            }
            // The jobs that ask for the user maximum and the ID list hold no inquiry line. They
            // are left out, so the result counts batches only.
            if (!ids.empty()) {
                jobs.push_back(ids);
            }
        }
        return jobs;
    }

    // Returns the list text, or "FAILED" when the call returns 0. A real list starts with "ID=",
    // so the two cannot be confused. The last argument, 100, is the retry interval that a later
    // test looks for among the pauses.
    std::string readList(int retry = 0) {
        std::vector<char> buffer(200000);
        int32_t length = 0;
        if (!Devora_GetPinItem("IP_127.0.0.1", nullptr, buffer.data(),
                               static_cast<int32_t>(buffer.size()), &length, 2000, retry, 100)) {
            return "FAILED";
        }
        // The text is cut by the returned length, so a wrong length shows up in the tests.
        return std::string(buffer.data(), static_cast<size_t>(length));
    }

    // Gives consecutive IDs: numbered(3) is "1000", "1001", "1002". Up to 9000 IDs from the
    // default start have four digits, which the duplicate check in a later test depends on.
    static std::vector<std::string> numbered(int count, int from = 1000) {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(std::to_string(from + i));
        }
        return ids;
    }

    // Guards answerLimit, which both the responder and a test's own write hook change.
    std::mutex mutex;
    // The start value is far above the number of inquiries in these tests, so by default every
    // inquiry is answered.
    int answerLimit = 1 << 30;
    std::vector<std::string> accounts;
};

// Counts rows by the line end and "#" that lead into each one. The header has no "#" after a line
// end, so it is not counted, and a list without accounts gives 0.
size_t countRows(const std::string& list) {
    size_t rows = 0;
    for (size_t pos = list.find("\r\n#"); pos != std::string::npos;
         pos = list.find("\r\n#", pos + 1)) {
        ++rows;
    }
    return rows;
}

} // namespace

// 250 accounts must go out as 100, 100 and 50, with the last batch ending at 1000 + 249 = 1249.
TEST_F(DevoraPin, ReadsTheListInBatchesOfAHundred) {
    serveAccounts(300, numbered(250));
    PortClock portClock(port);
    platform::os::setClock(&portClock);
    std::string list = readList();
    // The fixture's clock goes back before the first ASSERT. A failed ASSERT leaves the test at
    // once, and the pointer set above would then refer to a destroyed local.
    platform::os::setClock(&clock);
    ASSERT_NE(list, "FAILED");
    // The device reports 300 users but the header says 256, so the cap applies to the stated
    // capacity as well as to the rows.
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "ID=0-999999999(256),PRINT,COLOR");
    EXPECT_EQ(countRows(list), 250u);
    EXPECT_NE(list.find("\r\n#1000,Enable,Disable\r\n"), std::string::npos);
    auto jobs = inquiryJobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].size(), 100u);
    EXPECT_EQ(jobs[1].size(), 100u);
    EXPECT_EQ(jobs[2].size(), 50u);
    EXPECT_EQ(jobs[2].back(), "1249");
    // Each batch opens the device for itself and waits 200 ms between write and read.
    EXPECT_EQ(port.openCount(), 2 + 3);
    // Once the read has returned, the port must not be left open.
    EXPECT_FALSE(port.open());
    // Holds positions in port.calls rather than the jobs themselves, so that the following call
    // and the pauses between the two can be looked up.
    std::vector<size_t> batchWrites;
    for (size_t i = 0; i < port.calls.size(); ++i) {
        if (port.calls[i].code == 8 && port.calls[i].data.find(kInquire) != std::string::npos) {
            batchWrites.push_back(i);
        }
    }
    ASSERT_EQ(batchWrites.size(), 3u);
    for (size_t write : batchWrites) {
        // The read must be the very next call after the write. Comparing the whole list of pauses
        // with {200} also rules out a second pause in between.
        ASSERT_EQ(port.calls.at(write + 1).code, 9u);
        EXPECT_EQ(portClock.sleepsAfterCall(write), (std::vector<uint32_t>{200}))
            << "after call " << write;
    }
}

// With 300 accounts on the device the last batch shrinks to 256 - 200 = 56, so accounts beyond the
// cap are not even asked for.
TEST_F(DevoraPin, ReadsAtMost256Accounts) {
    serveAccounts(300, numbered(300));
    std::string list = readList();
    EXPECT_EQ(countRows(list), 256u);
    auto jobs = inquiryJobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[2].size(), 56u);
}

// The first job asks for 1000 to 1099 and gets answers up to 1059. The one retry must then hold
// just the 40 accounts from 1060 on.
TEST_F(DevoraPin, AsksAgainOnlyForUnansweredAccounts) {
    serveAccounts(100, numbered(100));
    answerLimit = 60;
    // After the first 60 answers the device answers again.
    port.onWrite = [inner = port.onWrite, this](FakePort& p, const std::string& job) {
        // The responder runs first, so the first job still runs dry at 60 answers before the limit
        // is raised. The lock comes after it because the responder takes the same mutex, which
        // cannot be locked twice by one thread.
        inner(p, job);
        std::lock_guard<std::mutex> guard(mutex);
        if (answerLimit == 0) {
            answerLimit = 1 << 30;
        }
    };
    std::string list = readList(1);
    ASSERT_NE(list, "FAILED");
    EXPECT_EQ(countRows(list), 100u);
    auto jobs = inquiryJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].size(), 100u);
    ASSERT_EQ(jobs[1].size(), 40u);
    EXPECT_EQ(jobs[1].front(), "1060");
    // Every account appears once, in answer order.
    std::set<std::string> unique;
    for (size_t pos = list.find("\r\n#"); pos != std::string::npos;
         pos = list.find("\r\n#", pos + 1)) {
        // The ID starts three characters after the match, past the CR, LF and "#", and is four
        // digits long here.
        unique.insert(list.substr(pos + 3, 4));
    }
    // The row count alone would miss one account listed twice in place of another. The set drops
    // duplicates, so 100 entries prove 100 different accounts.
    EXPECT_EQ(unique.size(), 100u);
}

// Three of five accounts are answered, then none. The first attempt and two retries make three
// jobs, and the read fails instead of returning the three known rows.
TEST_F(DevoraPin, AnUnansweredBatchFailsTheRead) {
    serveAccounts(10, numbered(5));
    answerLimit = 3;
    EXPECT_EQ(readList(2), "FAILED");
    EXPECT_EQ(inquiryJobs().size(), 3u);
}

// An open that fails is treated differently from a missing answer: the read stops although three
// retries are allowed.
TEST_F(DevoraPin, ADeviceThatCannotBeOpenedForABatchEndsTheRead) {
    serveAccounts(10, numbered(5));
    // The two inquiries before the batches are served; then the port refuses every open.
    port.onWrite = [inner = port.onWrite](FakePort& p, const std::string& job) {
        // The list inquiry is answered before the port starts to refuse, so the failure falls on
        // the open for the first batch.
        inner(p, job);
        if (job.find("INFO QORJOBACCOUNTID") != std::string::npos) {
            std::lock_guard<std::mutex> guard(p.mutex);
            p.openResult = 183;
        }
    };
    EXPECT_EQ(readList(3), "FAILED");
    EXPECT_EQ(port.openCount(), 2 + 1); // no further attempts at the batch
    EXPECT_EQ(clock.countOf(100), 0u);  // and no retry interval waited
}

// An account is marked by its whole ID. 18790481920 begins with a reserved ID but has one digit
// more, so it stays an ordinary row.
TEST_F(DevoraPin, MarksTheReservedAccounts) {
    serveAccounts(10, {"0", "1879048192", "18790481920"});
    std::string list = readList();
    EXPECT_NE(list.find("\r\n#0,ORDER_ID,Enable,Disable\r\n"), std::string::npos);
    EXPECT_NE(list.find("\r\n#1879048192,ORDER_ID,Enable,Disable\r\n"), std::string::npos);
    EXPECT_NE(list.find("\r\n#18790481920,Enable,Disable\r\n"), std::string::npos);
}

// Without an answer to take rights from, the header ends after the capacity and names no columns.
TEST_F(DevoraPin, NoAccountsGiveTheHeaderAlone) {
    serveAccounts(20, {});
    EXPECT_EQ(readList(), "ID=0-999999999(20)\r\n");
    // A list that does not fit the caller's buffer is not handed on.
    serveAccounts(20, numbered(3));
    char small[16];
    int32_t length = 0;
    EXPECT_EQ(Devora_GetPinItem("IP_127.0.0.1", nullptr, small, sizeof small, &length, 2000, 0, 0),
              0);
    // The call returns 0 yet still reports a length, and that length is larger than the 16 bytes
    // offered.
    EXPECT_GT(length, 16);
}

// The result is 1 when the device says the job account system is OFF. ON and a missing answer both
// give 0.
TEST_F(DevoraPin, ChecksTheJobAccountSystem) {
    struct Case {
        std::string answer;
        BOOL enabled;
    } cases[] = {{"OFF\r\n\f", 1}, {"ON\r\n\f", 0}, {"", 0}};
    for (const Case& c : cases) {
        // Clears the calls and the script of the previous case, so each answer is tested on its
        // own.
        port.reset();
        respondPerLine([&](const std::string& line) {
            return line == "@PJL DINQUIRE QORJOBACCOUNTSYSTEM" ? c.answer : std::string();
        });
        EXPECT_EQ(Devora_PinIDSettingIsEnable("IP_127.0.0.1", 2000, 0, 0), c.enabled) << c.answer;
    }
}

namespace {

class DevoraPinWrite : public DevoraPin {
protected:
    // Answers every command "OK" except those whose line contains failLine.
    void serveCommands(const std::string& failLine = "", const std::string& word = "") {
        // Both texts are captured by value because the responder outlives this call. The check for
        // an empty failLine is needed since an empty text is found in every line and would make
        // all commands fail.
        respondPerLine([failLine, word](const std::string& line) {
            return !failLine.empty() && line.find(failLine) != std::string::npos
                       ? word + "\r\n\f"
                       : std::string("OK\r\n\f");
        });
    }
    std::vector<std::vector<std::string>> jobs() {
        std::vector<std::vector<std::string>> out;
        for (const PortCall& call : port.callsOf(8)) {
            out.push_back(commandLines(call.data));
        }
        return out;
    }
};

// Builds delete records for "#5000" upwards. The other fields stay zero, so these records take
// part in the delete pass only.
std::vector<PIN_ITEM_RECORD> deletions(int count) {
    std::vector<PIN_ITEM_RECORD> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        put(records[static_cast<size_t>(i)].Id, "#" + std::to_string(5000 + i));
        records[static_cast<size_t>(i)].Delete = 1;
    }
    return records;
}

} // namespace

// The order across the jobs is deletes, then registrations, then attributes. 150 deletes fill two
// jobs, and the two new accounts share one registration job.
TEST_F(DevoraPinWrite, SendsThePassesInJobsOfAHundred) {
    std::vector<PIN_ITEM_RECORD> records = deletions(150);
    PIN_ITEM_RECORD added = {};
    put(added.Id, "#42");
    added.Registration = 1;
    put(added.Print, "Enable");
    put(added.Fax, "Disable");
    records.push_back(added);
    // This account only has a right enabled. It is registered but gets no attribute line, unlike
    // #42, whose disabled fax right brings both of its settings into one.
    PIN_ITEM_RECORD granted = {};
    put(granted.Id, "#43");
    granted.Registration = 1;
    put(granted.Print, "Enable");
    records.push_back(granted);
    serveCommands();
    ASSERT_EQ(Devora_SetPinItem("IP_127.0.0.1", records.data(),
                                static_cast<int32_t>(records.size()), 2000, 0, 0),
              1);
    auto sent = jobs();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].size(), 100u);
    EXPECT_EQ(sent[0][0], "@PJL QORJOBACCOUNTID DELETE=5000");
    EXPECT_EQ(sent[1].size(), 50u);
    EXPECT_EQ(sent[2], (std::vector<std::string>{"@PJL QORJOBACCOUNTID REGISTRATION=42",
                                                 "@PJL QORJOBACCOUNTID REGISTRATION=43"}));
    EXPECT_EQ(sent[3],
              (std::vector<std::string>{
                  "@PJL QORJOBACCOUNTATTRIBUTE JOBACCOUNTID=42 ATTRIBUTE=\"PRINT=ON FAX=OFF\""}));
}

// 5001 lies in the first job and 5120 in the second, which starts at 5100. A failure word in
// either must make the whole call return 0.
TEST_F(DevoraPinWrite, EveryJobIsCheckedForBothFailureWords) {
    struct Case {
        const char* failing;
        const char* word;
    } cases[] = {{"DELETE=5001", "FAILED"},
                 {"DELETE=5001", "FALSE"},
                 {"DELETE=5120", "FAILED"},
                 {"DELETE=5120", "FALSE"}};
    for (const Case& c : cases) {
        port.reset();
        serveCommands(c.failing, c.word);
        std::vector<PIN_ITEM_RECORD> records = deletions(150);
        EXPECT_EQ(Devora_SetPinItem("IP_127.0.0.1", records.data(), 150, 2000, 0, 0), 0)
            << c.failing << " " << c.word;
        EXPECT_EQ(port.callsOf(8).size(), 2u); // the later job is sent all the same
    }
}

TEST_F(DevoraPinWrite, RefusesRecordsWithoutAValidId) {
    serveCommands();
    std::vector<PIN_ITEM_RECORD> records = deletions(3);
    // The line end in this ID would begin a new command in the job. The two valid records before
    // it are not sent either, so all IDs are checked before the first write.
    put(records[2].Id, "#12\r\n@PJL X");
    EXPECT_EQ(Devora_SetPinItem("IP_127.0.0.1", records.data(), 3, 2000, 0, 0), 0);
    EXPECT_TRUE(port.allWritten().empty());
    // An empty record list is refused too.
    EXPECT_EQ(Devora_SetPinItem("IP_127.0.0.1", records.data(), 0, 2000, 0, 0), 0);
    // A device that answers nothing fails the write.
    port.reset();
    std::vector<PIN_ITEM_RECORD> ok = deletions(2);
    EXPECT_EQ(Devora_SetPinItem("IP_127.0.0.1", ok.data(), 2, 2000, 0, 0), 0);
}
