// The address-list printer: parsing the engines' text, the page layout as draw operations with
// fixed font metrics, a printed PDF read back with pdftotext, and the export's results.
#include "textprint/textprint.h"

#include "address-list.h"
#include "layout-fixture.h"
#include "layout.h"
#include "print.h"

#include "platform/os/loader.h"
#include "testsupport/job-receiver.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace textprint;

// Turns UTF-8 test text into the UTF-16 that the layout works with; fromStdString reads its bytes
// as UTF-8.
std::u16string u(const std::string& s) {
    return QString::fromStdString(s).toStdU16String();
}
// The way back, so that a failed EXPECT_EQ prints readable text. fromStdU16String takes a leading
// U+FEFF or U+FFFE for a byte-order mark and drops it, so texts that begin with such a mark must
// be compared as UTF-16 and not through this helper.
std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

// The row label of an entry number: "#", then at least two digits, so 7 gives "#07" and 120 gives
// "#120". The buffer holds the longest int with its sign, the "#" and the NUL.
std::string number(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", n);
    return buf;
}

using test::entryTexts;
using test::fixedMetrics;

// Builds a list straight from pairs of number and address length, without the parser. Entry n is
// named "Name n" and its address is that many letters "a", so a test picks one-line or two-line
// rows by the length alone. The pairs keep their order, which lets a test hand over unsorted
// numbers.
AddressList entries(const std::vector<std::pair<int, size_t>>& numbersAndAddressLengths) {
    AddressList list;
    for (const auto& [n, length] : numbersAndAddressLengths) {
        list.entries.push_back({n, u("Name " + std::to_string(n)), std::u16string(length, u'a')});
    }
    return list;
}

// The entry numbers drawn in the first column, per page.
std::vector<std::vector<std::string>> rowNumbers(const std::vector<Page>& pages) {
    // One inner list is added per page even when no row matches, so the outer size is the page
    // count. Font and x = 20 together pick out the number column; names and addresses, including
    // the second line of a long address, start further right and are not counted.
    std::vector<std::vector<std::string>> out;
    for (const Page& page : pages) {
        out.emplace_back();
        for (const DrawOp& op : page) {
            if (op.kind == DrawOp::Kind::Text && op.font == Font::Row && op.x == 20) {
                out.back().push_back(utf8(op.text));
            }
        }
    }
    return out;
}

// Finds the first text operation whose whole text equals the argument, so "Name" finds the column
// heading and not "Name 0". Gives nullptr when the page has none. The pointer leads into the page,
// so the pages must outlive it.
const DrawOp* findText(const Page& page, const std::u16string& text) {
    for (const DrawOp& op : page) {
        if (op.kind == DrawOp::Kind::Text && op.text == text) {
            return &op;
        }
    }
    return nullptr;
}

// Names are not quoted in this text, so a comma inside one must not end it: "Smith, John" stays
// whole and the address is what follows the last comma. Lines starting with neither a "#" number
// nor a group number are dropped, and the empty line ends the list, so #02 after it is not read.
TEST(AddressListText, EntriesAndGroupsWithCommasInNames) {
    const std::string text = "Short Number,Name,Email Addreess,Members\r\n"
                             "G01,Sales, East,,#12;#03;#07\r\n"
                             "g02,Support,,\r\n"
                             "#01,Smith, John,js@example.com\r\n"
                             "#ab,not a number,x@example.com\r\n"
                             "#105,Ng,ng@example.com\r\n"
                             "X1,other,line\r\n"
                             "\r\n"
                             "#02,after the end,y@example.com\r\n";
    const AddressList list = parseAddressList(text);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].number, 1);
    EXPECT_EQ(utf8(list.entries[0].name), "Smith, John");
    EXPECT_EQ(utf8(list.entries[0].address), "js@example.com");
    EXPECT_EQ(list.entries[1].number, 105);
    ASSERT_EQ(list.groups.size(), 2u);
    EXPECT_EQ(utf8(list.groups[0].number), "G01");
    EXPECT_EQ(utf8(list.groups[0].name), "Sales, East");
    // The parser keeps the members in the order of the text; sorting them is left to the group
    // layout.
    EXPECT_EQ(list.groups[0].members, (std::vector<int>{12, 3, 7}));
    EXPECT_EQ(utf8(list.groups[1].name), "Support");
    EXPECT_TRUE(list.groups[1].members.empty());

    // A field that begins with U+FEFF keeps it, as the engines' text holds it; bytes of no UTF-8
    // become replacement characters.
    const AddressList marked = parseAddressList("#03,\xEF\xBB\xBF"
                                                "Ann,\xFF"
                                                "x@example.com\r\n");
    ASSERT_EQ(marked.entries.size(), 1u);
    // Compared as UTF-16 and not through utf8(), which would swallow the leading U+FEFF and hide
    // whether the parser kept it.
    EXPECT_EQ(marked.entries[0].name, u"\uFEFFAnn");
    EXPECT_EQ(marked.entries[0].address, u"\uFFFDx@example.com");
}

