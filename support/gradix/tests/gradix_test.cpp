// Tone curves against reference values worked out apart from the library (tests/reference.py
// computes them in single precision, step by step; the packed words are also checked by hand).
#include "gradix/gradix.h"

#include "platform/os/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Expected curves (reference.py).
// clang-format off
constexpr BYTE kIdentityCurve[256] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

// Expected for the bowed default with low and middle patches that measured darker than wanted, so
// levels come out lighter than that default. Level 64 gives 92, where the bowed default itself
// holds 64 * 446 / 255 = 111.
constexpr BYTE kDarkerCurve[256] = {
      0,   0,   1,   3,   4,   6,   7,   9,  10,  12,  13,  15,  16,  18,  19,  21,
     22,  24,  25,  27,  28,  29,  30,  32,  33,  35,  37,  38,  40,  41,  42,  44,
     45,  47,  48,  50,  51,  52,  54,  56,  57,  58,  60,  61,  63,  65,  65,  67,
     69,  71,  72,  73,  75,  77,  77,  79,  81,  82,  83,  85,  86,  88,  89,  90,
     92,  93,  95,  97,  98,  99, 101, 102, 104, 105, 106, 107, 109, 110, 112, 113,
    115, 116, 118, 119, 121, 122, 123, 125, 126, 127, 129, 130, 132, 133, 134, 136,
    137, 138, 140, 141, 143, 144, 145, 147, 148, 149, 151, 152, 154, 155, 157, 158,
    159, 160, 161, 163, 164, 165, 166, 168, 169, 171, 172, 173, 174, 175, 177, 178,
    179, 180, 181, 183, 184, 185, 186, 187, 188, 189, 190, 191, 193, 194, 195, 196,
    197, 198, 199, 201, 202, 203, 204, 204, 205, 206, 208, 209, 210, 210, 211, 212,
    213, 214, 215, 216, 217, 218, 218, 219, 221, 221, 222, 223, 223, 224, 225, 226,
    227, 227, 228, 229, 230, 231, 231, 232, 232, 233, 234, 235, 235, 236, 236, 237,
    238, 238, 239, 239, 240, 241, 241, 242, 242, 243, 243, 243, 244, 245, 245, 245,
    246, 246, 247, 247, 248, 248, 248, 249, 249, 249, 249, 250, 250, 250, 251, 251,
    251, 251, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255,
};

