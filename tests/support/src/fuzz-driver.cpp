// The fixed-seed fuzz rounds.
#include "testsupport/fuzz-driver.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace testsupport {
namespace {

// Feeds generated inputs to a check and returns the first complaint, or an empty string when there
// is none. The inputs come in a fixed order: random bytes, mixed fragments, cut and changed seeds,
// very long lines, and last the files of a named corpus. All random choices draw on one generator
// with the caller's seed, so a run can be repeated exactly. For the same reason, one draw more or
// less in an early step changes the inputs of the later ones.
constexpr int kChangesPerSeed = 80;
constexpr size_t kMegabyte = size_t{1} << 20;

// Read up to its final null, so a null byte cannot be listed here; driveFuzzEntry adds that one to
// the fragments itself.
const char* const kSeparators = "\",\r\n\f;=#";

// An input as a C string literal (cut after its first 600 bytes), for a test of a finding.
std::string escaped(const std::string& input) {
    constexpr size_t kShown = 600;
    std::string out = "\"";
    for (size_t i = 0; i < input.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            // The literal is closed and reopened after the escape, because a hex escape takes in
            // all hex digits that follow. Byte 1 before an "A" becomes \x01""A; without the quotes
            // it would read as \x01A. The six characters and the null fit in the buffer.
            std::snprintf(hex, sizeof hex, "\\x%02X\"\"", c);
            out += hex;
        }
    }
    out += "\"";
    // The full size is given when the text was cut, so that nobody takes the shown part for the
    // whole input.
    if (input.size() > kShown) {
        out += " (" + std::to_string(input.size()) + " bytes in all)";
    }
    return out;
}

} // namespace

std::vector<CorpusInput> corpusInputs(const std::string& name) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list; driveFuzzEntry
    // reports that.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(SUITE_SOURCE_DIR) / "tests" / "fuzz-corpus" / name, ec)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // A directory is listed in no fixed order; sorting makes the first reported failure the same
    // on each machine.
    std::sort(files.begin(), files.end());
    std::vector<CorpusInput> inputs;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        inputs.push_back({file.filename().string(), std::string(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>())});
    }
    return inputs;
}

// The copy has no null after it, unlike the string's own buffer. An empty input gets an array of
// one byte but is still passed with size 0.
std::string runFuzzCheck(const FuzzCheck& check, const std::string& input) {
    // A copy of exactly the input's length, so that a read past it is seen.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[input.empty() ? 1 : input.size()]);
    std::copy(input.begin(), input.end(), bytes.get());
    return check(bytes.get(), input.size());
}

