// The value side of every control kind: what a device value does to it, what the user's input
// does, and what it reports back for writing.
#include <gtest/gtest.h>

#include "velmora/model/controls.h"

namespace velmora::model {
namespace {

std::vector<std::string> shownTexts(const ListControl& list) {
    std::vector<std::string> out;
    for (size_t index : list.shown()) {
        out.push_back(list.options()[index].text);
    }
    return out;
}

TEST(VelmoraListControl, OptionsFromSettingAndDevice) {
    ListControl list;
    list.setReferenceValue("off");
    EXPECT_TRUE(list.setOptionList("On[ON],Off[OFF]").empty());
    EXPECT_EQ(list.selectedEntryText(), "Off"); // the reference matched without case
    EXPECT_EQ(list.getSelectedValue(), "OFF");

    list.fillFromDeviceList("OFF,ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On", "Off"}));
    list.fillFromDeviceList("ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On"}));
    list.fillFromDeviceList("OFF,ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On", "Off"})); // Off comes back last

    // Entries without a value in brackets are left out and reported.
    EXPECT_EQ(list.setOptionList("Good[G],Broken,Reversed]R["),
              (std::vector<std::string>{"Broken", "Reversed]R["}));
    EXPECT_EQ(list.options().size(), 1u);
}

TEST(VelmoraListControl, DeviceValuesWithoutTextsAndUserTypes) {
    ListControl list;
    list.setOptionList("A4[A4],Letter[LETTER]");
    list.fillFromDeviceListWithTexts("A4,LETTER,A5");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"A4", "Letter", "A5"}));
    ListControl digits;
    digits.fillFromDeviceListWithTexts("0,1,2");
    EXPECT_EQ(shownTexts(digits), (std::vector<std::string>{"0", "1", "2"}));

    // A device value: the reference, the selection and the label.
    list.setReferenceValue("LETTER");
    list.selectValue("LETTER");
    EXPECT_EQ(list.getSelectedText(), "Letter");
    EXPECT_FALSE(list.isChanged());
    ASSERT_TRUE(list.pickEntry(2));
    EXPECT_EQ(list.getSelectedValue(), "A5");
    EXPECT_TRUE(list.isChanged());
    list.resetToReference();
    EXPECT_EQ(list.selectedEntryText(), "Letter");

    list.setUserTypeNames({"Guest", "Office", "A5"});
    list.selectValue("A5");
    EXPECT_EQ(list.getUserTypeIndex(), "3");
    list.selectValue("Nobody");
    EXPECT_EQ(list.getUserTypeIndex(), "");
    EXPECT_EQ(list.getSelectedText(), "");
    EXPECT_EQ(list.selectedIndex(), -1);

    // Without a reference value no choice is recorded.
    ListControl unread;
    unread.setOptionList("On[ON],Off[OFF]");
    unread.pickEntry(1);
    EXPECT_EQ(unread.getSelectedValue(), "");
}

TEST(VelmoraTextControl, CharacterRulesAndLineBreakers) {
    TextControl text(false);
    text.setDisableChars(",;");
    EXPECT_TRUE(text.setUserText("a"));
    EXPECT_FALSE(text.setUserText("a,"));
    EXPECT_EQ(text.getWindowText(), "a");
    for (const char* bad : {"say \"hi\"", "two\rlines", "two\nlines", "feed\f", "esc\x1b"}) {
        EXPECT_FALSE(text.setUserText(bad)) << bad;
    }
    TextControl allowed(false);
    allowed.setEnableChars("0123456789\u00e9");
    EXPECT_TRUE(allowed.setUserText("12\u00e9"));
    EXPECT_FALSE(allowed.setUserText("12a"));
    allowed.setLimit(3);
    EXPECT_FALSE(allowed.setUserText("1234"));
    allowed.setLimit(0); // the largest limit
    EXPECT_TRUE(allowed.setUserText(std::string(300, '1')));

    text.setReferenceText("a");
    EXPECT_FALSE(text.isChanged());
    text.setUserText("ab");
    EXPECT_TRUE(text.isChanged());
    text.resetText();
    EXPECT_EQ(text.getWindowText(), "a");
}