// The format is text from outside the layout, so it must not reach a printf-style call. The first
// two %d take the page and the page count, %% becomes %, and everything else, such as %s, %n or a
// third %d, stays as written.
TEST(PageTitle, OnlyTwoNumbersAreFormatted) {
    EXPECT_EQ(utf8(formatTitle(u"Page %d of %d", 2, 5)), "Page 2 of 5");
    EXPECT_EQ(utf8(formatTitle(u"%s %d/%d %d %n 100%%", 1, 3)), "%s 1/3 %d %n 100%");
    EXPECT_EQ(utf8(formatTitle(u"", 1, 1)), "");
}

TEST(EntryLayout, TwoEntriesGiveTwoPagesOfFiftyRows) {
    // Two entries still give 100 rows, because each number from 0 to 99 has a row whether or not
    // the list holds it. At 50 rows a page that makes two pages.
    const std::vector<Page> pages =
        layoutEntries(entries({{0, 12}, {5, 12}}), entryTexts(), fixedMetrics());
    ASSERT_EQ(pages.size(), 2u);
    const auto rows = rowNumbers(pages);
    ASSERT_EQ(rows[0].size(), 50u);
    EXPECT_EQ(rows[0].front(), "#00");
    EXPECT_EQ(rows[0].back(), "#49");
    EXPECT_EQ(rows[1].front(), "#50");
    EXPECT_EQ(rows[1].back(), "#99");

    // Page head and headings (title height 160, heading height 92, width 4800).
    const Page& p = pages[0];
    const DrawOp* title = findText(p, u"E-mail Address List - Page 1 of 2");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->anchor, Anchor::TopCenter);
    // Half of the page width of 4800, as the anchor is the top centre of the text.
    EXPECT_EQ(title->x, 2400);
    EXPECT_EQ(title->y, 20);
    const DrawOp* printer = findText(p, u"Office");
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->anchor, Anchor::BottomRight);
    // The printer name ends 20 short of the right edge (4800 - 20), with its bottom on the head
    // rule at y = 190, which is the title height of 160 plus 30.
    EXPECT_EQ(printer->x, 4780);
    EXPECT_EQ(printer->y, 190);
    EXPECT_EQ(findText(p, u"Name")->x, 607);
    EXPECT_EQ(findText(p, u"E-mail Address")->x, 1802);
    // 60 below the head rule: 190 + 60.
    EXPECT_EQ(findText(p, u"No.")->y, 250);

    // First row 30 + row height below the headings' y + 60; rows then 30 + 69 + 1 apart.
    const DrawOp* first = findText(p, u"#00");
    EXPECT_EQ(first->y, 409);
    EXPECT_EQ(findText(p, u"Name 0")->x, 607);
    EXPECT_EQ(findText(p, u"Name 0")->y, 409);
    EXPECT_EQ(findText(p, u"#01")->y, 509);
    EXPECT_EQ(findText(p, u"#05")->y, 909);
    EXPECT_NE(findText(p, u"Name 5"), nullptr);

    // Rules: under the head, under the headings, after every row.
    std::vector<std::pair<int, int>> rules; // y, end x
    for (const DrawOp& op : p) {
        if (op.kind == DrawOp::Kind::Line) {
            rules.emplace_back(op.y, op.x2);
        }
    }
    // Two rules for the head and the headings, and one for each of the 50 rows.
    ASSERT_EQ(rules.size(), 52u);
    EXPECT_EQ(rules[0], std::make_pair(190, 4790));
    // One below the headings' bottom: 250 + 92 + 1. This rule and the row rules end 110 short of
    // the page width, the head rule 10 short.
    EXPECT_EQ(rules[1], std::make_pair(343, 4690));
    // One below the first row's bottom: 409 + 69 + 1.
    EXPECT_EQ(rules[2], std::make_pair(479, 4690));
}

