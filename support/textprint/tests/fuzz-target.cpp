// The fuzz entry point: the layout's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <set>

#include "address-list.h"
#include "layout-fixture.h"
#include "layout.h"
#include "testsupport/fuzz-driver.h"

namespace textprint_fuzz {
namespace {

using namespace textprint;

// Parses arbitrary bytes into an address list and checks what must hold for every such list. The
// list is first written back as text and parsed again, which must give the same list; then the
// entry and group pages are laid out with fixed metrics and read back operation by operation
// against the list. Each checker returns an empty string when all holds and otherwise a sentence
// naming the broken promise, and check passes on the first one it gets.
std::string utf8(const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()))
        .toStdString();
}

// Formats the number separately from the layout's own helper, so a change of format there shows up
// as a mismatch.
std::u16string numberText(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", n);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Compares in order, so the same entries in another sequence count as different. The sizes are
// compared first, which keeps the indexing below in range.
bool sameList(const AddressList& a, const AddressList& b) {
    if (a.entries.size() != b.entries.size() || a.groups.size() != b.groups.size()) {
        return false;
    }
    for (size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].number != b.entries[i].number || a.entries[i].name != b.entries[i].name ||
            a.entries[i].address != b.entries[i].address) {
            return false;
        }
    }
    for (size_t i = 0; i < a.groups.size(); ++i) {
        if (a.groups[i].number != b.groups[i].number || a.groups[i].name != b.groups[i].name ||
            a.groups[i].members != b.groups[i].members) {
            return false;
        }
    }
    return true;
}

// The list as the engines write it: "#" number, name, address; group number, name, an empty
// field, the members "#" number each, ";" between them.
std::string written(const AddressList& list) {
    // Groups come before entries. A group "G1" named "A" with the members 1 and 2 becomes
    // "G1,A,,#1;#2", and an entry 5 becomes "#5,name,address"; the numbers are not padded here.
    std::string text;
    for (const Group& g : list.groups) {
        text += utf8(g.number) + "," + utf8(g.name) + ",,";
        for (size_t m = 0; m < g.members.size(); ++m) {
            text += (m ? ";#" : "#") + std::to_string(g.members[m]);
        }
        text += "\r\n";
    }
    for (const Entry& e : list.entries) {
        text +=
            "#" + std::to_string(e.number) + "," + utf8(e.name) + "," + utf8(e.address) + "\r\n";
    }
    return text;
}

bool title(const Page& page, int number, int count) {
    const std::u16string expected = u"E-mail Address List - Page " +
                                    QString::number(number).toStdU16String() + u" of " +
                                    QString::number(count).toStdU16String();
    // The title must be the first operation of its page; the test for an empty page guards the
    // access to it.
    return !page.empty() && page[0].kind == DrawOp::Kind::Text && page[0].font == Font::Title &&
           page[0].text == expected;
}

std::string checkEntries(const AddressList& list, const Metrics& m) {
    const std::vector<Page> pages = layoutEntries(list, test::entryTexts(), m);
    if (pages.empty() != list.entries.empty()) {
        return "entry pages without entries, or entries without pages";
    }
    if (pages.empty()) {
        return "";
    }
    // Rebuilds the expected row numbers as a set, which drops duplicates and iterates in ascending
    // order, the order the rows must follow across all pages.
    std::set<int> numbers;
    for (int n = 0; n <= kLastListedNumber; ++n) {
        numbers.insert(n);
    }
    for (const Entry& e : list.entries) {
        numbers.insert(e.number);
    }
    // The same column formulas as in layoutEntries. Cells are recognised by their exact x, so a
    // change to the columns there has to be repeated here.
    const int column2 = (m.width - 20) / 8 + 10;
    const int column3 = (m.width - 20) / 8 + (m.width - 20) / 4 + 10;
    auto number = numbers.begin();
    for (size_t p = 0; p < pages.size(); ++p) {
        if (!title(pages[p], static_cast<int>(p) + 1, static_cast<int>(pages.size()))) {
            return "an entry page whose title does not name it and the page count";
        }
        // Reset for each page, since slots and y start anew there, while the number iterator runs
        // on.
        int used = 0, lastSlots = 0, lastY = -1;
        const Page& page = pages[p];
        for (size_t i = 0; i < page.size(); ++i) {
            const DrawOp& op = page[i];
            // Only a text in the row font at x 20 starts a row; the column headings share that x
            // for the first column but use another font.
            if (op.kind != DrawOp::Kind::Text || op.font != Font::Row || op.x != 20) {
                continue;
            }
            if (number == numbers.end() || op.text != numberText(*number) || op.y <= lastY) {
                return "entry rows out of their numbers' order";
            }
            // The row's texts: each entry of the number, in list order, its name and address.
            std::vector<std::u16string> names, addresses;
            bool twoLines = false;
            size_t j = i + 1;
            // Collects the cells up to the next row start or the end of the page, stepping over
            // the rules between rows.
            for (; j < page.size() && !(page[j].kind == DrawOp::Kind::Text &&
                                        page[j].font == Font::Row && page[j].x == 20);
                 ++j) {
                const DrawOp& cell = page[j];
                if (cell.kind != DrawOp::Kind::Text) {
                    continue;
                }
                if (cell.x == column2 && cell.y == op.y) {
                    names.push_back(cell.text);
                    // Adds an empty address along with the name, so both vectors stay in step and
                    // the address cells that follow fill the last element.
                    addresses.emplace_back();
                } else if (cell.x == column3 && cell.y == op.y && !addresses.empty()) {
                    addresses.back() = cell.text;
                } else if (cell.x == column3 && cell.y == op.y + m.row.height &&
                           !addresses.empty()) {
                    // This cell is a second line, so what is stored so far is the first one: it
                    // may hold at most 80 units and must not end in a high surrogate.
                    const char16_t last = addresses.back().empty() ? 0 : addresses.back().back();
                    if (addresses.back().size() > kAddressLine ||
                        (last >= 0xD800 && last <= 0xDBFF)) {
                        return "a long address cut past its line or inside a character";
                    }
                    // Joins the two parts, so the comparison below sees the whole address and
                    // notices any unit lost or repeated at the cut.
                    addresses.back() += cell.text;
                    twoLines = true;
                } else {
                    return "an entry text outside its row";
                }
            }
            std::vector<std::u16string> expectedNames, expectedAddresses;
            bool long_ = false;
            for (const Entry& e : list.entries) {
                if (e.number == *number) {
                    expectedNames.push_back(e.name);
                    expectedAddresses.push_back(e.address);
                    long_ = long_ || e.address.size() > kAddressLine;
                }
            }
            if (names != expectedNames || addresses != expectedAddresses || twoLines != long_) {
                return "a row without its entries' names and addresses whole";
            }
            lastSlots = long_ ? 2 : 1;
            used += lastSlots;
            lastY = op.y;
            ++number;
            // The loop's own increment then lands on j, the next row start.
            i = j - 1;
        }
        // A page may reach 51 slots only through a two-slot row that began in the 50th: 49 + 2 =
        // 51 passes, while a row added after 50 used slots fails. Every page but the last must use
        // at least 50.
        if (used > kRowsPerPage + 1 || (used - lastSlots >= kRowsPerPage) ||
            (p + 1 < pages.size() && used < kRowsPerPage)) {
            return "an entry page past its row slots, or ended before they were used";
        }
    }
    if (number != numbers.end()) {
        return "entry pages without every number";
    }
    return "";
}

