// Language identifiers, their abbreviations and built-in offsets.
#include "languages.h"

namespace langload {
namespace {

struct Language {
    LangId id;
    const char* abbreviation;
    int offset; // resource-id offset in a multi-language module; -1 none
};

// The 25 languages with a built-in offset, then further forms of those languages. The
// abbreviation is the one the system gives a language, which module and help file names carry;
// Bulgarian and Simplified Chinese are "BGR" and "CHS" there, "BUL" and "CHN" in the offset table.
constexpr Language kLanguages[] = {
    {0x409, "ENU", 0},     {0x411, "JPN", 1000},  {0x406, "DAN", 2000},  {0x413, "NLD", 3000},
    {0x809, "ENG", 4000},  {0x40B, "FIN", 5000},  {0x40C, "FRA", 6000},  {0x407, "DEU", 7000},
    {0x408, "ELL", 8000},  {0x40D, "HEB", 9000},  {0x410, "ITA", 10000}, {0x414, "NOR", 11000},
    {0x816, "PTG", 12000}, {0x40A, "ESP", 13000}, {0x41D, "SVE", 14000}, {0x41F, "TRK", 15000},
    {0x402, "BGR", 16000}, {0x405, "CSY", 17000}, {0x40E, "HUN", 18000}, {0x415, "PLK", 19000},
    {0x419, "RUS", 20000}, {0x422, "UKR", 21000}, {0x804, "CHS", 22000}, {0x404, "CHT", 23000},
    {0x412, "KOR", 24000}, {0xC09, "ENA", -1},    {0x1009, "ENC", -1},   {0x1409, "ENZ", -1},
    {0x1809, "ENI", -1},   {0x807, "DES", -1},    {0xC07, "DEA", -1},    {0x80C, "FRB", -1},
    {0xC0C, "FRC", -1},    {0x100C, "FRS", -1},   {0x810, "ITS", -1},    {0x813, "NLB", -1},
    {0x80A, "ESM", -1},    {0xC0A, "ESN", -1},    {0x416, "PTB", -1},    {0x814, "NON", -1},
    {0x81D, "SVF", -1},    {0xC04, "ZHH", -1},    {0x1004, "ZHI", -1},
};

// The offset table's names of those two languages.
struct Alias {
    const char* abbreviation;
    LangId id;
};
constexpr Alias kAliases[] = {{"CHN", 0x804}, {"BUL", 0x402}};

} // namespace

std::optional<std::string> abbreviationOf(LangId id) {
    for (const Language& l : kLanguages) {
        if (l.id == id) {
            return std::string(l.abbreviation);
        }
    }
    return std::nullopt;
}

std::optional<LangId> languageOf(std::string_view abbreviation) {
    for (const Language& l : kLanguages) {
        if (abbreviation == l.abbreviation) {
            return l.id;
        }
    }
    for (const Alias& a : kAliases) {
        if (abbreviation == a.abbreviation) {
            return a.id;
        }
    }
    return std::nullopt;
}

std::optional<uint16_t> builtInOffset(LangId id) {
    for (const Language& l : kLanguages) {
        if (l.id == id && l.offset >= 0) {
            return static_cast<uint16_t>(l.offset);
        }
    }
    return std::nullopt;
}

} // namespace langload