TEST(EntryLayout, LongAddressTakesTwoLinesAndTwoSlots) {
    // The "Y" stands at index 80, the first character past an 80-character line, so finding it at
    // the start of the second line proves that the cut neither loses nor repeats a character.
    std::u16string address(100, u'x');
    address[80] = u'Y';
    AddressList list = entries({{3, 12}});
    list.entries[0].address = address;
    const std::vector<Page> pages = layoutEntries(list, entryTexts(), fixedMetrics());
    const Page& p = pages[0];
    const DrawOp* head = findText(p, std::u16string(80, u'x'));
    const DrawOp* rest = findText(p, u"Y" + std::u16string(19, u'x'));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(head->x, 1802);
    EXPECT_EQ(rest->x, 1802);
    EXPECT_EQ(rest->y, head->y + 69);
    // The next row starts after two lines of 69, the rule's 1 and the gap of 30, so a long row
    // takes 169 where a short one takes 100.
    EXPECT_EQ(findText(p, u"#04")->y, head->y + 69 + 69 + 1 + 30);
    const auto rows = rowNumbers(pages);
    EXPECT_EQ(rows[0].size(), 49u); // the long row takes two of the 50 slots
    EXPECT_EQ(rows[1].front(), "#49");
}

TEST(EntryLayout, PageCountIsExactSoEveryRowIsPrinted) {
    // The size of rowsPerPage is also the expected number of pages.
    struct Case {
        const char* what;
        std::vector<std::pair<int, size_t>> list;
        std::vector<size_t> rowsPerPage;
    };
    std::vector<std::pair<int, size_t>> seventyLong;
    for (int n = 0; n < 70; ++n) {
        seventyLong.emplace_back(n, 120);
    }
    std::vector<std::pair<int, size_t>> hundredTwenty;
    for (int n = 0; n < 120; ++n) {
        hundredTwenty.emplace_back(n, 20);
    }
    const Case cases[] = {
        // 70 rows of two slots: 25 + 25 + (20 + 10) + 20 rows, where an estimate gave 3 pages.
        {"seventy long", seventyLong, {25, 25, 30, 20}},
        // Numbers past 99 get rows of their own.
        {"hundred twenty", hundredTwenty, {50, 50, 20}},
        // A long row on the 50th slot ends the page after it.
        {"long at the end", {{49, 90}}, {50, 50}},
    };
    for (const Case& c : cases) {
        const std::vector<Page> pages =
            layoutEntries(entries(c.list), entryTexts(), fixedMetrics());
        const auto rows = rowNumbers(pages);
        // Stops here on a wrong page count, because the loop below indexes rowsPerPage by page.
        ASSERT_EQ(rows.size(), c.rowsPerPage.size()) << c.what;
        // Runs on across the pages without a reset, so a row lost or printed twice at a page break
        // shows up as a wrong number.
        int expected = 0;
        for (size_t p = 0; p < rows.size(); ++p) {
            EXPECT_EQ(rows[p].size(), c.rowsPerPage[p]) << c.what << " page " << p + 1;
            for (const std::string& r : rows[p]) {
                ASSERT_EQ(r, number(expected++)) << c.what;
            }
            // The total comes from the pages really laid out, so a page count worked out
            // separately from the rows would show here.
            const std::string title = "E-mail Address List - Page " + std::to_string(p + 1) +
                                      " of " + std::to_string(rows.size());
            EXPECT_NE(findText(pages[p], u(title)), nullptr) << c.what << ": " << title;
        }
    }
}