std::string checkGroups(const AddressList& list, const Metrics& m) {
    // Takes the entry texts for groups as well, because the title check knows a single wording.
    const std::vector<Page> pages = layoutGroups(list, test::entryTexts(), m);
    const size_t expectedPages = (list.groups.size() + kGroupsPerPage - 1) / kGroupsPerPage;
    if (pages.size() != expectedPages) {
        return "group pages other than five groups a page";
    }
    size_t g = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (!title(pages[p], static_cast<int>(p) + 1, static_cast<int>(pages.size()))) {
            return "a group page whose title does not name it and the page count";
        }
        const Page& page = pages[p];
        for (size_t i = 0; i < page.size(); ++i) {
            if (page[i].kind != DrawOp::Kind::Text || page[i].font != Font::GroupRow ||
                page[i].x != 20) {
                continue;
            }
            // g counts groups over all pages, so its quotient by five must be the page index: the
            // sixth group has g = 5 and belongs on page index 1.
            if (g >= list.groups.size() || g / kGroupsPerPage != p) {
                return "a group on another page than the fifth of its place";
            }
            const Group& group = list.groups[g++];
            std::vector<int> members = group.members;
            // Sorts with the standard library rather than the layout's QuickSort, so the expected
            // order does not depend on that routine.
            std::sort(members.begin(), members.end());
            std::u16string memberText;
            for (int n : members) {
                memberText += numberText(n) + u"  ";
            }
            if (page[i].text != group.number || i + 1 >= page.size() ||
                page[i + 1].text != group.name || page[i + 1].y != page[i].y) {
                return "a group without its number and name";
            }
            std::u16string shown;
            int lines = 0;
            // The rule under the group ends this scan, so a group without members gives no lines
            // and an empty text.
            for (size_t j = i + 2;
                 j < page.size() && page[j].kind == DrawOp::Kind::Text && page[j].x == 320; ++j) {
                if (page[j].text.size() > kMemberLine) {
                    return "a member line past its characters";
                }
                shown += page[j].text;
                ++lines;
            }
            // Only the first 5 * 100 = 500 characters are expected; a longer member text must be
            // cut exactly there.
            if (lines > kMemberSlots || shown != memberText.substr(0, kMemberLine * kMemberSlots)) {
                return "a group whose members are not shown sorted in its lines";
            }
        }
    }
    return g == list.groups.size() ? "" : "group pages without every group";
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const AddressList list = parseAddressList(text);
    // The engines' lines are far shorter than the reader's 4096 bytes; a line that grows past
    // them when written (bytes of no UTF-8 become three-byte replacement characters) is cut.
    const std::string again = written(list);
    bool shortLines = true;
    for (size_t pos = 0, end; (end = again.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        // Measures each line without its ending; a single line of 4095 bytes or more turns off the
        // read-back comparison for the whole list, but the layout checks still run.
        shortLines = shortLines && end - pos < 4095;
    }
    if (shortLines && !sameList(parseAddressList(again), list)) {
        return "a list written as the engines write it that reads back otherwise";
    }
    const Metrics m = test::fixedMetrics();
    if (std::string broken = checkEntries(list, m); !broken.empty()) {
        return broken;
    }
    return checkGroups(list, m);
}

} // namespace textprint_fuzz

SUITE_FUZZ_ENTRY_POINT(textprint_fuzz::check)
