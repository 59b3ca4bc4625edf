// The languages langload knows: identifier, three-letter abbreviation and the resource-id
// offset a multi-language module uses for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace langload {

using LangId = uint16_t;

constexpr LangId kUsEnglish = 0x409;

// The primary form of a language: its primary language with the default sublanguage.
constexpr LangId primaryForm(LangId id) {
    return static_cast<LangId>((id & 0x3FF) | 0x400);
}

// The three-letter abbreviation of a language ("JPN"), nothing for an unknown one.
std::optional<std::string> abbreviationOf(LangId id);

// The language of an abbreviation as the platform names the user's language ("JPN", "CHS"),
// or as the offset table names it ("CHN").
std::optional<LangId> languageOf(std::string_view abbreviation);

// The built-in resource-id offset of a language, nothing when it has no row.
std::optional<uint16_t> builtInOffset(LangId id);

} // namespace langload