// Expected for measurements that fall in places, with the identity default. The output must still
// not fall: it stays at 113 from level 79 to level 102, and reaches 255 at level 246 already.
constexpr BYTE kFallingCurve[256] = {
      0,   0,   0,   0,   0,   0,   1,   1,   2,   2,   3,   3,   4,   5,   5,   6,
      7,   8,   9,  10,  11,  12,  13,  14,  16,  17,  18,  20,  21,  22,  24,  26,
     27,  29,  31,  32,  34,  36,  38,  40,  42,  44,  46,  48,  51,  53,  55,  58,
     60,  63,  66,  69,  71,  74,  77,  80,  83,  85,  88,  90,  92,  94,  96,  98,
    100, 101, 103, 104, 105, 107, 108, 108, 109, 110, 111, 111, 112, 112, 112, 113,
    113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113,
    113, 113, 113, 113, 113, 113, 113, 114, 114, 114, 115, 115, 116, 116, 117, 118,
    119, 120, 121, 122, 123, 125, 126, 128, 130, 132, 134, 136, 138, 140, 142, 144,
    146, 148, 151, 153, 155, 157, 159, 161, 162, 164, 166, 167, 169, 170, 171, 173,
    174, 175, 176, 177, 178, 179, 180, 180, 181, 182, 182, 183, 184, 184, 185, 185,
    186, 186, 187, 187, 187, 188, 188, 188, 189, 189, 189, 190, 190, 190, 191, 191,
    191, 192, 192, 193, 193, 193, 194, 194, 195, 196, 196, 197, 197, 198, 199, 200,
    200, 201, 202, 203, 204, 205, 206, 207, 207, 208, 209, 210, 211, 212, 213, 214,
    215, 216, 217, 218, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229,
    230, 231, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 247,
    248, 249, 250, 251, 252, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// Expected for the far too dark light patches: levels 0 to 43 stay at 0. The end runs 199, 213,
// 227, 241, 255, in steps of 14, the largest step before the 15 that CurveCompress refuses.
constexpr BYTE kSteepCurve[256] = {
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   2,   2,   3,
      4,   5,   6,   6,   7,   8,   9,  10,  11,  12,  13,  15,  16,  17,  18,  19,
     21,  22,  23,  25,  26,  28,  29,  30,  32,  33,  35,  36,  38,  39,  41,  42,
     44,  46,  47,  49,  51,  52,  54,  56,  57,  59,  61,  62,  64,  66,  67,  69,
     71,  73,  74,  76,  78,  80,  82,  84,  85,  87,  89,  91,  93,  95,  97,  99,
    100, 102, 104, 106, 108, 110, 111, 113, 115, 117, 118, 120, 122, 123, 125, 126,
    128, 129, 131, 132, 133, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145,
    146, 147, 148, 148, 149, 150, 150, 151, 152, 152, 153, 153, 154, 154, 155, 155,
    156, 156, 156, 157, 157, 157, 158, 158, 158, 159, 159, 159, 159, 159, 160, 160,
    160, 160, 160, 160, 160, 161, 161, 161, 161, 161, 161, 161, 161, 161, 161, 162,
    162, 162, 162, 162, 162, 162, 162, 162, 163, 163, 163, 163, 163, 163, 164, 164,
    164, 164, 164, 165, 165, 165, 166, 166, 166, 167, 167, 167, 168, 168, 169, 169,
    170, 170, 171, 172, 172, 173, 174, 174, 175, 176, 177, 178, 178, 179, 180, 181,
    182, 183, 185, 186, 187, 188, 189, 191, 192, 193, 195, 199, 213, 227, 241, 255,
};

// Expected for the irregular measurements with the bowed default: 0 up to level 88, then a rise
// with steps as large as 9. Steps of 8 or more make CurveCompress use its halved form, so this
// curve also takes that path when it is packed.
constexpr BYTE kIrregularCurve[256] = {
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   9,  16,  24,  31,  40,  48,
     57,  65,  73,  82,  90,  98, 105, 112, 119, 126, 132, 137, 143, 148, 152, 155,
    159, 162, 165, 167, 170, 171, 173, 174, 177, 178, 179, 180, 180, 181, 182, 182,
    183, 183, 183, 184, 184, 184, 184, 184, 185, 185, 185, 186, 186, 187, 187, 188,
    188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203,
    204, 204, 205, 206, 207, 208, 209, 210, 210, 211, 212, 213, 214, 214, 215, 216,
    217, 218, 218, 219, 220, 221, 221, 222, 223, 223, 224, 225, 225, 226, 227, 227,
    228, 229, 229, 230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236, 237,
    237, 238, 238, 239, 239, 240, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245,
    245, 245, 246, 246, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 250,
    251, 251, 251, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 254, 254, 255,
};
// clang-format on

std::vector<BYTE> identityDefault() {
    std::vector<BYTE> c(256);
    for (int k = 0; k < 256; ++k) {
        // The identity default holds its own index, so a curve built from it shows directly which
        // index was looked up for a level.
        c[k] = static_cast<BYTE>(k);
    }
    return c;
}

// k * (510 - k) / 255: a default curve that rises fast and flattens.
std::vector<BYTE> bowedDefault() {
    std::vector<BYTE> c(256);
    for (int k = 0; k < 256; ++k) {
        // Multiplying before dividing keeps the precision, and the largest product, 255 * 255,
        // fits an int easily. The ends stay fixed at 0 and 255, while level 128 gives 128 * 382 /
        // 255 = 191.
        c[k] = static_cast<BYTE>(k * (510 - k) / 255);
    }
    return c;
}

// One run of DensityTo1DCurve. The seven reference densities must rise strictly or the call
// refuses them, whereas the measured ones may fall. The struct holds pointers to static data, so
// copying it as a test parameter is cheap.
struct CurveCase {
    const char* name;
    std::array<float, 7> reference;
    std::array<float, 7> measured;
    // Here equal to the last reference density; a dMax clearly above that density is refused.
    float dMax;
    // Chooses the default curve: bowedDefault when true, identityDefault when false.
    bool bowed;
    // Points to 256 bytes, one per level; the test reads all of them.
    const BYTE* expected;
};

// The name of a row becomes the suffix of its test name, so a new row needs a unique name made of
// letters and digits. Its curve must also be packable, because the test hands the result on to
// CurveCompress.
const CurveCase kCurveCases[] = {
    {"identity",
     {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f, 1.4f},
     {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f, 1.4f},
     1.4f,
     false,
     kIdentityCurve},
    {"darker",
     {0.08f, 0.25f, 0.45f, 0.7f, 0.95f, 1.2f, 1.5f},
     {0.12f, 0.38f, 0.61f, 0.83f, 1.02f, 1.2f, 1.45f},
     1.5f,
     true,
     kDarkerCurve},
    // Measured densities that fall: the mid densities are forced to rise by 0.01.
    {"falling",
     {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f, 1.4f},
     {0.2f, 0.2f, 0.15f, 0.6f, 0.6f, 1.0f, 1.3f},
     1.4f,
     false,
     kFallingCurve},
    // Light patches measured far too dark and a last step that is clamped to 14 per level.
    {"steep",
     {0.05f, 0.1f, 0.2f, 0.4f, 0.8f, 1.2f, 1.6f},
     {0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 1.9f, 2.0f},
     1.6f,
     false,
     kSteepCurve},
    // The interpolation dips below zero for the light levels: the index into the default curve
    // is clamped to 0 instead of reading before it.
    {"irregular",
     {0.02f, 0.05f, 0.5f, 0.7f, 0.9f, 1.1f, 1.4f},
     {0.02f, 0.95f, 0.7f, 0.9f, 1.1f, 1.3f, 1.5f},
     1.4f,
     true,
     kIrregularCurve},
};

// Holds no state of its own; it exists to give the parameterized test its CurveCase, so the rows
// run as separate tests and can be filtered and fail separately.
class DensityCurve : public testing::TestWithParam<CurveCase> {};

// Runs both calls in the order a caller would: the densities give a curve, and that curve goes
// into the packing. The packed words are not compared here; the CurveCompress tests below do that.
TEST_P(DensityCurve, MatchesReferenceAndPacks) {
    const CurveCase& c = GetParam();
    // Exactly 256 bytes on the heap, so a read outside the default curve is caught.
    const std::vector<BYTE> def = c.bowed ? bowedDefault() : identityDefault();
    // The filler 0xAA is 170, so a level the call leaves unwritten shows up as 170 against the
    // expected value.
    std::vector<BYTE> out(256, 0xAA);
    // Stops the test on failure, since the buffer would then hold filler and the loop below would
    // report a mismatch for nearly all levels.
    ASSERT_EQ(
        DensityTo1DCurve(7, c.dMax, c.reference.data(), c.measured.data(), def.data(), out.data()),
        CURVE_SUCCESS);
    for (int x = 0; x < 256; ++x) {
        // Goes on after a mismatch, so one run lists all wrong levels and shows whether the curve
        // is shifted or wrong in one place.
        EXPECT_EQ(out[x], c.expected[x]) << "level " << x;
    }
    // 256 levels make 32 groups of 8, and each group packs into one 4-byte word: 32 * 4 = 128
    // bytes.
    std::vector<BYTE> packed(128);
    // Starts at a value other than the expected 0, so the check below proves that a successful
    // call writes the position.
    WORD position = 0xFFFF;
    // Success means that the curve has no falling step and none above 14, so this also checks the
    // shape DensityTo1DCurve must give its result.
    EXPECT_EQ(CurveCompress(COMPRESS_TYPE_ONE_CURVE, out.data(), packed.data(), &position),
              CURVE_SUCCESS);
    EXPECT_EQ(position, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DensityCurve, testing::ValuesIn(kCurveCases),
                         [](const testing::TestParamInfo<CurveCase>& info) {
                             // The test framework accepts letters, digits and underscores in this
                             // suffix; a space or a hyphen in a case name would be rejected.
                             return std::string(info.param.name);
                         });

// Each row spoils one argument and keeps the other five good, so the error number returned must
// name that argument.
TEST(DensityCurveArguments, RefusedInOrderWithoutTouchingTheOutput) {
    const std::array<float, 7> ref{0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.1f, 1.5f};
    const std::array<float, 7> meas = ref;
    const std::vector<BYTE> def = identityDefault();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An address with all bits set is not null, so a plain null test would let it through. It must
    // be refused by its value, since reading from it would fault.
    const auto* allOnes = reinterpret_cast<const float*>(UINTPTR_MAX);
    std::array<float, 7> negative = ref;
    negative[2] = -0.1f;
    std::array<float, 7> notANumber = ref;
    // A NaN compares false with everything, so a test such as "less than 0" does not catch it;
    // this row makes sure it is refused all the same.
    notANumber[4] = nan;
    std::array<float, 7> level = ref; // two patches of one density
    // Makes entries 2 and 3 both 0.5. The reference must rise strictly, so equal neighbours are
    // refused just like falling ones.
    level[3] = level[2];
    std::array<float, 7> falling = ref;
    // Puts 0.05 after 0.1. The value is positive and valid by itself, so the order is all that can
    // cause the refusal.
    falling[1] = 0.05f;

    struct Case {
        const char* what;
        BYTE n;
        float dMax;
        const float* ref;
        const float* meas;
        const BYTE* def;
        // True passes a buffer, false passes a null pointer. The buffer is made anew inside the
        // loop, so the row can't hold its address.
        bool out;
        DWORD result;
    };
    const Case cases[] = {
        {"six points", 6, 1.5f, ref.data(), meas.data(), def.data(), true, CURVE_ERROR_ARGUMENT_1},
        {"no reference", 7, 1.5f, nullptr, meas.data(), def.data(), true, CURVE_ERROR_ARGUMENT_3},
        {"all-ones reference", 7, 1.5f, allOnes, meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_3},
        {"negative reference", 7, 1.5f, negative.data(), meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_3},
        {"reference not increasing", 7, 1.5f, level.data(), meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_3},
        {"reference falling", 7, 1.5f, falling.data(), meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_3},
        {"dMax above the last reference", 7, 1.6f, ref.data(), meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_2},
        {"negative dMax", 7, -1.0f, ref.data(), meas.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_2},
        {"NaN dMax", 7, nan, ref.data(), meas.data(), def.data(), true, CURVE_ERROR_ARGUMENT_2},
        {"no measurement", 7, 1.5f, ref.data(), nullptr, def.data(), true, CURVE_ERROR_ARGUMENT_4},
        {"negative measurement", 7, 1.5f, ref.data(), negative.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_4},
        {"NaN measurement", 7, 1.5f, ref.data(), notANumber.data(), def.data(), true,
         CURVE_ERROR_ARGUMENT_4},
        {"no default curve", 7, 1.5f, ref.data(), meas.data(), nullptr, true,
         CURVE_ERROR_ARGUMENT_5},
        {"no output", 7, 1.5f, ref.data(), meas.data(), def.data(), false, CURVE_ERROR_ARGUMENT_6},
    };
    for (const Case& c : cases) {
        // A new buffer per row keeps a stray write in one row from being blamed on the next.
        std::vector<BYTE> out(256, 0xAA);
        EXPECT_EQ(DensityTo1DCurve(c.n, c.dMax, c.ref, c.meas, c.def, c.out ? out.data() : nullptr),
                  c.result)
            << c.what;
        // A refused call must leave the buffer as it was, so the arguments have to be checked
        // before the first byte is written. In the "no output" row the buffer isn't passed, and
        // this holds by itself.
        EXPECT_EQ(out, std::vector<BYTE>(256, 0xAA)) << c.what;
    }
    // A dMax up to 1.0001 times the last reference is accepted.
    std::vector<BYTE> out(256);
    // With a last reference of 1.5 the limit is 1.5 * 1.0001 = 1.50015, so 1.50014 lies just
    // inside, while the table's 1.6 is refused.
    EXPECT_EQ(DensityTo1DCurve(7, 1.50014f, ref.data(), meas.data(), def.data(), out.data()),
              CURVE_SUCCESS);
}

// Reads the word byte by byte, lowest byte first, so the result doesn't depend on the host's byte
// order or on alignment: bytes 7F F2 10 01 give 0x0110F27F. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 as an int would reach the sign bit. The caller
// keeps offset + 3 inside the vector.
uint32_t wordAt(const std::vector<BYTE>& out, size_t offset) {
    return static_cast<uint32_t>(out[offset]) | static_cast<uint32_t>(out[offset + 1]) << 8 |
           static_cast<uint32_t>(out[offset + 2]) << 16 |
           static_cast<uint32_t>(out[offset + 3]) << 24;
}

// The base p2, the group's third entry, sits in bits 23 to 30. Identity group 5 covers 40 to 47,
// so p2 is 42 and 0x1510F27F >> 23 gives 42. The lower 23 bits hold the differences and are
// 0x10F27F in all four identity words, as the steps there are the same.
TEST(CurveCompress, PacksGroupsIntoTheirWords) {
    // Words worked out by hand from the bit layout: h, base p2, then the differences.
    std::vector<BYTE> identity = identityDefault();
    std::vector<BYTE> ramp(256); // steps of 1 and 2, flat at 255 at the end
    for (int k = 0; k < 256; ++k) {
        // Reaches 255 at k = 170. Without the limit k = 171 would give 256, which the cast turns
        // into 0, and the ramp would contain a falling step that can't be packed.
        ramp[k] = static_cast<BYTE>(std::min(255, k * 3 / 2));
    }
    struct Case {
        const std::vector<BYTE>* curve;
        int group;
        uint32_t word;
    };
    // The ramp climbs by 12 per group, so groups 0, 1 and 5 differ only in the base: 3, 15 and 63.
    // Group 31 is flat, which leaves the base alone: 255 << 23 = 0x7F800000.
    const Case cases[] = {
        {&identity, 0, 0x0110F27Fu},  {&identity, 1, 0x0510F27Fu}, {&identity, 5, 0x1510F27Fu},
        {&identity, 31, 0x7D10F27Fu}, {&ramp, 0, 0x0198E477u},     {&ramp, 1, 0x0798E477u},
        {&ramp, 5, 0x1F98E477u},      {&ramp, 31, 0x7F800000u},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> out(128);
        WORD position = 0xFFFF;
        ASSERT_EQ(CurveCompress(COMPRESS_TYPE_ONE_CURVE, c.curve->data(), out.data(), &position),
                  CURVE_SUCCESS);
        EXPECT_EQ(position, 0);
        // With one curve the words follow each other directly, so group 31 is read at offset 124,
        // the last word of the 128 bytes.
        EXPECT_EQ(wordAt(out, 4 * c.group), c.word) << "group " << c.group;
    }
}

TEST(CurveCompress, HalvedGroupsSetTheBaseBitByTheOddRule) {
    // Group 3 with steps of 8 or more (halved): seven of p0..p6 are odd. The low base bit is set,
    // except in the eighth curve when p2 is 58 or more; the first group never sets it.
    const BYTE oddGroup[8] = {51, 61, 63, 73, 75, 77, 87, 89};
    // These are the values of oddGroup less 20, so the differences are equal and just the base
    // moves: p2 is 43 here and 63 there, one on each side of the limit of 58.
    const BYTE lowGroup[8] = {31, 41, 43, 53, 55, 57, 67, 69};
    struct Case {
        const BYTE* group;
        int curve;
        int groupIndex;
        uint32_t word;
    };
    // Bit 31 is set in all four words and marks the halved form. The base field of 0x9FB0B37B is
    // 63, the true p2, while 0x9F30B37B has 62, the same base with its low bit clear. In
    // 0x95B0B37B the eighth curve keeps 43, because that p2 is below 58.
    const Case cases[] = {
        {oddGroup, 0, 3, 0x9FB0B37Bu},
        {oddGroup, 7, 3, 0x9F30B37Bu},
        {lowGroup, 7, 3, 0x95B0B37Bu},
        {oddGroup, 0, 0, 0x9F30B37Bu},
    };
    for (const Case& c : cases) {
        // Eight flat curves; the curve under test rises to the group, holds it, then stays flat.
        std::vector<BYTE> curves(8 * 256);
        BYTE* p = curves.data() + 256 * c.curve;
        const int first = 8 * c.groupIndex;
        for (int k = 0; k < 256; ++k) {
            if (k < first) {
                // Climbs to the group in small steps, since a jump from 0 to 51 would be refused.
                // For group 3 this is k * 51 / 24, which ends at 48 for k = 23, a step of 3 before
                // the 51. With group 0 first is 0 and this branch isn't entered, so nothing is
                // divided by zero.
                p[k] = static_cast<BYTE>(k * c.group[0] / first);
            } else if (k < first + 8) {
                p[k] = c.group[k - first];
            } else {
                // Holding the last value keeps the later groups free of steps, so the call can
                // succeed as a whole.
                p[k] = c.group[7];
            }
        }
        std::vector<BYTE> out(8 * 128);
        WORD position = 0xFFFF;
        ASSERT_EQ(CurveCompress(COMPRESS_TYPE_EIGHT_CURVES, curves.data(), out.data(), &position),
                  CURVE_SUCCESS)
            << "position " << position;
        // Curve 0 starts at 256, curve 7 at 0; words every 8 bytes.
        const size_t start = c.curve == 7 ? 0 : 256;
        EXPECT_EQ(wordAt(out, start + 8 * c.groupIndex), c.word)
            << "curve " << c.curve << " group " << c.groupIndex;
    }
}

// Curve i is flat at 10 * (i + 1): each of its words is that base alone.
std::vector<BYTE> flatCurves(int count) {
    // Curves lie one after another, 256 bytes each, which is the input order CurveCompress reads.
    std::vector<BYTE> curves(256 * count);
    for (int i = 0; i < count; ++i) {
        // A different level per curve lets a word show which curve it came from, so swapped curves
        // are noticed. The value fits a byte for up to 25 curves; the tests use at most 8.
        std::fill_n(curves.begin() + 256 * i, 256, static_cast<BYTE>(10 * (i + 1)));
    }
    return curves;
}

TEST(CurveCompress, PlacesFourAndEightCurves) {
    struct Case {
        // Also serves as the number of curves: the buffers and loops below are sized by its value.
        COMPRESS_TYPE type;
        std::vector<int> firstOffset; // per curve
        size_t stride;
    };
    // Curves are stored rotated, with the last one first. For four curves, curve i starts at 128 *
    // ((i + 1) % 4). For eight, curves i and i + 4 share a 256-byte block and take alternate
    // words, which is why the second starts 4 bytes later and the stride is 8.
    const Case cases[] = {
        {COMPRESS_TYPE_FOUR_CURVES, {128, 256, 384, 0}, 4},
        {COMPRESS_TYPE_EIGHT_CURVES, {256, 512, 768, 4, 260, 516, 772, 0}, 8},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> curves = flatCurves(c.type);
        std::vector<BYTE> out(128 * c.type);
        WORD position = 0xFFFF;
        ASSERT_EQ(CurveCompress(c.type, curves.data(), out.data(), &position), CURVE_SUCCESS);
        for (int i = 0; i < c.type; ++i) {
            for (int g = 0; g < 32; ++g) {
                // A flat group has no differences, so the base stands alone: curve 2 is flat at 30
                // and gives 30 << 23 = 0x0F000000. The two loops together cover the whole output,
                // so a misplaced word can't hide.
                EXPECT_EQ(wordAt(out, c.firstOffset[i] + c.stride * g),
                          static_cast<uint32_t>(10 * (i + 1)) << 23)
                    << "type " << int(c.type) << " curve " << i << " group " << g;
            }
        }
    }
}

TEST(CurveCompress, StopsAtTheFirstGroupThatCannotBePacked) {
    struct Case {
        const char* what;
        int curve;
        int entry; // entry whose value is changed
        int value;
        // Index into the whole input of the first entry of the failing group, not of the entry
        // that causes the failure.
        WORD position;
    };
    // Entry 21 lies in the group of entries 16 to 23, so the position is 16. Entry 45 of curve 2
    // lies in the group that starts at 40, so the position is 2 * 256 + 40 = 552.
    const Case cases[] = {
        {"step of 15", 0, 21, 10 + 15, 16},
        {"falling step", 2, 45, 0, 2 * 256 + 40},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> curves = flatCurves(4);
        // Changes everything from the entry to the end, which leaves exactly one bad step.
        // Changing a single entry would add a second step back to the old level.
        for (int k = c.entry; k < 256; ++k) {
            curves[256 * c.curve + k] = static_cast<BYTE>(c.value);
        }
        // The rest of the curve after the change stays flat.
        std::vector<BYTE> out(512, 0xEE);
        WORD position = 0;
        EXPECT_EQ(CurveCompress(COMPRESS_TYPE_FOUR_CURVES, curves.data(), out.data(), &position),
                  CURVE_ERROR_STEP_RANGE)
            << c.what;
        EXPECT_EQ(position, c.position) << c.what;
        // The bad group's word is not written.
        const size_t start = ((c.curve + 1) % 4) * 128;
        // Turns the position back into a group number within its curve: 552 % 256 = 40, and 40 / 8
        // = 5.
        const int group = (c.position % 256) / 8;
        EXPECT_EQ(wordAt(out, start + 4 * group), 0xEEEEEEEEu) << c.what;
        // The group before has already been written, so a failed call leaves a partly filled
        // output that callers must not use. The condition keeps a row that fails in group 0 from
        // reading before the curve's start.
        if (group > 0) {
            EXPECT_NE(wordAt(out, start + 4 * (group - 1)), 0xEEEEEEEEu) << c.what;
        }
    }
}

// The buffer and the position start with known values and are compared once after all calls, so a
// write by one of the refused calls would show.
TEST(CurveCompress, ArgumentsAreCheckedBeforeWriting) {
    const std::vector<BYTE> curves = flatCurves(1);
    std::vector<BYTE> out(128, 0x55);
    WORD position = 7;
    const auto* allOnes = reinterpret_cast<const BYTE*>(UINTPTR_MAX);
    // The number of curves must be 1, 4 or 8 in the calls these tests make; 2 and 0 stand for
    // values between and below them.
    EXPECT_EQ(CurveCompress(2, curves.data(), out.data(), &position), CURVE_ERROR_ARGUMENT_1);
    EXPECT_EQ(CurveCompress(0, curves.data(), out.data(), &position), CURVE_ERROR_ARGUMENT_1);
    EXPECT_EQ(CurveCompress(1, nullptr, out.data(), &position), CURVE_ERROR_ARGUMENT_2);
    EXPECT_EQ(CurveCompress(1, allOnes, out.data(), &position), CURVE_ERROR_ARGUMENT_2);
    EXPECT_EQ(CurveCompress(1, curves.data(), nullptr, &position), CURVE_ERROR_ARGUMENT_3);
    EXPECT_EQ(CurveCompress(1, curves.data(), out.data(), nullptr), CURVE_ERROR_ARGUMENT_4);
    EXPECT_EQ(out, std::vector<BYTE>(128, 0x55));
    EXPECT_EQ(position, 7);
}

// Loads the library by name at run time and looks both functions up as plain symbols, which fails
// if an export is missing or its name is changed by C++ mangling. The functions are not called
// here.
TEST(GradixExports, ResolveFromTheSuiteFolder) {
    platform::os::Module module("Gradix.dll");
    // Ends the test here when the library doesn't load, as the look-ups below need a loaded
    // module.
    ASSERT_TRUE(module) << platform::os::moduleLoadError();
    for (const char* name : {"DensityTo1DCurve", "CurveCompress"}) {
        EXPECT_NE(module.symbol<void*>(name), nullptr) << name;
    }
}

} // namespace
