// Helpers of the conversion tests: the exports by target, fixtures and calls in the engines' way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/tabrix.h"

namespace tabrix_test {

using Export = int (*)(const char*, int, char*, UINT*);

struct NamedExport {
    const char* name;
    Export fn;
};

inline const std::array<NamedExport, 8> kExports = {{
    {"ConvertToArvel", ConvertToArvel},
    {"ConvertToBressel", ConvertToBressel},
    {"ConvertToDalvey", ConvertToDalvey},
    {"ConvertToEmmert", ConvertToEmmert},
    {"ConvertToFosset", ConvertToFosset},
    {"ConvertToCorrin", ConvertToCorrin},
    {"ConvertToGarnock", ConvertToGarnock},
    {"ConvertEmailFaxCommon", ConvertEmailFaxCommon},
}};

// A fixture file's bytes (tests/fixtures/<name>).
std::string fixture(const std::string& name);

// Calls fn as an engine does, with an output buffer of four times the input length: the
// converted text, or nothing when the answer is 0. The bytes after the answer must be zero.
std::optional<std::string> convert(Export fn, std::string_view text);

// The same with an output buffer of exactly the size the export says it needs.
std::optional<std::string> convertExactly(Export fn, std::string_view text);

} // namespace tabrix_test
