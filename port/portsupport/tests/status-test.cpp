// Device status parsing and rating: replies in, records out; the status tables from the file and
// built in; malformed and oversized replies.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "portsupport/status.h"
#include "porttest/temp-suite.h"

namespace {

using porttest::TempSuite;

// Feeds reply texts to GetStatusCodeFromReadData and single codes to GetStatusLevel, and compares
// what comes back with expected records and ratings. parse() makes the call, has copyList() check
// and copy the returned list, then frees it, so tests work on plain vectors. Tests whose result
// depends on the status tables build a TempSuite first, since its settings and files decide which
// tables apply. withoutStatusFile() selects the built-in tables, while writeFile() puts a test's
// own table file in place.
struct Entry {
    DWORD index, code, level;
    std::string text;
    // Tells an entry without a text from one with an empty text, since both are copied as an empty
    // string.
    bool hasText;
};

// One block of a reply. As the tests below show, kind is 1 for INFO STATUS, 2 for USTATUS DEVICE,
// 3 for USTATUS TIMED, 4 for INFO QORSTATUS and 5 for USTATUS QORDEVICE. The strings are copies,
// so a record stays usable after the list is freed.
struct Record {
    DWORD code, level, online, kind;
    std::string display;
    std::vector<Entry> entries;
};

// Checks the layout of every block of a list and copies it out.
std::vector<Record> copyList(STATUS_BUFFER* list) {
    std::vector<Record> out;
    for (STATUS_BUFFER* r = list; r; r = r->next) {
        EXPECT_TRUE(portsupport::gmem::isLive(r));
        // The text sits in the same block directly behind the struct, with its terminator counted
        // in size but not in displayLength. For "READY" the length is 5 and the size is the struct
        // plus 6.
        EXPECT_EQ(r->size, sizeof(STATUS_BUFFER) + r->displayLength + 1);
        EXPECT_EQ(r->display, reinterpret_cast<char*>(r + 1));
        // Fails when the text holds a NUL byte, because strlen would then stop before
        // displayLength.
        EXPECT_EQ(std::strlen(r->display), r->displayLength);
        Record rec{r->code, r->level, r->online, r->kind, r->display, {}};
        for (STATUS_ENTRY* e = r->entries; e; e = e->next) {
            // Entries are blocks of their own, so each is looked up separately from the record
            // that points to it.
            EXPECT_TRUE(portsupport::gmem::isLive(e));
            if (e->text) {
                EXPECT_EQ(e->size, sizeof(STATUS_ENTRY) + e->textLength + 1);
                EXPECT_EQ(e->text, reinterpret_cast<char*>(e + 1));
                EXPECT_EQ(std::strlen(e->text), e->textLength);
            } else {
                // Without a text not even a terminator is added, so the block is just the struct.
                EXPECT_EQ(e->size, sizeof(STATUS_ENTRY));
                EXPECT_EQ(e->textLength, 0u);
            }
            rec.entries.push_back(
                {e->index, e->code, e->level, e->text ? e->text : "", e->text != nullptr});
        }
        out.push_back(std::move(rec));
    }
    return out;
}

// The outcome of one call. The numbers start at -1, so an output that the call did not write can
// be told from a real 0.
struct Parsed {
    BOOL ok = FALSE;
    uint32_t error = 0;
    int format = -1, count = -1, pages = -1;
    std::vector<Record> records;
};

// Runs one reply through the parser and checks the list in passing: count must match the number of
// linked records, and a failed call must leave no list.
Parsed parse(const std::string& reply) {
    Parsed p;
    // A bogus non-null pointer, so that the nullptr check after a failed call proves that the call
    // cleared the output.
    STATUS_BUFFER* list = reinterpret_cast<STATUS_BUFFER*>(1);
    // A marker value: a later 0 shows that the call itself reset the last error.
    platform::os::setLastError(12345);
    // The length goes along with the data, so replies may hold NUL bytes, which the random replies
    // below make use of.
    p.ok = GetStatusCodeFromReadData(&p.format, reply.data(), static_cast<DWORD>(reply.size()),
                                     &list, &p.count, &p.pages);
    // Read straight after the call, before the checks and the free below can change it.
    p.error = platform::os::lastError();
    if (p.ok) {
        p.records = copyList(list);
        EXPECT_EQ(static_cast<int>(p.records.size()), p.count);
        // The records have been copied by now, so nothing refers to the list any longer.
        EXPECT_TRUE(StatusBufferFree(list));
    } else {
        EXPECT_EQ(list, nullptr);
    }
    return p;
}

// The header line that opens a block of kind 2. Tests append the block's lines and a closing form
// feed.
const std::string kDevice = "@PJL USTATUS DEVICE\r\n";

// The suite folder of a test whose status table file is missing: the built-in tables apply.
std::string withoutStatusFile() {
    return TempSuite::withSetting(TempSuite::shippedSettings(), "DLLFileName", "FILE_STATUS_DAT",
                                  "missing.dat");
}

TEST(status_parse, DeviceBlockGivesOneRecord) {
    TempSuite suite(withoutStatusFile());
    // The form feed ends the block. ONLINE=TRUE arrives in the record as 1, and the quotes around
    // the display text are not part of it.
    auto p = parse(kDevice + "CODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.error, 0u);
    EXPECT_EQ(p.format, STATUS_FORMAT_RECORDS);
    EXPECT_EQ(p.pages, 0);
    ASSERT_EQ(p.records.size(), 1u);
    const Record& r = p.records[0];
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.code, 10001u);
    EXPECT_EQ(r.level, STATUS_NORMAL);
    EXPECT_EQ(r.display, "READY");
    EXPECT_EQ(r.online, 1u);
    EXPECT_TRUE(r.entries.empty());
}

TEST(status_parse, EntriesCodesAndLevels) {
    TempSuite suite(withoutStatusFile());
    {
        auto p = parse(kDevice + "CODE=40021\r\nDISPLAY=\"CLOSE DOOR\"\r\nONLINE=FALSE\r\n\f");
        ASSERT_EQ(p.records.size(), 1u);
        // The code is rated together with the online flag, here 0, although ONLINE comes after
        // CODE in the reply.
        EXPECT_EQ(p.records[0].level, STATUS_ALARM);
        EXPECT_EQ(p.records[0].online, 0u);
    }
    {
        // A further entry by index, with its own text; an unknown code keeps level 0.
        auto p = parse(kDevice + "CODE=40000\r\nCODE2=10003\r\nDISPLAY2=\"WARMING\"\r\n"
                                 "CODE3=99999\r\nONLINE=TRUE\r\n\f");
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.code, 40000u);
        // DISPLAY2 belongs to the entry with index 2, so the record's own text stays empty.
        EXPECT_EQ(r.display, "");
        ASSERT_EQ(r.entries.size(), 2u);
        // The number behind CODE is kept as the index, so entries start at 2: the unnumbered CODE
        // is the record itself.
        EXPECT_EQ(r.entries[0].index, 2u);
        EXPECT_EQ(r.entries[0].code, 10003u);
        EXPECT_EQ(r.entries[0].text, "WARMING");
        EXPECT_EQ(r.entries[1].index, 3u);
        EXPECT_EQ(r.entries[1].level, 0u);
        // CODE3 came without a DISPLAY3, which gives a null text and not an empty one.
        EXPECT_FALSE(r.entries[1].hasText);
    }
    {
        // After ONLINE, bare codes become entries numbered from 1, rated with the online flag.
        auto p = parse("@PJL INFO QORSTATUS\r\nCODE=40000\r\nONLINE=FALSE\r\n41101\r\n10003 \r\n"
                       "123456\r\n\f");
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.kind, 4u);
        // Three bare lines follow ONLINE but only two become entries. The blank behind 10003 is
        // accepted, while 123456 has six digits and is passed over without dropping the block.
        ASSERT_EQ(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[0].index, 1u);
        EXPECT_EQ(r.entries[0].code, 41101u);
        // ONLINE=FALSE makes this an alarm. The same range is only a warning when online, as 41100
        // shows in the rating cases.
        EXPECT_EQ(r.entries[0].level, STATUS_ALARM);
        EXPECT_EQ(r.entries[1].index, 2u);
        EXPECT_EQ(r.entries[1].code, 10003u);
    }
}

