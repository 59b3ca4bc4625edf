// Page layout of the entry and group documents.
#include "layout.h"

#include "tools/diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace textprint {
namespace {

// Turns an address list into pages of draw operations whose positions come from the given metrics;
// nothing is drawn here. Both layout functions settle the page count first, because the title of
// each page states it, and then move a running y down the page. Entries are paged by row slots, so
// a number with a long address costs two, while groups are paged by count at a fixed height.
std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Pads to two digits and lets longer numbers grow: 7 gives "#07" and 120 gives "#120". The 16
// bytes hold even the lowest 32-bit int, which takes 12 characters and the terminator.
std::u16string entryNumberText(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", n);
    return ascii(buf);
}

DrawOp text(Font font, Anchor anchor, int x, int y, std::u16string s) {
    DrawOp op;
    op.kind = DrawOp::Kind::Text;
    op.font = font;
    op.anchor = anchor;
    op.x = x;
    op.y = y;
    op.text = std::move(s);
    return op;
}

DrawOp line(int x1, int y, int x2) {
    DrawOp op;
    op.kind = DrawOp::Kind::Line;
    op.x = x1;
    op.y = y;
    op.x2 = x2;
    return op;
}

// Title, printer name and the rule under them.
void drawHead(Page& page, const PageTexts& texts, const Metrics& m, int number, int count) {
    const int titleHeight = m.title.height;
    page.push_back(text(Font::Title, Anchor::TopCenter, m.width / 2, 20,
                        formatTitle(texts.titleFormat, number, count)));
    // The bottom right corner of the name sits at the height of the rule, so the name grows up and
    // to the left whatever its length.
    page.push_back(text(Font::Heading, Anchor::BottomRight, m.width - 20, titleHeight + 30,
                        texts.printerName));
    page.push_back(line(10, titleHeight + 30, m.width - 10));
}

// The first part of an address that fits one line, never ending inside a surrogate pair.
size_t firstLineLength(const std::u16string& s) {
    // Only a text that is really cut needs the surrogate test: if unit 79 of a longer address is a
    // high surrogate, its partner would start the next line, so the cut moves from 80 to 79.
    size_t n = std::min(s.size(), kAddressLine);
    if (n < s.size() && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) {
        --n;
    }
    return n;
}

} // namespace

const FontMetrics& Metrics::of(Font f) const {
    switch (f) {
    case Font::Title:
        return title;
    case Font::Heading:
        return heading;
    case Font::Row:
        return row;
    default:
        return groupRow;
    }
}

