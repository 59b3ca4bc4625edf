// Drives a fuzz entry point with fixed seeds, so that it runs as an ordinary test in every build
// and under the sanitizers: random bytes, the seed inputs cut short and changed at random, seeds
// followed by runs of the fragments the reader looks for, and lines of a megabyte. The same entry
// point can be linked into a libFuzzer binary (suite_fuzzer) and run by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Answers what the input broke ("" when nothing did); a read or write past a buffer is left to
// the sanitizers.
using FuzzCheck = std::function<std::string(const uint8_t* data, size_t size)>;

struct FuzzCorpus {
    std::vector<std::string> seeds;     // well-formed inputs of the reader
    std::vector<std::string> fragments; // pieces the reader looks for (separators, keywords)
};

// Runs every round from a fixed seed; answers "" or the first break with the round that made it.
std::string driveFuzzEntry(const FuzzCheck& check, const FuzzCorpus& corpus,
                           uint32_t seed = 20240614);

// The check of an input given as text.
std::string runFuzzCheck(const FuzzCheck& check, const std::string& input);

} // namespace testsupport