// One reply with its expected outcome. The name becomes part of the test name, so it has to be
// unique and made of letters, digits or underscores.
struct ReplyCase {
    const char* name;
    std::string reply;
    int records; // -1: FALSE
    int pages;
};

class status_parse_cases : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(status_parse_cases, Reply) {
    TempSuite suite(withoutStatusFile());
    const ReplyCase& c = GetParam();
    auto p = parse(c.reply);
    // Pages are counted even when the call returns FALSE: three page blocks give no record but a
    // count of 3.
    EXPECT_EQ(p.pages, c.pages);
    if (c.records < 0) {
        EXPECT_FALSE(p.ok);
        // parse() had set 12345 before the call, so 0 means that the call cleared it.
        EXPECT_EQ(p.error, 0u) << "no block is not an error";
    } else {
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(static_cast<int>(p.records.size()), c.records);
    }
}

// The body of a valid block without its header, so that it can follow any header line. Its form
// feed lets the next header start a new block.
const std::string kOk = "CODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n\f";

// The rejected replies mostly hold a single block with one fault, which drops that whole block and
// leaves nothing to return, hence -1. CODE, CODE0 and CODE1 all name the status itself, so two of
// them in one block count as a duplicate. A code must be exactly five digits in a row: 1000,
// 100011 and "100 01" all fail. Blanks and further equals signs around a value are accepted, and a
// last line without its line end is ignored.
INSTANTIATE_TEST_SUITE_P(
    , status_parse_cases,
    ::testing::Values(
        ReplyCase{"TwoStatusLines", kDevice + "CODE=10001\r\nCODE1=10002\r\n\f", -1, 0},
        ReplyCase{"IndexZeroIsTheStatus", kDevice + "CODE0=10001\r\nCODE=10002\r\n\f", -1, 0},
        ReplyCase{"FurtherEntryFirst", kDevice + "CODE2=10001\r\nCODE=10002\r\n\f", -1, 0},
        ReplyCase{"DisplayOfMissingEntry", kDevice + "CODE=10001\r\nDISPLAY2=\"X\"\r\n\f", -1, 0},
        ReplyCase{"DisplayWithoutQuotes", kDevice + "CODE=10001\r\nDISPLAY=READY\r\n\f", -1, 0},
        ReplyCase{"EmptyDisplay", kDevice + "CODE=10001\r\nDISPLAY=\"\"\r\n\f", -1, 0},
        ReplyCase{"OnlineMaybe", kDevice + "CODE=10001\r\nONLINE=MAYBE\r\n\f", -1, 0},
        ReplyCase{"FourDigitCode", kDevice + "CODE=1000\r\n\f", -1, 0},
        ReplyCase{"SixDigitCode", kDevice + "CODE=100011\r\n\f", -1, 0},
        ReplyCase{"DigitsSplit", kDevice + "CODE=100 01\r\n\f", -1, 0},
        ReplyCase{"BlanksAndEquals", kDevice + "CODE \t= =10001 =\r\nONLINE= \tTRUE\r\n\f", 1, 0},
        ReplyCase{"ThreePages",
                  "@PJL USTATUS PAGE\r\n1\r\n\f@PJL USTATUS PAGE\r\n2\r\n\f"
                  "@PJL USTATUS PAGE\r\n3\r\n\f",
                  -1, 3},
        ReplyCase{"PagesAndStatus", "@PJL USTATUS PAGE\r\n" + kDevice + kOk, 1, 1},
        ReplyCase{"HeaderWithoutCr", "@PJL USTATUS DEVICE\n" + kOk, -1, 0},
        ReplyCase{"HeaderLowerCase", "@PJL ustatus DEVICE\r\n" + kOk, -1, 0},
        ReplyCase{"OtherLinesSkipped",
                  "\x1b%-12345X@PJL ECHO x\r\n@PJL INFO ID\r\n" + kDevice + kOk, 1, 0},
        ReplyCase{"NoFormFeedAtTheEnd", kDevice + "CODE=10001\r\nONLINE=TRUE\r\n", 1, 0},
        ReplyCase{"FormFeedInsideTheHeader", "@PJL USTATUS \fDEVICE\r\n" + kOk, -1, 0},
        ReplyCase{"UnterminatedLineIgnored", kDevice + "CODE=10001\r\nDISPLAY=\"REA", 1, 0},
        ReplyCase{"AllFiveKinds",
                  "@PJL INFO STATUS\r\n" + kOk + "@PJL USTATUS DEVICE\r\n" + kOk +
                      "@PJL USTATUS TIMED\r\n" + kOk + "@PJL INFO QORSTATUS\r\n" + kOk +
                      "@PJL USTATUS QORDEVICE\r\n" + kOk,
                  5, 0},
        // A dropped block does not hide the blocks behind it.
        ReplyCase{"DroppedThenGood", kDevice + "CODE=10001\r\nCODE=10002\r\n\f" + kDevice + kOk, 1,
                  0}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(status_parse, RecordKindsInOrder) {
    TempSuite suite(withoutStatusFile());
    auto p = parse("@PJL USTATUS TIMED\r\n" + kOk + "@PJL INFO STATUS\r\n" + kOk +
                   "@PJL USTATUS QORDEVICE\r\n" + kOk);
    // Records follow the order of the blocks in the reply, not the order of their kind numbers: 3,
    // 1, 5.
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[0].kind, 3u);
    EXPECT_EQ(p.records[1].kind, 1u);
    EXPECT_EQ(p.records[2].kind, 5u);
}

TEST(status_parse, ArgumentsAndFree) {
    // Starts at 7 so that the 0 below shows the page count being cleared even when the call is
    // refused.
    int pages = 7;
    STATUS_BUFFER* list = nullptr;
    const char data[] = "x";
    EXPECT_FALSE(GetStatusCodeFromReadData(nullptr, nullptr, 1, &list, nullptr, &pages));
    // 87 is the Win32 code for an invalid parameter. It is expected for null data, a length of 0
    // and a missing list pointer alike.
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_EQ(pages, 0);
    EXPECT_FALSE(GetStatusCodeFromReadData(nullptr, data, 0, &list, nullptr, nullptr));
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_FALSE(GetStatusCodeFromReadData(nullptr, data, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(platform::os::lastError(), 87u);
    EXPECT_FALSE(StatusBufferFree(nullptr));
    EXPECT_EQ(platform::os::lastError(), 87u);

    // Only the pointers given are written.
    const std::string reply = kDevice + kOk;
    // Format, count and page pointers are optional, while the list pointer is required.
    ASSERT_TRUE(GetStatusCodeFromReadData(nullptr, reply.data(), static_cast<DWORD>(reply.size()),
                                          &list, nullptr, nullptr));
    ASSERT_NE(list, nullptr);
    // Keeps the address of the first block so that its state can be looked up after the free.
    STATUS_BUFFER* block = list;
    EXPECT_TRUE(StatusBufferFree(list));
    EXPECT_FALSE(portsupport::gmem::isLive(block));
}

// The records built from one reply are bounded: 256 blocks of at most 256 codes each.
TEST(status_parse, OutputIsBounded) {
    TempSuite suite(withoutStatusFile());
    std::string many;
    // With 300 blocks offered, the last 44 add no record, and the call still delivers the first
    // 256.
    for (int i = 0; i < 300; ++i)
        many += kDevice + kOk;
    auto p = parse(many);
    EXPECT_EQ(p.count, 256);

    std::string wide = kDevice + "CODE=10001\r\n";
    // Indexes 2 to 400 offer 399 further codes. The block's own code takes one of the 256 places,
    // which leaves 255 entries.
    for (int i = 2; i <= 400; ++i)
        wide += "CODE" + std::to_string(i) + "=10003\r\nDISPLAY" + std::to_string(i) + "=\"W\"\r\n";
    wide += "ONLINE=TRUE\r\n\f";
    p = parse(wide);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].entries.size(), 255u) << "the entry bound keeps the block itself";
}

// Replies of random fragments never crash, never build more than the bounds, and always give a
// well-formed list.
TEST(status_fuzz, RandomRepliesGiveWellFormedLists) {
    TempSuite suite(withoutStatusFile());
    // Pieces of valid replies mixed with separators and broken values, so that many replies come
    // close to being valid. The long CODE index does not fit 32 bits. The NUL byte is built with a
    // count because a "\0" literal would convert to an empty string.
    const std::vector<std::string> fragments = {"@PJL USTATUS DEVICE\r\n",
                                                "@PJL INFO STATUS\r\n",
                                                "@PJL USTATUS PAGE\r\n",
                                                "@PJL INFO QORSTATUS\r\n",
                                                "CODE=",
                                                "CODE2=",
                                                "CODE9999999999=",
                                                "DISPLAY=\"",
                                                "DISPLAY2=\"",
                                                "\"",
                                                "ONLINE=TRUE",
                                                "ONLINE=FALSE",
                                                "\r\n",
                                                "\n",
                                                "\f",
                                                "@",
                                                "10001",
                                                "41150",
                                                "4",
                                                " ",
                                                "\t",
                                                "=",
                                                std::string(1, '\0'),
                                                "\xff\xfe",
                                                "@PJL"};
    // The fixed seed repeats the same replies on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string reply;
        const int n = std::uniform_int_distribution<int>(1, 200)(random);
        for (int i = 0; i < n; ++i) {
            // About one piece in eight is a single random byte, which breaks up headers and
            // numbers at places the fragments alone would not.
            if (random() % 8 == 0)
                reply += static_cast<char>(random() % 256);
            else
                reply += fragments[random() % fragments.size()];
        }
        // parse() also checks the layout of the list and that a failed call returns none, so
        // replies that are turned down are tested too.
        auto p = parse(reply);
        if (p.ok) {
            EXPECT_LE(p.count, 256);
            for (const auto& r : p.records) {
                EXPECT_GE(r.kind, 1u);
                EXPECT_LE(r.kind, 5u);
                EXPECT_LE(r.online, 1u);
                EXPECT_LE(r.entries.size(), 255u);
                // Codes have five digits, so 99999 is the largest that can appear.
                EXPECT_LE(r.code, 99999u);
            }
        }
        // Also catches the non-fatal failures raised inside parse() and copyList(). It stops at
        // the first bad reply and prints it with its unprintable bytes escaped.
        ASSERT_FALSE(HasFailure()) << "reply: " << ::testing::PrintToString(reply);
    }
}

