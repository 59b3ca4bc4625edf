// Texts between the engine and the shell's windows. The engine writes ANSI (UTF-8 here) into
// 512-byte blocks; the shell turns them into strings of its own, never writing into the engine's
// blocks, and writes the texts of its events in the encoding and bounds each build expects.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

#include "variant.h"

namespace shell::text {

// What one 512-byte engine block holds as UTF-16 (titles, cells, tooltips, tab titles).
inline constexpr int kBlockUnits = 255;
// What the shell's 1,024-byte text buffers hold as UTF-16 (captions, dialog titles and texts).
inline constexpr int kBufferUnits = 511;
// The longest engine library name the shell takes from its command line.
inline constexpr int kEngineNameMax = 259;

// An engine text block as the shell shows it: null for a null block; read up to its NUL within
// the 512 bytes. Corvane keeps at most maxUnits UTF-16 units of it; Brisolt what the block holds.
QString fromEngine(const Variant& variant, const char* block, int maxUnits);

// The first maxUnits UTF-16 units of text, never ending in the first half of a surrogate pair.
QString leftUnits(const QString& text, int maxUnits);

// The longest start of text whose UTF-8 form fits maxBytes, cut only between characters.
QByteArray utf8Prefix(const QString& text, int maxBytes);

// Fills an event's text area (areaSize bytes, zero-filled first) with a text read from a
// control, as the engine reads it: UTF-8, NUL-terminated, never a split character. Corvane reads
// at most areaSize / 2 - 1 UTF-16 units and reports how many units it delivers; Brisolt reads at
// most areaSize - 1 bytes and reports them. Returns the event's length field.
int writeEventText(const Variant& variant, const QString& controlText, char* area, int areaSize);

// The initialisation text of request 0 from the process command line (the arguments after the
// program name, joined by blanks): the whole line, or empty when it does not fit (Corvane: 255
// UTF-16 units and 511 bytes as UTF-8; Brisolt: 511 bytes).
QByteArray commandLineText(const Variant& variant, const std::string& line);

// The engine library named on the command line: the third comma-separated field (the text after
// the second comma up to the next comma or the end); empty with fewer than two commas.
std::string engineNameFrom(const std::string& line);

} // namespace shell::text
