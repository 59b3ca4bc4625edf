// The value side of every control kind: what a device value does to it, what the user's input
// does, and what it reports back for writing.
#include <gtest/gtest.h>

#include "velmora/model/controls.h"

namespace velmora::model {
namespace {

std::vector<std::string> shownTexts(const ListControl& list) {
    std::vector<std::string> out;
    for (size_t index : list.Shown()) {
        out.push_back(list.Options()[index].text);
    }
    return out;
}

TEST(VelmoraListControl, OptionsFromSettingAndDevice) {
    ListControl list;
    list.SetReferenceValue("off");
    EXPECT_TRUE(list.SetOptionList("On[ON],Off[OFF]").empty());
    EXPECT_EQ(list.SelectedEntryText(), "Off"); // the reference matched without case
    EXPECT_EQ(list.GetSelectedValue(), "OFF");

    list.FillFromDeviceList("OFF,ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On", "Off"}));
    list.FillFromDeviceList("ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On"}));
    list.FillFromDeviceList("OFF,ON");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"On", "Off"})); // Off comes back last

    // Entries without a value in brackets are left out and reported.
    EXPECT_EQ(list.SetOptionList("Good[G],Broken,Reversed]R["),
              (std::vector<std::string>{"Broken", "Reversed]R["}));
    EXPECT_EQ(list.Options().size(), 1u);
}

TEST(VelmoraListControl, DeviceValuesWithoutTextsAndUserTypes) {
    ListControl list;
    list.SetOptionList("A4[A4],Letter[LETTER]");
    list.FillFromDeviceListWithTexts("A4,LETTER,A5");
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"A4", "Letter", "A5"}));
    ListControl digits;
    digits.FillFromDeviceListWithTexts("0,1,2");
    EXPECT_EQ(shownTexts(digits), (std::vector<std::string>{"0", "1", "2"}));

    // A device value: the reference, the selection and the label.
    list.SetReferenceValue("LETTER");
    list.SelectValue("LETTER");
    EXPECT_EQ(list.GetSelectedText(), "Letter");
    EXPECT_FALSE(list.IsChanged());
    ASSERT_TRUE(list.PickEntry(2));
    EXPECT_EQ(list.GetSelectedValue(), "A5");
    EXPECT_TRUE(list.IsChanged());
    list.ResetToReference();
    EXPECT_EQ(list.SelectedEntryText(), "Letter");

    list.SetUserTypeNames({"Guest", "Office", "A5"});
    list.SelectValue("A5");
    EXPECT_EQ(list.GetUserTypeIndex(), "3");
    list.SelectValue("Nobody");
    EXPECT_EQ(list.GetUserTypeIndex(), "");
    EXPECT_EQ(list.GetSelectedText(), "");
    EXPECT_EQ(list.SelectedIndex(), -1);

    // Without a reference value no choice is recorded.
    ListControl unread;
    unread.SetOptionList("On[ON],Off[OFF]");
    unread.PickEntry(1);
    EXPECT_EQ(unread.GetSelectedValue(), "");
}

TEST(VelmoraTextControl, CharacterRulesAndLineBreakers) {
    TextControl text(false);
    text.SetDisableChars(",;");
    EXPECT_TRUE(text.SetUserText("a"));
    EXPECT_FALSE(text.SetUserText("a,"));
    EXPECT_EQ(text.GetWindowText(), "a");
    for (const char* bad : {"say \"hi\"", "two\rlines", "two\nlines", "feed\f", "esc\x1b"}) {
        EXPECT_FALSE(text.SetUserText(bad)) << bad;
    }
    TextControl allowed(false);
    allowed.SetEnableChars("0123456789\u00e9");
    EXPECT_TRUE(allowed.SetUserText("12\u00e9"));
    EXPECT_FALSE(allowed.SetUserText("12a"));
    allowed.SetLimit(3);
    EXPECT_FALSE(allowed.SetUserText("1234"));
    allowed.SetLimit(0); // the largest limit
    EXPECT_TRUE(allowed.SetUserText(std::string(300, '1')));

    text.SetReferenceText("a");
    EXPECT_FALSE(text.IsChanged());
    text.SetUserText("ab");
    EXPECT_TRUE(text.IsChanged());
    text.ResetText();
    EXPECT_EQ(text.GetWindowText(), "a");
}