// Long runs that a careless scan would search again and again finish: a quarter megabyte of '@'
// on one line, and of header lines without a form feed.
TEST(status_fuzz, LongRepliesStayLinear) {
    TempSuite suite(withoutStatusFile());
    // Each '@' could begin a header. Searching from each of the 262144 to the end of the line
    // would take about 34 billion steps.
    std::string ats(256 * 1024, '@');
    ats += "\n";
    EXPECT_FALSE(parse(ats).ok);
    std::string headers;
    // The header has 21 bytes, so this makes 12484 of them. None is followed by a code, so no
    // record results.
    while (headers.size() < 256 * 1024)
        headers += kDevice;
    EXPECT_FALSE(parse(headers).ok);
}

// ---- rating ----

struct RatingCase {
    // A code with its online flag and the rating expected for it. found is the return value, and
    // category and level are checked even when it is FALSE.
    DWORD code, online;
    BOOL found;
    DWORD category, level;
};

// Gives names such as 10001_online1. The test framework refuses duplicate names, so a pair of code
// and flag may be listed only once.
std::string ratingName(const RatingCase& c) {
    return std::to_string(c.code) + "_online" + std::to_string(c.online);
}

class status_rating_builtin : public ::testing::TestWithParam<RatingCase> {};

TEST_P(status_rating_builtin, Code) {
    TempSuite suite(withoutStatusFile());
    const RatingCase& c = GetParam();
    // Starts zeroed, so a field that the call leaves alone would show up as 0.
    STATUS_RATING out{};
    // An unknown code returns FALSE but still gets a rating: 99999 when offline becomes an alarm
    // with category 0x1000.
    EXPECT_EQ(GetStatusLevel(c.code, c.online, &out), c.found);
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(out.category, c.category);
    EXPECT_EQ(out.level, c.level);
}

