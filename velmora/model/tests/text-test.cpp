// Number reading, the safe formatter and the label formulas (thousands, percentages, rounding).
#include <gtest/gtest.h>

#include <limits>

#include "velmora/model/controls.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {
namespace {

TEST(VelmoraText, ReadsNumbersAsTheProgramDoes) {
    EXPECT_EQ(parseInteger("  -42abc"), -42);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("abc"), 0);
    EXPECT_EQ(parseInteger(""), 0);
    EXPECT_EQ(parseInteger("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(parseInt32("99999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_DOUBLE_EQ(parseNumber(" 12.5kg"), 12.5);
    EXPECT_DOUBLE_EQ(parseNumber("+.5"), 0.5);
    EXPECT_DOUBLE_EQ(parseNumber("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(parseNumber("inf"), 0.0);
    EXPECT_DOUBLE_EQ(parseNumber("-"), 0.0);
}

// A format text from an INI file is filled by the program's own formatter: no conversion can
// read or write memory, whatever the file holds.
TEST(VelmoraText, FillsFormatsWithoutPrintf) {
    struct Case {
        const char* format;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"%s pages, %s left", {"12", "3"}, "12 pages, 3 left"},
        {"%d %% left", {"75"}, "75 % left"},
        {"%ld", {"-12"}, "-12"},
        {"%5s|%-4s|", {"ab", "c"}, "   ab|c   |"},
        {"%03d", {"7"}, "007"},
        {"%.0f", {"2.5"}, "3"},
        {"%.1s", {"xyz"}, "x"},
        {"%d", {"not a number"}, "not a number"},
        {"%s %s %s", {"only"}, "only  "},
        {"%n%p%x%s",
         {"1", "2"},
         "%n%p1"
         "2"},
        {"100%", {}, "100%"},
        {"%*d", {"5"}, "%*d"},
        {"%ls and %S", {"wide", "text"}, "wide and text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(c.format, c.values), c.expected) << c.format;
    }
}

TEST(VelmoraText, RoundsExplicitly) {
    EXPECT_EQ(fixedDecimals(2.5, 0), "3");
    EXPECT_EQ(fixedDecimals(-2.5, 0), "-3");
    EXPECT_EQ(fixedDecimals(-0.04, 1), "0.0");
    EXPECT_EQ(fixedDecimals(0.125, 2), "0.13");
    // Number controls add half a unit of the next decimal before rounding.
    EXPECT_EQ(NumberControl::formatValue(2.44, 0), "2");
    EXPECT_EQ(NumberControl::formatValue(2.46, 0), "3");
    EXPECT_EQ(NumberControl::formatValue(0.149999, 1), "0.2");
    EXPECT_EQ(NumberControl::formatValue(-3, 0), "-3");
}

TEST(VelmoraLabels, ThousandsWithOneDecimal) {
    EXPECT_EQ(MenuModel::formatNumberText("1", "12500", ""), "12.5");
    EXPECT_EQ(MenuModel::formatNumberText("1", "12000", ""), "12");
    EXPECT_EQ(MenuModel::formatNumberText("1", "12450", ""), "12.5"); // half away from zero
    EXPECT_EQ(MenuModel::formatNumberText("1", "-400", ""), "0");
    EXPECT_EQ(MenuModel::formatNumberText("\"?\"", "12500", ""), "-");
    EXPECT_EQ(MenuModel::formatNumberText("", "12500", ""), "-");
    EXPECT_EQ(MenuModel::formatNumberText("1234", "12500", "%s pages, %s thousand"),
              "1234 pages, 12.5 thousand");
}

TEST(VelmoraLabels, PercentagesIn64Bits) {
    EXPECT_EQ(MenuModel::calcGraphPercent("200", "50", ""), "75");
    EXPECT_EQ(MenuModel::calcGraphPercent("0", "0", ""), "0");
    EXPECT_EQ(MenuModel::calcGraphPercent("100", "150", ""), "0"); // rest above the total
    EXPECT_EQ(MenuModel::calcGraphPercent("\"?\"", "0", ""), "0");
    EXPECT_EQ(MenuModel::calcGraphPercent("-5", "-10", ""), "100"); // out of 0..100
    // Totals whose product by 100 leaves 32 bits.
    EXPECT_EQ(MenuModel::calcGraphPercent("3000000000", "750000000", ""), "75");
    EXPECT_EQ(MenuModel::calcGraphPercent("9223372036854775807", "0", "%d%%"), "100%");
    EXPECT_EQ(MenuModel::calcGraphPercent("200", "50", "%d %% left"), "75 % left");
}

} // namespace
} // namespace velmora::model
