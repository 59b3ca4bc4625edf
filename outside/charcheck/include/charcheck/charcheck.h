// charcheck: the character checker the engines load from the suite folder ("charcheck.dll")
// while they run, to decide which characters a user may type into a text field.
//
// A character is accepted when both forms in which the engines store and send text can carry
// it: UTF-8, and the ANSI form of the country (for "JPN" the Japanese code page 932, checked by
// a round trip; for every other country the ANSI code page is UTF-8 itself, so every character
// is accepted). Control characters (U+0000 to U+001F, U+007F to U+009F) are refused for every
// country: they would end or split the PJL line or CSV row a field's text goes into.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Verdicts of charcheck_charcheck.
#define CHARCHECK_ACCEPT 0
#define CHARCHECK_REJECT (-1)
#define CHARCHECK_UNDECIDED (-2) // leaves the decision to the caller's own table

// Prepares the checker for a country code ("JPN", "USA", ... or empty). 1 when it is ready,
// 0 when it refuses (no country code, or the country's code page cannot be converted); after a
// refusal the caller calls charcheck_End and unloads the library.
SUITE_API int charcheck_Start(const char* countryCode);

// Judges count UTF-16 units (1, or 2 for a surrogate pair) held at unit, as the country's text
// would carry them: CHARCHECK_ACCEPT or CHARCHECK_REJECT. A null buffer, a count other than 1
// or 2, or a null country code gives CHARCHECK_REJECT.
SUITE_API int charcheck_charcheck(const void* unit, int count, const char* countryCode);

// Ends the checker's use for the country code. Always 1.
SUITE_API int charcheck_End(const char* countryCode);
