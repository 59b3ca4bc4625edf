// The fuzz entry point: the contract check for the sanitizer tests and for libFuzzer.
#include "fuzz-target.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tabrix/tabrix.h"
#include "testsupport/fuzz-driver.h"

namespace tabrix_fuzz {
namespace {

using Export = int (*)(const char*, int, char*, UINT*);

struct Target {
    const char* name;
    Export fn;
};

const Target kTargets[] = {
    {"ConvertToArvel", ConvertToArvel},     {"ConvertToBressel", ConvertToBressel},
    {"ConvertToDalvey", ConvertToDalvey},   {"ConvertToEmmert", ConvertToEmmert},
    {"ConvertToFosset", ConvertToFosset},   {"ConvertToCorrin", ConvertToCorrin},
    {"ConvertToGarnock", ConvertToGarnock}, {"ConvertEmailFaxCommon", ConvertEmailFaxCommon},
};

// Put in the size before the query, to tell a size the export left alone from one it stored, 0
// included.
constexpr UINT kUnset = 0xA5A5A5A5u;

// Answers "" or the first broken rule, headed by the export's name. The size query decides the
// rest: with no size stored there is no result to fetch, and the answer only has to be 0.
std::string checkOne(const Target& target, const char* text, int length) {
    const std::string name = std::string(target.name) + ": ";
    UINT needed = kUnset;
    const int asked = target.fn(text, length, nullptr, &needed);
    if (needed == kUnset) {
        return asked == 0 ? "" : name + "an answer without a stored size";
    }
    // For a size of 40, answers of 0 and 40 both pass and 39 does not. Turning away 0 here also
    // keeps needed - 1 below from wrapping around.
    if (needed == 0 || (asked != 0 && static_cast<UINT>(asked) != needed)) {
        return name + "the size query answered " + std::to_string(asked) + " for a size of " +
               std::to_string(needed);
    }
    // Exactly the size needed: the whole result.
    std::unique_ptr<char[]> exact(new char[needed]);
    UINT size = needed;
    if (target.fn(text, length, exact.get(), &size) != static_cast<int>(needed) || size != needed) {
        return name + "a buffer of the size needed was not filled";
    }
    // One byte less: nothing written, 0 and the size needed.
    const UINT smaller = needed - 1;
    // One byte longer than the size passed in, so that a write just past that size lands in memory
    // the loop below inspects.
    std::unique_ptr<char[]> small(new char[needed]);
    std::memset(small.get(), 'x', needed);
    size = smaller;
    // A result of one byte leaves no smaller size above 0 to try, so the call is skipped and the
    // untouched fill passes the loop.
    if (smaller > 0 && target.fn(text, length, small.get(), &size) != 0) {
        return name + "a buffer one byte too small was answered with a length";
    }
    if (smaller > 0 && size != needed) {
        return name + "a buffer one byte too small did not get the size needed";
    }
    for (UINT i = 0; i < needed; ++i) {
        if (small[i] != 'x') {
            return name + "a buffer one byte too small was written";
        }
    }
    return "";
}

} // namespace

// Stops at the first export that breaks a rule. Inputs longer than an int can count are passed
// over, since the exports take their length as an int.
std::string check(const uint8_t* data, size_t size) {
    if (size > INT_MAX) {
        return "";
    }
    // A copy of exactly the input's length, so that a read past it is seen.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    // An empty input may come with a null pointer, which memcpy must not be given even for 0
    // bytes; the exports still run, with length 0.
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    for (const Target& target : kTargets) {
        std::string broken = checkOne(target, text.get(), static_cast<int>(size));
        if (!broken.empty()) {
            return broken;
        }
    }
    return "";
}

} // namespace tabrix_fuzz

SUITE_FUZZ_ENTRY_POINT(tabrix_fuzz::check)