// Besides plain codes, the cases probe the edges of ranges and the online flag. 41100 and 41199
// share category 0x20 while 41200, one behind them, is not found. Within that range the flag
// decides the level: 1 gives a warning, 0 and 2 give an alarm. Codes that are not found follow the
// flag too, with a warning for 41200 at 1 and an alarm for 0 at 2.
INSTANTIATE_TEST_SUITE_P(
    , status_rating_builtin,
    ::testing::Values(RatingCase{10001, 1, TRUE, 0x0, STATUS_NORMAL},
                      RatingCase{10002, 0, TRUE, 0x80, STATUS_NORMAL},
                      RatingCase{10094, 1, TRUE, 0x1000000, STATUS_NORMAL},
                      RatingCase{10050, 1, TRUE, 0x100000, STATUS_WARNING_CHECK},
                      RatingCase{10054, 1, TRUE, 0x100000, STATUS_WARNING_CHECK},
                      RatingCase{10081, 0, TRUE, 0x20000, STATUS_WARNING_NEARLIFE},
                      RatingCase{11599, 1, TRUE, 0x0, STATUS_WARNING_BG},
                      RatingCase{10075, 1, TRUE, 0x0, STATUS_WARNING_NEAR},
                      RatingCase{40994, 1, TRUE, 0x200000, STATUS_WARNING},
                      RatingCase{41100, 1, TRUE, 0x20, STATUS_WARNING},
                      RatingCase{41199, 0, TRUE, 0x20, STATUS_ALARM},
                      RatingCase{41101, 2, TRUE, 0x20, STATUS_ALARM},
                      RatingCase{48799, 0, TRUE, 0x10, STATUS_ALARM},
                      RatingCase{40021, 0, TRUE, 0x400000, STATUS_ALARM},
                      RatingCase{40057, 1, TRUE, 0x1000, STATUS_FATAL_ERROR},
                      RatingCase{41200, 1, FALSE, 0x0, STATUS_WARNING},
                      RatingCase{99999, 0, FALSE, 0x1000, STATUS_ALARM},
                      RatingCase{0, 2, FALSE, 0x1000, STATUS_ALARM}),
    [](const ::testing::TestParamInfo<RatingCase>& info) { return ratingName(info.param); });

