// The header lines by which the conversions recognise a text, character for character as the
// device models write them (with their own spellings: "Densty", "ColorCompresstionRate",
// "BackGroundRemoval").
#pragma once

#include <optional>
#include <string_view>

namespace tabrix {

enum class Layout {
    AddressBookEmail,
    AddressBookFax,
    ProfileUser25,
    ProfileDevice25,
    ProfileUser21,
    ProfileDevice21,
    ProfileUser35,
    ProfileDevice35,
    ProfileUser36,
    ProfileDevice36,
    ProfileUser46,
    ProfileDevice46,
    ProfilePinyinUser,
    ProfilePinyinDevice,
    PinList5,
    PinList6,
    PinList7,
    PinList11,
    PinList12,
    PinList13,
    PinDeviceList4,
    PinDeviceList5,
    PinDeviceList6,
    PinLegend6,
    PinLegend10,
    PinLegend12,
};

// The layout's header line; for the device's PIN list texts the attribute names that follow the
// line's ")"; for the Pinyin lists the beginning of the line.
std::string_view header(Layout layout);

// Tests of line 1 of a text (firstLine, csv-text.h). A line 1 that holds a CR or LF of its own
// (a quoted header field with a line break) is no header at all.
// Line 1 is exactly the layout's header (for a device PIN list: it begins with "ID" and the text
// after its first ")" and the character after that is exactly the attribute names).
bool isExactly(std::string_view line1, Layout layout);
// Line 1 begins with the layout's header.
bool beginsWith(std::string_view line1, Layout layout);
// Line 1 holds the layout's legend (or header) somewhere.
bool holds(std::string_view line1, Layout layout);

// A layout in its user wording and its device wording.
struct Wordings {
    Layout user;
    Layout device;
};

inline constexpr Wordings kAddressBook = {Layout::AddressBookEmail, Layout::AddressBookFax};
inline constexpr Wordings kProfile35 = {Layout::ProfileUser35, Layout::ProfileDevice35};
inline constexpr Wordings kProfile36 = {Layout::ProfileUser36, Layout::ProfileDevice36};
inline constexpr Wordings kProfile46 = {Layout::ProfileUser46, Layout::ProfileDevice46};
inline constexpr Wordings kProfilePinyin = {Layout::ProfilePinyinUser, Layout::ProfilePinyinDevice};

// Line 1 begins with either wording's header.
bool beginsWith(std::string_view line1, Wordings wordings);
// The to layout in the wording of line 1's from header; nothing when line 1 begins with neither.
std::optional<Layout> sameWording(std::string_view line1, Wordings from, Wordings to);

} // namespace tabrix
