// CSV fields and files with one set of quoting rules: a field that holds "," or a double quote
// is written between double quotes with each inner quote doubled; any other field is written as
// it is. Rows end with CR LF.
#pragma once

#include "tools/memory.h"

// A record list whose records are text pieces without a terminating NUL: single fields quoted by
// MakeCSVOneItem, or longer pieces such as a header line. A piece may begin with CR LF (it starts
// a new row) or end with CR LF. A piece holds at most CSV_PIECE_MAX bytes.
typedef HEAPMNGR_HEAD CSV_ITEM_LIST;

#define CSV_PIECE_MAX 5119
// The longest text MakeCSVFile writes.
#define CSV_TEXT_MAX 25599999

// Joins the list's pieces into a CSV text (a "," between two fields of a row) and writes it to
// path, replacing the file when overwrite is set and otherwise appending to it (ensuring CR LF
// at its end first). A piece longer than CSV_PIECE_MAX, or one that would pass CSV_TEXT_MAX,
// ends the text there. The file is replaced atomically. 1 when the file was written; 0 for bad
// arguments, an unreadable or too large file to append to, or a failed write.
SUITE_API BOOL MakeCSVFile(const char* path, CSV_ITEM_LIST* list, BOOL overwrite);

// Quotes text as one field into out (zero-filled). 1 when it fits (shorter than outSize), else 0
// with out empty.
SUITE_API BOOL MakeCSVOneItem(const char* text, char* out, DWORD outSize);

// Takes one field off a line at cursor into out (zero-filled): a quoted field loses its quotes
// and "" becomes one quote. Returns the position of the next field, or NULL after the last one.
// A field that does not fit comes back empty, except the last unquoted field, which is cut.
SUITE_API char* GetCSVOneItem(const char* cursor, char* out, DWORD outSize);
