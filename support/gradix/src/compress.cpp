// CurveCompress: packs 256-entry curves into 32 words of 4 bytes each, as the density table holds
// them.
#include "gradix/gradix.h"

#include <cstdint>

namespace gradix {
namespace {

// Checks and packs each curve in groups of eight entries, one 32-bit word per group, so 256
// entries become 32 words or 128 bytes. CurveCompress validates its arguments, then for each group
// tests the steps, builds the word and stores it where the curve's placement says. The test must
// come first, because packGroup masks its differences and would silently wrap larger ones.
constexpr int kCurveEntries = 256;
constexpr int kGroupEntries = 8;
constexpr int kGroups = kCurveEntries / kGroupEntries;
// Step fields have three bits, so they hold up to 7. Steps of 8 or more force halving, and a step
// of 14 then becomes exactly 7; 15 could become 8.
constexpr int kMaxStep = 14;
constexpr int kHalvingStep = 8;

bool missing(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == UINTPTR_MAX;
}

// True when every step inside the group lies in 0..kMaxStep.
bool packable(const BYTE* p) {
    // Only the seven steps inside the group count; the jump to the next group is not checked.
    for (int k = 0; k + 1 < kGroupEntries; ++k) {
        const int step = p[k + 1] - p[k];
        if (step < 0 || step > kMaxStep) {
            return false;
        }
    }
    return true;
}

// The word of one group p[0..7] of curve `curve`, group `group`.
uint32_t packGroup(const BYTE* p, int curve, int group) {
    bool halved = false;
    int odd = 0;
    for (int k = 0; k + 1 < kGroupEntries; ++k) {
        if (p[k + 1] - p[k] >= kHalvingStep) {
            halved = true;
        }
        odd += p[k] & 1;
    }
    const int h = halved ? 1 : 0;
    const auto q = [h, p](int k) { return static_cast<int>(p[k]) >> h; };

    uint32_t base = p[2];
    if (halved) {
        // odd covers p[0] to p[6], so 4 is a majority of seven.
        const bool setLowBit = odd >= 4 && group != 0 && (curve != 7 || p[2] < 58);
        base = (base & ~1u) | (setLowBit ? 1u : 0u);
    }
    const auto field = [](int value, unsigned width) {
        return static_cast<uint32_t>(value) & ((1u << width) - 1u);
    };
    // Entries before the one subtracted give zero or negative differences, kept as the low three
    // bits: -5 is stored as 3. The five-bit field spans four steps, at most 4 * 7 = 28.
    return (static_cast<uint32_t>(h) << 31) | (base << 23) | (field(q(6) - q(2), 5) << 18) |
           (field(q(7) - q(6), 3) << 15) | (field(q(5) - q(6), 3) << 12) |
           (field(q(4) - q(3), 3) << 9) | (field(q(3) - q(2), 3) << 6) |
           (field(q(1) - q(2), 3) << 3) | field(q(0) - q(1), 3);
}

// Where the first word of a curve goes and how far apart its words lie.
struct Placement {
    int start;
    int stride;
};

Placement placement(int type, int curve) {
    switch (type) {
    case 1:
        return {0, 4};
    case 4:
        return {((curve + 1) % 4) * 128, 4};
    default: // 8: each 256-byte block interleaves two curves word by word
        // Curves 7 and 3 share the block at 0, 0 and 4 the one at 256; the second of each pair
        // starts 4 bytes in.
        return {((curve + 1) % 4) * 256 + (curve >= 3 && curve <= 6 ? 4 : 0), 8};
    }
}

void storeWord(BYTE* out, uint32_t word) {
    for (int b = 0; b < 4; ++b) {
        // Low byte first, whatever the host's byte order.
        out[b] = static_cast<BYTE>(word >> (8 * b));
    }
}

} // namespace
} // namespace gradix

SUITE_API DWORD CurveCompress(COMPRESS_TYPE type, const BYTE* curves, BYTE* out,
                              WORD* errorPosition) {
    using namespace gradix;
    if (type != COMPRESS_TYPE_ONE_CURVE && type != COMPRESS_TYPE_FOUR_CURVES &&
        type != COMPRESS_TYPE_EIGHT_CURVES) {
        return CURVE_ERROR_ARGUMENT_1;
    }
    if (missing(curves)) {
        return CURVE_ERROR_ARGUMENT_2;
    }
    if (missing(out)) {
        return CURVE_ERROR_ARGUMENT_3;
    }
    if (missing(errorPosition)) {
        return CURVE_ERROR_ARGUMENT_4;
    }
    for (int curve = 0; curve < type; ++curve) {
        const Placement place = placement(type, curve);
        for (int group = 0; group < kGroups; ++group) {
            const int offset = curve * kCurveEntries + group * kGroupEntries;
            const BYTE* p = curves + offset;
            if (!packable(p)) {
                *errorPosition = static_cast<WORD>(offset);
                return CURVE_ERROR_STEP_RANGE;
            }
            storeWord(out + place.start + group * place.stride, packGroup(p, curve, group));
        }
    }
    *errorPosition = 0;
    return CURVE_SUCCESS;
}