TEST(VelmoraNumberControl, RangeDigitsAndStep) {
    NumberControl number;
    number.SetRange(0, 10);
    number.SetDigits(1);
    number.SetStep(0.5f);
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"3.7", "3.5"}, {"12", "10.0"}, {"-2", "0.0"}, {"", "0.0"}, {"3.75", "4.0"}};
    for (const Case& c : cases) {
        number.SetEditText(c.typed);
        EXPECT_EQ(number.GetValueText(), c.shown) << c.typed;
    }
    number.SetStep(0.0f); // a STEP without a number snaps nothing
    number.SetEditText("3.7");
    EXPECT_EQ(number.GetValueText(), "3.7");

    NumberControl month;
    month.SetRange(1, 12, true);
    month.SetValue(12);
    month.Spin(1);
    EXPECT_EQ(month.GetEditText(), "1");
    month.Spin(-1);
    EXPECT_EQ(month.GetEditText(), "12");
    month.SetValue(5);
    month.Spin(10);
    EXPECT_EQ(month.GetEditText(), "1");

    number.SetValue(4);
    number.SetReferenceValue(4);
    EXPECT_FALSE(number.IsChanged());
    number.SetEditText("5");
    EXPECT_TRUE(number.IsChanged());
    number.ResetValue();
    EXPECT_FALSE(number.IsChanged());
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
        number.SetRange(0, 10);
        number.SetEditText(c.before);
        size_t cursor = c.selectionLength ? c.selectionStart : number.GetEditText().size();
        size_t start = c.selectionStart, length = c.selectionLength;
        for (const char* key = c.keys; *key; ++key) {
            number.TypeCharacter(*key, start, length, cursor);
            length = 0;
        }
        EXPECT_EQ(number.GetEditText(), c.after) << c.before << " + " << c.keys;
    }
}

TEST(VelmoraNumberControl, OffBox) {
    NumberWithOffControl sleep;
    sleep.SetRange(1, 99);
    sleep.SetOffText("Off");
    sleep.SetValue(0);
    sleep.SetReferenceValue(0);
    EXPECT_TRUE(sleep.IsChecked());
    EXPECT_EQ(sleep.GetEditText(), "1");
    EXPECT_EQ(sleep.GetValueText(), "Off");
    EXPECT_FALSE(sleep.IsChanged());
    sleep.SetChecked(false);
    sleep.SetEditText("30");
    EXPECT_TRUE(sleep.IsChanged());
    EXPECT_EQ(sleep.GetValueText(), "30");
    sleep.ResetValue();
    EXPECT_TRUE(sleep.IsChecked());

    NumberWithOffControl on;
    on.SetRange(1, 99);
    on.SetValue(15);
    on.SetReferenceValue(15);
    on.SetChecked(true);
    EXPECT_TRUE(on.IsChanged()); // switched off from 15

    // The spin stops at the ends of the range: it neither switches the number off nor loses
    // the device's value.
    NumberWithOffControl top;
    top.SetRange(1, 99);
    top.SetValue(99);
    top.SetReferenceValue(99);
    top.Spin(1);
    EXPECT_FALSE(top.IsChecked());
    EXPECT_EQ(top.GetValueText(), "99");
    EXPECT_FALSE(top.IsChanged());
    top.SetEditText("5");
    top.Spin(-10);
    EXPECT_FALSE(top.IsChecked());
    EXPECT_EQ(top.GetValueText(), "1");
    EXPECT_TRUE(top.IsChanged());
    top.ResetValue();
    EXPECT_EQ(top.GetValueText(), "99");
}

TEST(VelmoraAddressControl, DottedTexts) {
    AddressControl address(true);
    address.SetAddressText("192.168.1.300");
    EXPECT_EQ(address.GetAddressText(), "192.168.1.44");
    address.SetAddressText("10..0...7.9.1");
    EXPECT_EQ(address.GetAddressText(), "10.0.7.9");
    address.SetAddressText("");
    EXPECT_EQ(address.GetAddressText(), "0.0.0.0");
    address.SetAddress({10, 0, 0, 1});
    EXPECT_TRUE(address.IsChanged());
    address.ResetAddress();
    EXPECT_FALSE(address.IsChanged());
}

} // namespace
} // namespace velmora::model