TEST(status_rating, NullOut) {
    EXPECT_FALSE(GetStatusLevel(10001, 1, nullptr));
    EXPECT_EQ(platform::os::lastError(), 87u);
}

// ---- the status table file ----

const char* kSmallTables = "[Header]\nNormal=2\nWarningMM=1\nWarning=1\nAlarmMM=1\nAlarm=2\n"
                           "[Normal]\nSS001=10001 PRINTER_STATUS_paused status_alarm\n"
                           "SS002=\"10002\" \"0\" \"STATUS_NORMAL\"\n"
                           "[WarningMM]\nSG001=20000 20010 0 STATUS_WARNING_BG\n"
                           "[Warning]\nSS001=20005 PRINTER_STATUS_ERROR STATUS_FATAL_ERROR\n"
                           "[AlarmMM]\nSG001=41150 41160 PRINTER_STATUS_DOOR_OPEN STATUS_ALARM\n"
                           "[Alarm]\nSS001=30000 PRINTER_STATUS_NO_SUCH STATUS_ALARM\n"
                           "SS002=30001 PRINTER_STATUS_BUSY STATUS_WARNING\n";

// text with the first occurrence of what replaced by with.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    // Only the first match is changed. A text that lacks the wanted part fails the test, since the
    // unchanged table would otherwise be tested by mistake.
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Rates one code, online unless told otherwise. found is optional, for callers that only need the
// rating.
STATUS_RATING rate(DWORD code, DWORD online = 1, BOOL* found = nullptr) {
    STATUS_RATING out{};
    BOOL f = GetStatusLevel(code, online, &out);
    if (found)
        *found = f;
    return out;
}

