// Tabrix: the CSV model conversion. A list engine hands it a CSV text that another device model
// of the family exported (an address book, a scan-profile list or a PIN list, or the PIN list text
// that a device returns) and gets it back in the layout of its own model. The text's first line
// (the header) says what it is; a text this library does not know, or a text of the target's own
// layout, is answered with 0 and the engine imports it as it was read. The library is loaded by
// the name "Tabrix.dll"; the export an engine calls is "ConvertTo" followed by its model's target
// name. It keeps no state between calls and reads one INI value (MFPType_1Def.ini).
//
// Every export takes the same arguments:
//   text     the 8-bit input text with CR LF line ends (a final NUL counted in the length is
//            allowed; a NUL byte anywhere else makes it no CSV text)
//   length   its length in bytes
//   out      the caller's output buffer, or NULL to ask for the size needed
//   outSize  read as the size of out; written with the length of the result when out is NULL
//            or too small
// and answers the length of the converted text. When out holds at least that length, out is
// zero-filled over *outSize and the text copied into it (with no terminating NUL when it fills
// out exactly). The answer is 0 for no text, a length of 0 or less, a NULL outSize, a text the
// export does not convert (another layout, or the target's own), a row that cannot be read (an
// unterminated quoted field, text between a closing quote and the next ",", a field longer than
// the conversion keeps, a malformed number in an address book), and an out buffer that is given
// but too small. With out NULL, ConvertToCorrin, ConvertEmailFaxCommon and the address-book
// conversion of ConvertToGarnock answer the length needed, every other conversion 0; *outSize
// then holds the length needed either way.
//
// The library keeps no state: calls may come from any thread and may overlap.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Arvel: 25-column scan-profile lists to 21 columns; PIN lists of 5, 7 or 11 columns and the
// device's PIN list texts to 6 columns.
SUITE_API int ConvertToArvel(const char* text, int length, char* out, UINT* outSize);

// Bressel: 25-column scan-profile lists to 21 columns; PIN lists of 5, 6 or 11 columns and the
// device's PIN list texts to 7 columns.
SUITE_API int ConvertToBressel(const char* text, int length, char* out, UINT* outSize);

// Dalvey (and Emmert and Fosset, which forward to it): 21-column scan-profile lists to 25 columns;
// PIN lists of 6, 7 or 11 columns and the device's PIN list texts to 5 columns.
SUITE_API int ConvertToDalvey(const char* text, int length, char* out, UINT* outSize);
SUITE_API int ConvertToEmmert(const char* text, int length, char* out, UINT* outSize);
SUITE_API int ConvertToFosset(const char* text, int length, char* out, UINT* outSize);

// Corrin: RecordID address books renumbered; 35-column RecordID profile lists to 36 columns
// (36 columns copied); PIN lists of 5, 6 or 7 columns, or in the legend form, to 11 columns
// (11 and 13 columns copied).
SUITE_API int ConvertToCorrin(const char* text, int length, char* out, UINT* outSize);

// Garnock: RecordID address books renumbered; 35- and 36-column RecordID profile lists to 46
// columns (46-column and Pinyin lists copied); PIN lists of 5, 6, 7, 11 or 12 columns, or in the
// legend form, to 13 columns (13 columns copied).
SUITE_API int ConvertToGarnock(const char* text, int length, char* out, UINT* outSize);

// Address books only: the renumbered RecordID list, as ConvertToCorrin and ConvertToGarnock
// give it.
SUITE_API int ConvertEmailFaxCommon(const char* text, int length, char* out, UINT* outSize);