TEST(EntryLayout, NumbersPast99AreRowsOnlyWhenTheListHoldsThem) {
    // A high number adds its own row, not every number up to it.
    const std::vector<Page> pages =
        layoutEntries(entries({{0, 10}, {130, 10}, {99999, 100}}), entryTexts(), fixedMetrics());
    const auto rows = rowNumbers(pages);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 50u);
    EXPECT_EQ(rows[1].back(), "#99");
    // The two high numbers follow the 100 fixed rows and so open a third page. They use three of
    // its slots, as the address of 99999 is long.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"#130", "#99999"}));
    EXPECT_NE(findText(pages[2], u"Name 130"), nullptr);
    EXPECT_NE(findText(pages[2], u"Name 99999"), nullptr);
    EXPECT_NE(findText(pages[2], u"E-mail Address List - Page 3 of 3"), nullptr);
    // Two rows above 99 with long addresses still fit the last page's slots.
    const auto longOnes =
        rowNumbers(layoutEntries(entries({{150, 100}, {120, 100}}), entryTexts(), fixedMetrics()));
    ASSERT_EQ(longOnes.size(), 3u);
    // The list gave 150 before 120, so this also shows that rows above 99 are sorted by number.
    EXPECT_EQ(longOnes[2], (std::vector<std::string>{"#120", "#150"}));
}

TEST(GroupLayout, FiveGroupsAPageWithSortedMembers) {
    AddressList list;
    for (int g = 1; g <= 7; ++g) {
        list.groups.push_back({u("G0" + std::to_string(g)), u("Group " + std::to_string(g)), {}});
    }
    list.groups[0].members = {12, 3, 7};
    // Added from 30 down to 1, so the layout has to sort them before it splits them into lines of
    // 20.
    for (int n = 30; n > 0; --n) {
        list.groups[1].members.push_back(n); // 30 members: two lines
    }
    PageTexts texts;
    texts.titleFormat = u"Group List - Page %d of %d";
    texts.printerName = u"Office";
    const std::vector<Page> pages = layoutGroups(list, texts, fixedMetrics());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(findText(pages[1], u"Group List - Page 2 of 2"), nullptr);
    EXPECT_NE(findText(pages[1], u"G07"), nullptr);
    EXPECT_EQ(findText(pages[1], u"G05"), nullptr);

    // Group 1 at y = title height + 150; members 120 lower; five slots of 92 + 30; the rule a
    // slot after them, 100 average characters wide; the next group 120 below the rule.
    const Page& p = pages[0];
    EXPECT_EQ(findText(p, u"G01")->y, 310);
    EXPECT_EQ(findText(p, u"G01")->x, 20);
    EXPECT_EQ(findText(p, u"Group 1")->x, 320);
    // Each member is followed by two spaces, the last one too. findText compares the whole text,
    // so the trailing spaces belong to the expected value.
    const DrawOp* members = findText(p, u"#03  #07  #12  ");
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->x, 320);
    EXPECT_EQ(members->y, 430);
    bool rule = false;
    for (const DrawOp& op : p) {
        // The y is the members' 430 plus five slots of 92 + 30: 430 + 610 = 1040. The rule stays
        // there although this group fills one line, so each group takes the same height.
        rule = rule || (op.kind == DrawOp::Kind::Line && op.y == 1040 && op.x == 320 &&
                        op.x2 == 320 + 100 * 45);
    }
    EXPECT_TRUE(rule);
    EXPECT_EQ(findText(p, u"G02")->y, 1160);
    std::u16string firstLine;
    std::u16string secondLine;
    for (int n = 1; n <= 20; ++n) {
        firstLine += u(number(n)) + u"  ";
    }
    for (int n = 21; n <= 30; ++n) {
        secondLine += u(number(n)) + u"  ";
    }
    ASSERT_NE(findText(p, firstLine), nullptr);
    // One slot lower: the row height of 92 plus the gap of 30.
    EXPECT_EQ(findText(p, secondLine)->y, findText(p, firstLine)->y + 122);
}

// The application object printing needs, for the whole test program.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QGuiApplication>("textprint_test");

// Gives each printing test an empty folder of its own. The process id in the name keeps test
// programs that run at the same time apart, and TearDown removes the folder with the PDFs in it.
class Printing : public testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("textprint-test-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The pages of a PDF file as pdftotext reads them.
    std::vector<std::string> pdfPages(const fs::path& pdf) {
        auto pages = testsupport::pdfPages(testsupport::readFile(pdf.string()));
        // ASSERT_TRUE cannot be used in a function that returns a value. An unreadable PDF is
        // recorded as a failure here and gives no pages, so the caller's check of the page count
        // ends the test.
        EXPECT_TRUE(pages);
        return pages.value_or(std::vector<std::string>{});
    }

    fs::path m_folder;
};

