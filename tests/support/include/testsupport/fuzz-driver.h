// Drives a fuzz entry point with fixed seeds, so that it runs as an ordinary test in every build
// and under the sanitizers: random bytes, the seed inputs cut short and changed at random, seeds
// followed by runs of the fragments the reader looks for, and lines of a megabyte. The same entry
// point can be linked into a libFuzzer binary (suite_fuzzer) and run by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace testsupport {

// Answers what the input broke ("" when nothing did); a read or write past a buffer is left to
// the sanitizers.
using FuzzCheck = std::function<std::string(const uint8_t* data, size_t size)>;

struct FuzzCorpus {
    std::vector<std::string> seeds;     // well-formed inputs of the reader
    std::vector<std::string> fragments; // pieces the reader looks for (separators, keywords)
    int randomRounds = 1500;            // inputs of random bytes
    int fragmentRounds = 1500;          // seeds followed by runs of fragments
    bool longLines = true;              // each seed's first line followed by a megabyte line
};

// Runs every round from a fixed seed; answers "" or the first break with the round that made it.
std::string driveFuzzEntry(const FuzzCheck& check, const FuzzCorpus& corpus,
                           uint32_t seed = 20240614);

// The check of an input given as text.
std::string runFuzzCheck(const FuzzCheck& check, const std::string& input);

// A file for a fuzz entry point that reads files: in a temp folder of its own, which goes with
// it (keep one static instance for the whole run).
class FuzzFile {
public:
    explicit FuzzFile(const std::string& name) {
        std::string folder = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data())) {
            m_folder = folder;
        }
        m_path = ((m_folder.empty() ? std::filesystem::temp_directory_path()
                                    : std::filesystem::path(m_folder)) /
                  name)
                     .string();
    }
    ~FuzzFile() {
        std::error_code ec;
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder, ec);
        }
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace testsupport

// The libFuzzer entry of a check (see FuzzCheck): an input that breaks it ends the run.
#define SUITE_FUZZ_ENTRY_POINT(check)                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                      \
        if (!check(data, size).empty()) {                                                          \
            std::abort();                                                                          \
        }                                                                                          \
        return 0;                                                                                  \
    }