std::u16string formatTitle(const std::u16string& format, int page, int pageCount) {
    std::u16string out;
    // Counts the "%d" already replaced, so "Page %d of %d" with 2 and 3 gives "Page 2 of 3" and a
    // third "%d" is copied unchanged. A "%" at the very end has no follower and is copied too.
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out.push_back(u'%');
                ++i;
                continue;
            }
            if (format[i + 1] == u'd' && used < 2) {
                out += ascii(std::to_string(used++ == 0 ? page : pageCount));
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

std::vector<Page> layoutEntries(const AddressList& list, const PageTexts& texts, const Metrics& m) {
    // Needed because the fixed rows 0 to 99 would otherwise give pages even for an empty list.
    if (list.entries.empty()) {
        return {};
    }
    // The row numbers: every number from 0 to 99, and past 99 only the numbers the list holds,
    // so that the pages stay bounded by the list however high a number is.
    std::vector<int> numbers;
    for (int n = 0; n <= kLastListedNumber; ++n) {
        numbers.push_back(n);
    }
    for (const Entry& e : list.entries) {
        if (e.number > kLastListedNumber) {
            numbers.push_back(e.number);
        }
    }
    // Several entries may share one number, so sorting brings equal ones together for unique; the
    // binary search below depends on this order too.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    // Row slots per row, then the pages: a page ends once 50 slots are used.
    std::vector<int> slots(numbers.size(), 1);
    for (const Entry& e : list.entries) {
        if (e.address.size() > kAddressLine) {
            auto at = std::lower_bound(numbers.begin(), numbers.end(), e.number);
            // The slot count is set, not added to, so several long addresses under one number
            // still take two slots.
            slots[static_cast<size_t>(at - numbers.begin())] = 2;
        }
    }
    const size_t rowCount = numbers.size();
    std::vector<size_t> pageStarts{0};
    for (size_t r = 0, used = 0; r < rowCount; ++r) {
        used += static_cast<size_t>(slots[r]);
        // A two-slot row that starts in the last free slot stays on the page, which then uses 51.
        // The second condition keeps a full last page from opening an empty one: 100 single rows
        // give the starts 0 and 50, not 100.
        if (used >= kRowsPerPage && r + 1 < rowCount) {
            pageStarts.push_back(r + 1);
            used = 0;
        }
    }
    const int pageCount = static_cast<int>(pageStarts.size());

    // The first column takes an eighth and the second a quarter of the width inside margins of 10:
    // a width of 4820 puts the columns at 610 and 1810.
    const int column2 = (m.width - 20) / 8 + 10;
    const int column3 = (m.width - 20) / 8 + (m.width - 20) / 4 + 10;
    const int rowHeight = m.row.height;
    std::vector<Page> pages;
    for (int p = 0; p < pageCount; ++p) {
        Page page;
        drawHead(page, texts, m, p + 1, pageCount);
        const int headingY = m.title.height + 90;
        page.push_back(text(Font::Heading, Anchor::TopLeft, 20, headingY, texts.headings[0]));
        page.push_back(text(Font::Heading, Anchor::TopLeft, column2, headingY, texts.headings[1]));
        page.push_back(text(Font::Heading, Anchor::TopLeft, column3, headingY, texts.headings[2]));
        page.push_back(line(10, headingY + m.heading.height + 1, m.width - 110));

        int y = headingY + 60;
        const size_t first = pageStarts[static_cast<size_t>(p)];
        const size_t end = p + 1 < pageCount ? pageStarts[static_cast<size_t>(p) + 1] : rowCount;
        for (size_t r = first; r < end; ++r) {
            const int n = numbers[r];
            y += (r == first ? rowHeight + 30 : 30);
            page.push_back(text(Font::Row, Anchor::TopLeft, 20, y, entryNumberText(n)));
            bool twoLines = false;
            for (const Entry& e : list.entries) {
                if (e.number != n) {
                    continue;
                }
                page.push_back(text(Font::Row, Anchor::TopLeft, column2, y, e.name));
                if (e.address.size() > kAddressLine) {
                    const size_t cut = firstLineLength(e.address);
                    page.push_back(
                        text(Font::Row, Anchor::TopLeft, column3, y, e.address.substr(0, cut)));
                    page.push_back(text(Font::Row, Anchor::TopLeft, column3, y + rowHeight,
                                        e.address.substr(cut)));
                    twoLines = true;
                } else {
                    page.push_back(text(Font::Row, Anchor::TopLeft, column3, y, e.address));
                }
            }
            if (twoLines) {
                y += rowHeight;
            }
            y += rowHeight + 1;
            page.push_back(line(10, y, m.width - 110));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<Page> layoutGroups(const AddressList& list, const PageTexts& texts, const Metrics& m) {
    const int groupCount = static_cast<int>(list.groups.size());
    if (groupCount == 0) {
        return {};
    }
    // Rounds up: 7 groups give (7 + 4) / 5 = 2 pages.
    const int pageCount = (groupCount + kGroupsPerPage - 1) / kGroupsPerPage;
    const int slot = m.groupRow.height + 30;
    std::vector<Page> pages;
    for (int p = 0; p < pageCount; ++p) {
        Page page;
        drawHead(page, texts, m, p + 1, pageCount);
        int y = m.title.height + 150;
        const int first = p * kGroupsPerPage;
        for (int i = first; i < std::min(groupCount, first + kGroupsPerPage); ++i) {
            const Group& g = list.groups[static_cast<size_t>(i)];
            page.push_back(text(Font::GroupRow, Anchor::TopLeft, 20, y, g.number));
            page.push_back(text(Font::GroupRow, Anchor::TopLeft, 320, y, g.name));
            y += 120;

            // Sorts a copy, because the list is const and keeps its member order.
            std::vector<int> members = g.members;
            QuickSort(members.data(), static_cast<int>(members.size()), 1);
            std::u16string memberText;
            for (int n : members) {
                // A two-digit number takes five characters with its two spaces, so a line of 100
                // holds 20 of them.
                memberText += entryNumberText(n) + u"  ";
            }
            for (int s = 0; s < kMemberSlots; ++s) {
                const size_t from = static_cast<size_t>(s) * kMemberLine;
                if (from < memberText.size()) {
                    page.push_back(text(Font::GroupRow, Anchor::TopLeft, 320, y,
                                        memberText.substr(from, kMemberLine)));
                }
                // Unused slots move y as well, so every group takes the same height; member text
                // past the fifth slot is not drawn.
                y += slot;
            }
            page.push_back(
                line(320, y, 320 + static_cast<int>(kMemberLine) * m.groupRow.averageCharWidth));
            y += 120;
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace textprint