// The engines' text for 120 entries (one with a comma in its name, three with long addresses)
// and 7 groups.
std::string hundredTwentyEntriesSevenGroups() {
    std::string text = "Short Number,Name,Email Addreess,Members\r\n";
    for (int g = 1; g <= 7; ++g) {
        // Group 7 alone has its members out of order, which lets the PDF test check the sorting on
        // its page.
        text += "G0" + std::to_string(g) + ",Group " + std::to_string(g) + ",," +
                (g == 7 ? "#12;#03;#07" : "#01;#02") + "\r\n";
    }
    for (int n = 0; n < 120; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Name %03d", n);
        std::string address = "user" + std::to_string(n) + "@example.com";
        if (n == 10 || n == 20 || n == 30) {
            address = std::string(85, 'l') + "@example.com";
        }
        // Entry 43's name begins with U+FFFE, which a UTF-16 reader would take for a swapped
        // byte-order mark and turn the rest of the name around.
        text += number(n) + "," +
                (n == 42   ? std::string("Smith, John")
                 : n == 43 ? "\xEF\xBF\xBE" + std::string(name)
                           : std::string(name)) +
                "," + address + "\r\n";
    }
    return text;
}

TEST_F(Printing, HundredTwentyEntriesAndSevenGroupsAsPdf) {
    // Checked before anything is printed, so a machine without the tool skips the test and does
    // not fail it.
    if (!testsupport::havePdfToText()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    platform::os::Module strings("BrisoltStrResENU.dll");
    ASSERT_TRUE(strings) << platform::os::moduleLoadError();
    const AddressList list = parseAddressList(hundredTwentyEntriesSevenGroups());
    ASSERT_EQ(list.entries.size(), 120u);
    ASSERT_EQ(list.groups.size(), 7u);

    PageTexts texts = entryTexts();
    PrintJob job;
    job.printerName = "Office";
    // Code 1 is Letter, as the PaperSize test shows.
    job.paperSize = 1;
    job.documentName = "Address Bool List";
    job.pdfFile = (m_folder / "entries.pdf").string();
    ASSERT_TRUE(printDocument(Document::Entries, list, texts, job));
    PageTexts groupTexts;
    groupTexts.titleFormat = u"Group List - Page %d of %d";
    groupTexts.printerName = u"Office";
    // The same job is used again; the file name is all that differs for the second document.
    job.pdfFile = (m_folder / "groups.pdf").string();
    ASSERT_TRUE(printDocument(Document::Groups, list, groupTexts, job));

    // 120 rows plus three long ones: 123 slots, three pages.
    const std::vector<std::string> entryPages = pdfPages(m_folder / "entries.pdf");
    ASSERT_EQ(entryPages.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_NE(
            entryPages[p].find("E-mail Address List - Page " + std::to_string(p + 1) + " of 3"),
            std::string::npos)
            << entryPages[p];
        EXPECT_NE(entryPages[p].find("Office"), std::string::npos);
    }
    EXPECT_NE(entryPages[0].find("Name 000"), std::string::npos);
    EXPECT_NE(entryPages[0].find("Smith, John"), std::string::npos);
    // The three long rows cost three extra slots, so the first page ends with #46 and entry 43 is
    // still on it. Finding its name readable shows that the leading U+FFFE did not swap the bytes
    // of the text.
    EXPECT_NE(entryPages[0].find("Name 043"), std::string::npos);
    EXPECT_NE(entryPages[0].find(std::string(80, 'l')), std::string::npos);
    EXPECT_NE(entryPages[0].find("lllll@example.com"), std::string::npos);
    EXPECT_NE(entryPages[2].find("#119"), std::string::npos);
    EXPECT_NE(entryPages[2].find("Name 119"), std::string::npos);
    EXPECT_NE(entryPages[2].find("user119@example.com"), std::string::npos);

    const std::vector<std::string> groupPages = pdfPages(m_folder / "groups.pdf");
    ASSERT_EQ(groupPages.size(), 2u);
    EXPECT_NE(groupPages[1].find("Group List - Page 2 of 2"), std::string::npos);
    EXPECT_NE(groupPages[0].find("Group 5"), std::string::npos);
    const size_t g7 = groupPages[1].find("Group 7");
    ASSERT_NE(g7, std::string::npos);
    // The search starts at the name of group 7, so numbers printed for the group above it cannot
    // match.
    const size_t m3 = groupPages[1].find("#03", g7);
    const size_t m7 = groupPages[1].find("#07", g7);
    const size_t m12 = groupPages[1].find("#12", g7);
    // npos is the largest size_t, so a missing number breaks one of the comparisons or the last
    // test.
    EXPECT_TRUE(m3 != std::string::npos && m3 < m7 && m7 < m12 && m12 != std::string::npos)
        << groupPages[1];
}

TEST_F(Printing, AFailingPrintCallIsReported) {
    const AddressList list = parseAddressList(hundredTwentyEntriesSevenGroups());
    PrintJob job;
    job.printerName = "Office";
    job.pdfFile = (m_folder / "missing-folder" / "entries.pdf").string(); // cannot be created
    EXPECT_FALSE(printDocument(Document::Entries, list, entryTexts(), job));
    // A document without lines prints nothing and succeeds.
    EXPECT_TRUE(printDocument(Document::Groups, AddressList{}, entryTexts(), job));
}

TEST_F(Printing, ResultsOfTheExport) {
    platform::os::Module library("textprint.dll");
    ASSERT_TRUE(library) << platform::os::moduleLoadError();
    // The pointer type comes from the declaration in the header, so the call below is made with
    // the header's signature. The library object must stay alive as long as the pointer is used.
    const auto print = library.symbol<decltype(&Unicode_PrintData)>("Unicode_PrintData");
    ASSERT_NE(print, nullptr);
    platform::os::Module strings("BrisoltStrResENU.dll");
    ASSERT_TRUE(strings);
    HMODULE module = strings.handle();
    const std::string text = hundredTwentyEntriesSevenGroups();
    const auto len = static_cast<DWORD>(text.size());
    // The process id makes it very unlikely that a real queue has this name, so no case can put
    // paper through a printer.
    const std::string queue = "no-such-queue-" + std::to_string(getpid());

    // The cases hold plain pointers into text, queue and nothing, so those strings must outlive
    // the table and stay unchanged.
    struct Case {
        const char* what;
        HMODULE module;
        PRINTDATA_KIND kind;
        const char* printer;
        const char* data;
        DWORD len;
        BOOL result;
    };
    // The line with X is neither an entry nor a group, so the parsed list is empty although the
    // text is not.
    const std::string nothing = "Short Number,Name,Email Addreess,Members\r\nX,y,z\r\n";
    const Case cases[] = {
        {"no module", nullptr, 0, queue.c_str(), text.c_str(), len, 0},
        {"no printer", module, 0, nullptr, text.c_str(), len, 0},
        {"empty printer", module, 0, "", text.c_str(), len, 0},
        {"no data", module, 0, queue.c_str(), nullptr, len, 0},
        {"length 0", module, 0, queue.c_str(), text.c_str(), 0, 0},
        {"kind 2", module, 2, queue.c_str(), text.c_str(), len, 0},
        // Nothing to print: success without touching the printer.
        {"nothing to print", module, 1, queue.c_str(), nothing.c_str(),
         static_cast<DWORD>(nothing.size()), 1},
        // A queue that does not exist is a failure, not a success.
        {"unknown queue", module, 0, queue.c_str(), text.c_str(), len, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print(c.module, c.kind, 1, c.printer, c.data, c.len, ""), c.result) << c.what;
    }
}

// The codes are the DMPAPER_* numbers of the Windows print API. A code without a known size gives
// an empty optional, not a default size, so the caller has to decide what to do then.
TEST(PaperSize, CodesMapToPageSizes) {
    EXPECT_EQ(pageSizeOf(1)->id(), QPageSize::Letter);
    EXPECT_EQ(pageSizeOf(5)->id(), QPageSize::Legal);
    EXPECT_EQ(pageSizeOf(9)->id(), QPageSize::A4);
    EXPECT_FALSE(pageSizeOf(0).has_value());
    EXPECT_FALSE(pageSizeOf(999).has_value());
}

} // namespace