TEST(status_tables, FileTablesReplaceTheBuiltInOnes) {
    TempSuite suite;
    suite.writeFile("VKSTATUS.DAT", kSmallTables);
    BOOL found = FALSE;
    // The file makes 10001 a paused alarm while the built-in tables call it normal, so this code
    // shows which tables are in use.
    auto r = rate(10001, 1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(r.category, 0x1u) << "names compare without case";
    EXPECT_EQ(r.level, STATUS_ALARM);
    EXPECT_EQ(rate(10002).level, STATUS_NORMAL) << "quoted tokens";
    // 20005 is listed twice: inside the range 20000 to 20010 and alone as a fatal error. The range
    // wins.
    EXPECT_EQ(rate(20005).level, STATUS_WARNING_BG) << "warning ranges come before codes";
    // The file gives 41150 to 41160 the door category, yet 41155 comes out as 0x20, so the
    // manual-feed check is made first.
    EXPECT_EQ(rate(41155, 0).category, 0x20u) << "manual-feed codes come before alarms";
    rate(10003, 1, &found);
    // The built-in tables do know 10003, so FALSE here shows that the two sources are not mixed.
    EXPECT_FALSE(found) << "the built-in tables are not consulted";
    // The alarm line with an unknown category was skipped; the one behind it was read.
    rate(30000, 1, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(rate(30001).category, 0x200u);

    // The parser rates with the same tables.
    auto p = parse(kDevice + "CODE=10001\r\nONLINE=TRUE\r\n\f");
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].level, STATUS_ALARM);
}