std::string driveFuzzEntry(const FuzzCheck& check, const FuzzCorpus& corpus, uint32_t seed) {
    // A new entry point's first corpus: its seeds written as files (then minimised by
    // scripts/fuzz --merge).
    if (const char* out = std::getenv("SUITE_FUZZ_WRITE_SEEDS");
        out && !corpus.corpusName.empty()) {
        const std::filesystem::path folder = std::filesystem::path(out) / corpus.corpusName;
        std::filesystem::create_directories(folder);
        for (size_t s = 0; s < corpus.seeds.size(); ++s) {
            std::ofstream(folder / ("seed-" + std::to_string(s)), std::ios::binary)
                << corpus.seeds[s];
        }
    }
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must not be 0, so the callers make sure that their list or text is not
    // empty. The standard fixes the numbers of mt19937 but not those of its distributions, hence
    // the plain remainder.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Puts the step's name before the complaint and the escaped input after it, so that a finding
    // can be turned into a test.
    auto verdict = [&](const std::string& input, const std::string& what) {
        std::string broken = runFuzzCheck(check, input);
        return broken.empty() ? std::string()
                              : what + ": " + broken + "\n  input: " + escaped(input);
    };

    for (int round = 0; round < corpus.randomRounds; ++round) {
        std::string text(pick(600), '\0');
        for (char& c : text) {
            c = static_cast<char>(random());
        }
        if (std::string broken = verdict(text, "random round " + std::to_string(round));
            !broken.empty()) {
            return broken;
        }
    }

    std::vector<std::string> fragments = corpus.fragments;
    for (const char* s = kSeparators; *s; ++s) {
        fragments.emplace_back(1, *s);
    }
    fragments.emplace_back(1, '\0');
    fragments.emplace_back("\xEF\xBB\xBF");
    fragments.emplace_back("\xff\xfe");
    // Three hundred digits are too many for the built-in integer types, which tries a check's
    // number parsing.
    fragments.emplace_back(300, '7');
    std::vector<std::string> starts = corpus.seeds;
    // The empty start gives rounds made of fragments alone and keeps the list from being empty
    // when there are no seeds.
    starts.emplace_back();
    for (int round = 0; round < corpus.fragmentRounds; ++round) {
        const std::string& start = starts[pick(starts.size())];
        // The + 1 lets the whole seed be picked as well as any shorter beginning, down to nothing.
        std::string text = start.substr(0, pick(start.size() + 1));
        const size_t count = pick(60);
        for (size_t i = 0; i < count; ++i) {
            text += fragments[pick(fragments.size())];
        }
        if (std::string broken = verdict(text, "fragment round " + std::to_string(round));
            !broken.empty()) {
            return broken;
        }
    }

    for (size_t s = 0; s < corpus.seeds.size(); ++s) {
        const std::string& text = corpus.seeds[s];
        const std::string name = "seed " + std::to_string(s);
        // The step keeps the cuts to about 64 for a long seed. 640 bytes give a step of 11 and the
        // lengths 0, 11, up to 638; below 64 bytes the step is 1 and every length is tried, the
        // full one included.
        for (size_t length = 0; length <= text.size(); length += 1 + text.size() / 64) {
            if (std::string broken =
                    verdict(text.substr(0, length), name + " cut at " + std::to_string(length));
                !broken.empty()) {
                return broken;
            }
        }
        // An empty seed is passed over, because pick(0) would divide by zero.
        for (int round = 0; round < kChangesPerSeed && !text.empty(); ++round) {
            std::string changed = text;
            const size_t edits = 1 + pick(4);
            // An erase may leave nothing, so the text is checked again before the next edit picks
            // a place in it.
            for (size_t i = 0; i < edits && !changed.empty(); ++i) {
                const size_t at = pick(changed.size());
                switch (pick(3)) {
                case 0:
                    changed[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Removes 0 to 7 bytes; erase stops at the end of the text by itself.
                    changed.erase(at, pick(8));
                    break;
                default:
                    changed.insert(at, 1,
                                   kSeparators[pick(std::char_traits<char>::length(kSeparators))]);
                }
            }
            if (std::string broken = verdict(changed, name + " change " + std::to_string(round));
                !broken.empty()) {
                return broken;
            }
        }
        if (!corpus.longLines) {
            continue;
        }
        // A megabyte in one line after the seed's first line, alone and as one quoted field.
        const std::string first = text.substr(0, text.find_first_of("\r\n"));
        const std::string megabyte(kMegabyte, 'a');
        // Four second lines: one huge plain field, the same in quotes, a megabyte of commas, and a
        // quote that is opened and never closed.
        for (const std::string& tail :
             {megabyte, "\"" + megabyte + "\"", std::string(kMegabyte, ','), std::string("\"")}) {
            if (std::string broken = verdict(first + "\r\n" + tail + "\r\n", name + " long line");
                !broken.empty()) {
                return broken;
            }
        }
    }
    if (!corpus.corpusName.empty()) {
        const std::vector<CorpusInput> inputs = corpusInputs(corpus.corpusName);
        // A named corpus without files counts as a failure. Otherwise a moved or misspelt folder
        // would pass without testing anything.
        if (inputs.empty()) {
            return "no corpus tests/fuzz-corpus/" + corpus.corpusName;
        }
        for (const CorpusInput& input : inputs) {
            if (std::string broken = verdict(input.bytes, "corpus input " + input.name);
                !broken.empty()) {
                return broken;
            }
        }
    }
    return {};
}

} // namespace testsupport
