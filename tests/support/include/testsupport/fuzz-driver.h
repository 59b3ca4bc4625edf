// Drives a fuzz entry point with fixed seeds, so that it runs as an ordinary test in every build
// and under the sanitizers: random bytes, the seed inputs cut short and changed at random, seeds
// followed by runs of the fragments the reader looks for, lines of a megabyte, and every input of
// the entry point's committed corpus as it is. The same entry point is linked into a libFuzzer
// binary (suite_fuzzer), which scripts/fuzz runs from that corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "testsupport/temp-suite.h"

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
    // The entry point's corpus in the source tree (tests/fuzz-corpus/<fuzz binary>), whose
    // inputs run as they are; none when empty.
    std::string corpusName;
};

// The inputs of a committed corpus (tests/fuzz-corpus/<name>), in file-name order; empty when
// the folder is missing.
struct CorpusInput {
    std::string name; // the file's name
    std::string bytes;
};
std::vector<CorpusInput> corpusInputs(const std::string& name);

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

namespace testsupport {
// What a libFuzzer entry does with a check's answer: a break is printed and ends the run (as a
// crash, whose input libFuzzer keeps).
inline int fuzzVerdict(const std::string& broken) {
    if (!broken.empty()) {
        std::fprintf(stderr, "==fuzz check== %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
} // namespace testsupport

// The libFuzzer entry of a check (see FuzzCheck): an input that breaks it ends the run. Only a
// libFuzzer binary (suite_fuzzer, which defines SUITE_FUZZ_BINARY) has it, so that a test may
// link several entry points.
#ifdef SUITE_FUZZ_BINARY
#define SUITE_FUZZ_ENTRY_POINT(check)                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                      \
        return testsupport::fuzzVerdict(check(data, size));                                        \
    }
#else
#define SUITE_FUZZ_ENTRY_POINT(check)
#endif

// The same for a check that reads the suite's files or loads its modules: before the first input
// the binary makes its suite folder with makeSuite() (a std::unique_ptr of the suite fixture the
// fixed-seed test uses) and keeps it until the run ends. Link it with SUITE_FOLDER.
#ifdef SUITE_FUZZ_BINARY
#define SUITE_FUZZ_ENTRY_POINT_IN_SUITE(check, makeSuite)                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                           \
        static auto suite = makeSuite();                                                           \
        return 0;                                                                                  \
    }                                                                                              \
    SUITE_FUZZ_ENTRY_POINT(check)
#else
#define SUITE_FUZZ_ENTRY_POINT_IN_SUITE(check, makeSuite)
#endif