TEST(status_tables, IncompleteFilesFallBackToTheBuiltInTables) {
    TempSuite suite;
    // Each text spoils one requirement and leaves the rest intact, yet the whole file is set
    // aside, not just the spoiled section. In the second, the only warning range loses one of its
    // ends, which leaves its section empty.
    const std::vector<std::string> broken = {
        // a count of 0
        replaced(kSmallTables, "Alarm=2", "Alarm=0"),
        // a section that yields nothing
        replaced(kSmallTables, "SG001=20000 20010", "SG001=20000"),
        // no header
        replaced(kSmallTables, "[Header]", "[Other]"),
    };
    for (const auto& text : broken) {
        suite.writeFile("VKSTATUS.DAT", text);
        auto r = rate(10001);
        EXPECT_EQ(r.level, STATUS_NORMAL) << text;
        EXPECT_EQ(r.category, 0u) << text;
        // 10003 is nowhere in the small tables, so this category can only come from the built-in
        // ones.
        EXPECT_EQ(rate(10003).category, 0x10000u) << text;
    }
}

TEST(status_tables, ReadingStopsAfterThirtyMissesInARow) {
    TempSuite suite;
    // The count is raised to 100 so that it covers SS065. What ends the reading is then the run of
    // misses and not the count.
    std::string text = replaced(kSmallTables, "Normal=2", "Normal=100");
    // SS002 is read, SS033 (30 misses behind it) is read, SS065 (31 behind SS033) is not.
    text = replaced(text, "[WarningMM]",
                    "SS033=10033 0 STATUS_WARNING\nSS065=10065 0 STATUS_WARNING\n[WarningMM]");
    suite.writeFile("VKSTATUS.DAT", text);
    BOOL found = FALSE;
    rate(10033, 1, &found);
    EXPECT_TRUE(found);
    rate(10065, 1, &found);
    EXPECT_FALSE(found);
}

