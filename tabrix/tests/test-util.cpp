/*
 * Calls a conversion export and turns its pointer-and-size results into an optional string, with
 * nothing standing for no conversion. Broken expectations are recorded as test failures and the
 * helpers carry on, so callers still get a value back.
 */
#include "test-util.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace tabrix_test {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TABRIX_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> convert(Export fn, std::string_view text) {
    // Filled with 'x', not zero, so the check of the tail passes only if the export itself cleared
    // the bytes.
    std::vector<char> out(text.size() * 4, 'x');
    UINT size = static_cast<UINT>(out.size());
    const int n = fn(text.data(), static_cast<int>(text.size()), out.data(), &size);
    if (n <= 0) {
        EXPECT_EQ(n, 0);
        return std::nullopt;
    }
    EXPECT_LE(static_cast<size_t>(n), out.size());
    for (size_t i = static_cast<size_t>(n); i < out.size(); ++i) {
        EXPECT_EQ(out[i], '\0') << "byte " << i << " after the result";
    }
    return std::string(out.data(), static_cast<size_t>(n));
}

std::optional<std::string> convertExactly(Export fn, std::string_view text) {
    // A null buffer makes this call a size query; size stays 0 if the export writes nothing to it.
    UINT size = 0;
    fn(text.data(), static_cast<int>(text.size()), nullptr, &size);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<char> out(size);
    UINT given = size;
    const int n = fn(text.data(), static_cast<int>(text.size()), out.data(), &given);
    EXPECT_EQ(static_cast<UINT>(n), size);
    return std::string(out.data(), out.size());
}

} // namespace tabrix_test
