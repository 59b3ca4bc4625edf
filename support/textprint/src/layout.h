// The page layout of the printed address lists as draw operations in device pixels, computed
// from font metrics alone so that it is tested without a printer.
#pragma once

#include <string>
#include <vector>

#include "address-list.h"

namespace textprint {

enum class Font {
    Title,    // Arial, character height 140, semibold
    Heading,  // 80, regular: the printer name and the column headings
    Row,      // 60, light: the entry rows
    GroupRow, // 80, regular: the group rows
};

struct FontMetrics {
    int height = 0; // ascent + descent
    int averageCharWidth = 0;
};

struct Metrics {
    int width = 0; // printable width W
    FontMetrics title, heading, row, groupRow;
    const FontMetrics& of(Font f) const;
};

// Where a text stands relative to its point.
enum class Anchor { TopLeft, TopCenter, BottomRight };

struct DrawOp {
    enum class Kind { Text, Line } kind = Kind::Text;
    Font font = Font::Row; // Text
    Anchor anchor = Anchor::TopLeft;
    int x = 0, y = 0; // Text: the anchor point; Line: the start
    int x2 = 0;       // Line: the end (lines are horizontal)
    std::u16string text;
};

using Page = std::vector<DrawOp>;

// The texts of one document kind.
struct PageTexts {
    std::u16string titleFormat; // with "%d" for the page number and "%d" for the page count
    std::u16string headings[3]; // entry pages only
    std::u16string printerName;
};

inline constexpr int kRowsPerPage = 50;
inline constexpr int kGroupsPerPage = 5;
inline constexpr size_t kAddressLine = 80; // UTF-16 units of an address on one line
inline constexpr size_t kMemberLine = 100; // characters of a member line
inline constexpr int kMemberSlots = 5;
inline constexpr int kLastListedNumber = 99; // rows 0 to 99 are printed, held or not

// The title: the first "%d" becomes the page number, the second the page count, "%%" a "%";
// any other "%" stands as it is (the format comes from a resource file, never from printf).
std::u16string formatTitle(const std::u16string& format, int page, int pageCount);

// The entry document: rows for the numbers 0 to 99 and for each higher number the list holds,
// in order, 50 row slots a page, a row whose address needs two lines taking two slots; the pages
// are counted exactly. Empty when the list has no entries.
std::vector<Page> layoutEntries(const AddressList& list, const PageTexts& texts, const Metrics& m);

// The group document: five groups a page, members sorted. Empty when the list has no groups.
std::vector<Page> layoutGroups(const AddressList& list, const PageTexts& texts, const Metrics& m);

} // namespace textprint