TEST(status_tables, TheFileIsNamedByTheSettings) {
    TempSuite suite(TempSuite::withSetting(TempSuite::shippedSettings(), "DLLFileName",
                                           "FILE_STATUS_DAT", "other.dat"));
    suite.writeFile("other.dat", kSmallTables);
    // The alarm level comes from the small tables; the built-in ones would give normal.
    EXPECT_EQ(rate(10001).level, STATUS_ALARM);
}

// The shipped VKSTATUS.DAT holds exactly the built-in tables: every code of 10000 to 49999 gets
// the same level either way, and every code the file names the same category.
TEST(status_tables, ShippedFileMatchesTheBuiltInTables) {
    // Returns the levels of all codes from 10000 to 49999 in ascending order, so that two runs can
    // be compared item by item. It goes through the parser with 250 codes to a reply, which makes
    // 160 replies and stays below the bound of 256 codes per block.
    auto levels = [](DWORD online) {
        std::vector<DWORD> out;
        for (DWORD first = 10000; first < 50000; first += 250) {
            std::string reply = kDevice + "CODE=" + std::to_string(first) + "\r\n";
            // Numbering starts at CODE2, because index 1 would name the status itself and drop the
            // block as a duplicate. The last one is CODE250.
            for (DWORD i = 1; i < 250; ++i)
                reply += "CODE" + std::to_string(i + 1) + "=" + std::to_string(first + i) + "\r\n";
            reply += online ? "ONLINE=TRUE\r\n\f" : "ONLINE=FALSE\r\n\f";
            auto p = parse(reply);
            EXPECT_EQ(p.records.size(), 1u);
            // A fatal assertion cannot be used in a lambda that returns a value, so the missing
            // record is skipped by hand before records[0] is touched.
            if (p.records.empty())
                continue;
            out.push_back(p.records[0].level);
            for (const auto& e : p.records[0].entries)
                out.push_back(e.level);
        }
        return out;
    };
    // A set removes repeated codes and keeps them sorted, so both category runs visit them in the
    // same order.
    std::set<DWORD> named;
    {
        std::ifstream in(TempSuite::builtSuite() + "/VKSTATUS.DAT");
        ASSERT_TRUE(in);
        // Every five-digit token of the SS/SG lines: the codes and the ends of the ranges.
        std::string line;
        while (std::getline(in, line)) {
            // rfind with position 0 is a prefix test: only lines that begin with SS or SG are
            // read.
            if (line.rfind("SS", 0) != 0 && line.rfind("SG", 0) != 0)
                continue;
            std::istringstream tokens(line.substr(line.find('=') + 1));
            std::string token;
            while (tokens >> token)
                if (token.size() == 5 && token.find_first_not_of("0123456789") == std::string::npos)
                    named.insert(static_cast<DWORD>(std::stoul(token)));
        }
    }
    // Guards against a comparison of next to nothing, should the file be read wrongly.
    EXPECT_GT(named.size(), 160u);
    auto categories = [&] {
        std::vector<DWORD> out;
        for (DWORD code : named)
            for (DWORD online : {0u, 1u})
                out.push_back(rate(code, online).category);
        return out;
    };

    // The array index is the online flag: 0 for offline and 1 for online.
    std::vector<DWORD> fileLevels[2], builtInLevels[2], fileCategories, builtInCategories;
    {
        // Each suite lives in a scope of its own, so the first has ended before the second puts
        // its settings in place.
        TempSuite shipped;
        fileLevels[0] = levels(0);
        fileLevels[1] = levels(1);
        fileCategories = categories();
    }
    {
        TempSuite builtIn(withoutStatusFile());
        builtInLevels[0] = levels(0);
        builtInLevels[1] = levels(1);
        builtInCategories = categories();
    }
    EXPECT_EQ(fileLevels[0], builtInLevels[0]);
    EXPECT_EQ(fileLevels[1], builtInLevels[1]);
    EXPECT_EQ(fileCategories, builtInCategories);
}

} // namespace
