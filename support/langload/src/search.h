// Which files langload tries: the candidate languages, the file-name patterns and their checks,
// the registry settings and the resource-id offsets of multi-language modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "languages.h"

namespace langload {

// The machine-store key of langload's settings.
inline constexpr const char* kRegistryKey = "Software\\Veririd\\langload";

// At most six candidates: LanguageID and its primary form, the user's locale and its primary
// form, DefaultLanguageID, then US English; a language without an abbreviation is left out,
// duplicates are kept.
std::vector<LangId> candidateLanguages();

// True for a pattern langload may fill and load: a bare file name without ".." and without any
// "%" except one "%s".
bool acceptablePattern(std::string_view pattern);

// The pattern with its "%s" (if any) replaced by part.
std::string fillPattern(std::string_view pattern, std::string_view part);

// The names tried for a pattern, in order: each candidate's abbreviation, then the first two
// letters of each three-letter abbreviation, then "LOC".
std::vector<std::string> candidateNames(std::string_view pattern,
                                        const std::vector<LangId>& candidates);

// The pattern after the registry's override for it: a string value named like the pattern, of
// 1 to 63 bytes, that is itself acceptable. A refused override is logged and ignored.
std::string effectivePattern(std::string_view pattern);

// The resource-id offset of a language for a multi-language module file: the registry value
// named by the language in decimal (then by its primary form) under kRegistryKey\0.0\<file>,
// else the built-in offset of the language (then of its primary form), else 0.
uint16_t offsetFor(LangId language, std::string_view fileName);

} // namespace langload
