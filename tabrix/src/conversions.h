// The conversions behind the exports. Each takes the whole input text and answers the converted
// text, or nothing when the text is not its own (the export then answers 0). A row that cannot be
// read throws Unreadable (csv-text.h), which also makes the export answer 0.
//
// Line 1 of every result is the target header and CR LF; the rows from 2 on are converted one
// by one to the end of the text (blank lines are no rows, csv-text.h); result lines end with
// CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

using Converted = std::optional<std::string>;

// Field limits: the most characters a field of these conversions may hold.
inline constexpr std::size_t kFieldLimit = 255;
inline constexpr std::size_t kShortFieldLimit = 15;
inline constexpr std::size_t kLongFieldLimit = 511;

// ---- Address books (RecordID lists) -------------------------------------------------------------

// Entry rows ("#" RecordIDs) get an EntryNumber of at least three digits, group rows a RecordID
// and EntryNumber of at least two; a non-decimal number makes the whole text Unreadable.
Converted convertAddressBook(std::string_view text);

// ---- Scan profiles ------------------------------------------------------------------------------

// 25 columns (either wording) to the 21-column user wording (Arvel, Bressel).
Converted convertProfile25To21(std::string_view text);
// 21 columns (either wording) to the 25-column user wording (Dalvey).
Converted convertProfile21To25(std::string_view text);
// 35-column RecordID lists to 36 columns of the same wording; 36 columns copied (Corrin).
Converted convertProfile35To36(std::string_view text);
// 36-column RecordID lists to 46 columns of the same wording (Garnock).
Converted convertProfile36To46(std::string_view text);

// ---- PIN lists ----------------------------------------------------------------------------------

enum class PinFamily { Arvel, Bressel, Dalvey, Corrin };

// The Enable/Disable families (Arvel, Bressel, Dalvey): the conversion of the PIN list whose
// line 1 is exactly one of the family's inputs, if any.
Converted convertPinForFamily(PinFamily family, std::string_view text);

// Corrin: 5 or 6 columns to 7 (then to 11 with convertPin7To11).
Converted convertPin5To7(std::string_view text);
Converted convertPin6To7(std::string_view text);
// Corrin: 7 columns, or the 6-item legend form, to 11 columns or the 10-item legend form; 11
// columns and the 10-item legend form copied.
Converted convertPin7To11(std::string_view text);
// Garnock: 12 columns to 13.
Converted convertPin12To13(std::string_view text);
// Garnock: 11 columns, or the 10-item legend form, to 13 columns or the 12-item legend form.
Converted convertPin11To13(std::string_view text);

} // namespace tabrix
