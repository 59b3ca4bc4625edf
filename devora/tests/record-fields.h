// Filling the fixed-width text fields of Devora's records in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace devora_test {

// Fills a field with text (cut to the field's width, the rest zeroed).
template <size_t N> void put(char (&field)[N], std::string_view text) {
    std::fill_n(field, N, '\0');
    std::copy_n(text.data(), std::min(text.size(), N), field);
}

} // namespace devora_test