TEST(VelmoraNumberControl, RangeDigitsAndStep) {
    NumberControl number;
    number.setRange(0, 10);
    number.setDigits(1);
    number.setStep(0.5f);
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"3.7", "3.5"}, {"12", "10.0"}, {"-2", "0.0"}, {"", "0.0"}, {"3.75", "4.0"}};
    for (const Case& c : cases) {
        number.setEditText(c.typed);
        EXPECT_EQ(number.getValueText(), c.shown) << c.typed;
    }
    number.setStep(0.0f); // a STEP without a number snaps nothing
    number.setEditText("3.7");
    EXPECT_EQ(number.getValueText(), "3.7");

    NumberControl month;
    month.setRange(1, 12, true);
    month.setValue(12);
    month.spin(1);
    EXPECT_EQ(month.getEditText(), "1");
    month.spin(-1);
    EXPECT_EQ(month.getEditText(), "12");
    month.setValue(5);
    month.spin(10);
    EXPECT_EQ(month.getEditText(), "1");

    number.setValue(4);
    number.setReferenceValue(4);
    EXPECT_FALSE(number.isChanged());
    number.setEditText("5");
    EXPECT_TRUE(number.isChanged());
    number.resetValue();
    EXPECT_FALSE(number.isChanged());
}

TEST(VelmoraNumberControl, TypedCharacters) {
    // Each case: the text before, its selection, the keys typed at the end (or over the
    // selection), the text after.
    struct Case {
        const char* before;
        size_t selectionStart, selectionLength;
        const char* keys;
        const char* after;
    } cases[] = {
        {"", 0, 0, "12.5", "12.5"},
        {"1234567", 0, 0, "89", "12345678"}, // a ninth character is refused
        {"1234567", 0, 0, ".", "1234567."},
        {"12345678", 0, 0, ".", "12345678"},
        {"12345678", 2, 3, "x", "12678"}, // the selection goes even for a refused key
        {"", 0, 0, ".", ""},              // "." never first
        {"1.5", 0, 0, ".", "1.5"},        // and only once
        {"", 0, 0, "-3+", "3"},           // "-" starts the text, "+" negates -3
        {"3", 0, 0, "+", "3"},            // "+" on a value above 0 does nothing
        {"3", 0, 0, "-", "0"},            // -3 is below the minimum
        {"", 0, 0, "+7", "+7"},
        {"125", 0, 0, "\b", "12"},
        {"125", 1, 1, "\b", "15"}, // Backspace on a selection deletes only it
        {"12", 0, 0, "a ", "12"},  // other characters are ignored
    };
    for (const Case& c : cases) {
        NumberControl number;
        number.setRange(0, 10);
        number.setEditText(c.before);
        size_t cursor = c.selectionLength ? c.selectionStart : number.getEditText().size();
        size_t start = c.selectionStart, length = c.selectionLength;
        for (const char* key = c.keys; *key; ++key) {
            number.typeCharacter(*key, start, length, cursor);
            length = 0;
        }
        EXPECT_EQ(number.getEditText(), c.after) << c.before << " + " << c.keys;
    }
}

TEST(VelmoraNumberControl, OffBox) {
    NumberWithOffControl sleep;
    sleep.setRange(1, 99);
    sleep.setOffText("Off");
    sleep.setValue(0);
    sleep.setReferenceValue(0);
    EXPECT_TRUE(sleep.isChecked());
    EXPECT_EQ(sleep.getEditText(), "1");
    EXPECT_EQ(sleep.getValueText(), "Off");
    EXPECT_FALSE(sleep.isChanged());
    sleep.setChecked(false);
    sleep.setEditText("30");
    EXPECT_TRUE(sleep.isChanged());
    EXPECT_EQ(sleep.getValueText(), "30");
    sleep.resetValue();
    EXPECT_TRUE(sleep.isChecked());

    NumberWithOffControl on;
    on.setRange(1, 99);
    on.setValue(15);
    on.setReferenceValue(15);
    on.setChecked(true);
    EXPECT_TRUE(on.isChanged()); // switched off from 15

    // The spin stops at the ends of the range: it neither switches the number off nor loses
    // the device's value.
    NumberWithOffControl top;
    top.setRange(1, 99);
    top.setValue(99);
    top.setReferenceValue(99);
    top.spin(1);
    EXPECT_FALSE(top.isChecked());
    EXPECT_EQ(top.getValueText(), "99");
    EXPECT_FALSE(top.isChanged());
    top.setEditText("5");
    top.spin(-10);
    EXPECT_FALSE(top.isChecked());
    EXPECT_EQ(top.getValueText(), "1");
    EXPECT_TRUE(top.isChanged());
    top.resetValue();
    EXPECT_EQ(top.getValueText(), "99");
}

TEST(VelmoraAddressControl, DottedTexts) {
    AddressControl address(true);
    address.setAddressText("192.168.1.300");
    EXPECT_EQ(address.getAddressText(), "192.168.1.44");
    address.setAddressText("10..0...7.9.1");
    EXPECT_EQ(address.getAddressText(), "10.0.7.9");
    address.setAddressText("");
    EXPECT_EQ(address.getAddressText(), "0.0.0.0");
    address.setAddress({10, 0, 0, 1});
    EXPECT_TRUE(address.isChanged());
    address.resetAddress();
    EXPECT_FALSE(address.isChanged());
}

} // namespace
} // namespace velmora::model
