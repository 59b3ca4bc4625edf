// The value side of the menu items' in-place controls and label windows: what each control holds
// (its options, text, number or address), the reference value it measures changes against (the
// value last read from or written to the device), and the label's text and colour. A view puts
// widgets over these objects; everything the menu logic asks of a control is answered here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/model/errors.h"

namespace velmora::model {

// CTRLTYPE values.
enum CtrlType : int {
    CTRLTYPE_NONE = 0,
    CTRLTYPE_BUTTON = 1,
    CTRLTYPE_LIST = 3,
    CTRLTYPE_TEXT = 4,
    CTRLTYPE_NUMBER = 5,
    CTRLTYPE_NUMBER_CHECK = 7,
    CTRLTYPE_GRAPH = 8,
    CTRLTYPE_LIST_TEXT = 9,
    CTRLTYPE_IPADDRESS_VIEW = 10,
    CTRLTYPE_IPADDRESS = 11,
    CTRLTYPE_PASSWORD = 12,
    CTRLTYPE_LIST_USERTYPE = 13,
    CTRLTYPE_LIST_INFLUENCE = 20,
    CTRLTYPE_NUMBER_BY_INFLUENCE = 21,
    CTRLTYPE_LIST_BY_INFLUENCE = 23,
    CTRLTYPE_LIST_TEXT2 = 29,
};

bool isListType(int type);    // 3, 9, 13, 20, 23, 29
bool isTextType(int type);    // 4, 12
bool isNumberType(int type);  // 5, 21
bool isAddressType(int type); // 10, 11

// Label colours (0x00BBGGRR): a value as read or written, and a changed value.
inline constexpr uint32_t kLabelUnchanged = 120 | (120 << 8) | (120 << 16);
inline constexpr uint32_t kLabelChanged = 200;

class ItemControl {
public:
    enum class Kind { Button, List, Text, Number, NumberWithOff, Address };
    explicit ItemControl(Kind kind) : m_kind(kind) {}
    virtual ~ItemControl() = default;
    Kind getKind() const { return m_kind; }
    bool visible = false; // shown over the item's row (the view's business)

    // What every kind answers alike (a button holds no value: empty, never changed).
    // The text the item's label shows when the control is left.
    virtual std::string getShownText() const { return {}; }
    // True when the value differs from the reference value.
    virtual bool isChanged() const { return false; }
    // The value goes back to the reference value.
    virtual void resetToReference() {}
    // The value becomes the reference value (it was written to the device).
    virtual void takeAsReference() {}

private:
    Kind m_kind;
};

// A push button (CTRLTYPE 1).
class ButtonControl : public ItemControl {
public:
    ButtonControl() : ItemControl(Kind::Button) {}
    std::string caption;
};

// An option list (CMenuComboBox and its derived lists, CTRLTYPE 3, 9, 13, 20, 23, 29): options
// that pair a display text with a device value, the entries shown, the current value (the device
// value of the last recorded choice) and the reference value.
class ListControl : public ItemControl {
public:
    ListControl() : ItemControl(Kind::List) {}

    struct Option {
        std::string value;
        std::string text;
    };

    // Builds the options from a [SETTING] text "Text[VALUE],Text[VALUE],...", shows all, and
    // selects and records the option whose value equals the reference (without regard to case),
    // else the first. Entries without "[" ... "]" are skipped and returned (for the report).
    std::vector<std::string> setOptionList(std::string_view text);
    // Shows only the options whose value occurs in the device's comma-separated value list
    // (appending the ones that come back at the end); the options stay.
    void fillFromDeviceList(std::string_view list);
    // First adds an option (value and text alike) for every listed value not known yet.
    void fillFromDeviceListWithTexts(std::string_view list);

    void setReferenceValue(std::string value) { m_reference = std::move(value); }
    const std::string& getReferenceValue() const { return m_reference; }
    // The current value becomes value; the entry showing its display text is selected.
    void selectValue(std::string_view value);
    void resetToReference() override { selectValue(m_reference); }
    void takeAsReference() override { m_reference = m_current; }
    bool isChanged() const override { return m_current != m_reference; }
    std::string getShownText() const override { return getSelectedText(); }
    const std::string& getSelectedValue() const { return m_current; }
    // The display text of the first option whose value is the current value; empty when none.
    std::string getSelectedText() const;

    // The user's choice of a shown entry: selects it and records it (the current value becomes
    // the option's value, unless the reference value is empty). False for an index not shown.
    bool pickEntry(size_t shownIndex);
    // Selects the first entry whose text begins with prefix and records it.
    void pickEntryStartingWith(std::string_view prefix);
    // The text of the selected entry; empty when none is selected.
    std::string selectedEntryText() const;

    void setUserTypeNames(const std::vector<std::string>& names) { m_userTypes = names; }
    // The 1-based position of the first user-type name equal to the current value; empty when
    // none is.
    std::string getUserTypeIndex() const;

    // Requests of a list whose choice influences other items.
    bool reloadOnChange = false;   // re-read the items it influences
    bool updateDependents = false; // refill the list that depends on it
    bool setAndReload = false;     // write everything and read it again

    const std::vector<Option>& options() const { return m_options; }
    // The shown entries, as indexes of options(), in the order shown.
    const std::vector<size_t>& shown() const { return m_shown; }
    // The selected entry as an index of shown(), or -1.
    int selectedIndex() const { return m_selected; }

private:
    void record();

    std::vector<Option> m_options;
    std::vector<size_t> m_shown;
    int m_selected = -1;
    std::string m_current;
    std::string m_reference;
    std::vector<std::string> m_userTypes;
};

// A text or password edit (CEditEx, CTRLTYPE 4 and 12).
class TextControl : public ItemControl {
public:
    // The characters no text value may hold, because they would end or split its PJL line.
    static constexpr std::string_view kLineBreakers = "\"\r\n\f\x1b";

    explicit TextControl(bool password) : ItemControl(Kind::Text), m_password(password) {}

    void setDisableChars(std::string_view text);
    void setEnableChars(std::string_view text);
    void setLimit(int limit) { m_limit = limit; }
    int getLimit() const { return m_limit; }
    bool isPassword() const { return m_password; }

    // True when the text passes the character rules: never a character of kLineBreakers; none of
    // the refused characters, or (with no refused ones) only allowed characters when there are.
    bool accepts(std::string_view text) const;
    // The user's input: taken when it passes the rules and the limit (0 is the largest limit),
    // else the last accepted text stays and false is returned (the view shows IDS_DISABLE_ST).
    bool setUserText(std::string_view text);

    // The program's own setting of the text (device values), without the rules.
    void setWindowText(std::string text) { m_text = std::move(text); }
    const std::string& getWindowText() const { return m_text; }
    void setReferenceText(std::string text) { m_reference = std::move(text); }
    const std::string& getReferenceText() const { return m_reference; }
    void resetText() { m_text = m_reference; }
    void resetToReference() override { resetText(); }
    void takeAsReference() override { m_reference = m_text; }
    bool isChanged() const override { return m_text != m_reference; }
    std::string getShownText() const override { return m_text; }

private:
    bool m_password;
    int m_limit = 256;
    std::vector<std::string> m_allowed;
    std::vector<std::string> m_refused;
    std::string m_text;
    std::string m_reference;
};

// A numeric spin edit (CNumSpinEdit, CTRLTYPE 5 and 21): the edit's text within a range, with a
// count of decimals and a step.
class NumberControl : public ItemControl {
public:
    NumberControl() : ItemControl(Kind::Number) {}

    void setRange(float minimum, float maximum, bool wrap = false);
    void setDigits(int digits) { m_digits = digits < 0 ? 0 : digits; }
    void setStep(float step) { m_step = step; }
    float getMinimum() const { return m_minimum; }
    float getMaximum() const { return m_maximum; }
    int getDigits() const { return m_digits; }
    float getStep() const { return m_step; }

    // Shows x, above the maximum as the maximum (the minimum with wrap), below the minimum as the
    // minimum (the maximum with wrap).
    virtual void setValue(float x);
    // The normalised value and its text: clamped to the range, and snapped to the step when the
    // step is neither 1 nor 0 (the quotient rounded to the nearest whole number, halves to even).
    float getValue() const;
    virtual std::string getValueText() const;
    // Replaces the edit's text by its normalised form (the edit losing the focus).
    void normalise() { m_text = normalised(); }
    // A spin of n steps (Page Up and Down are 10 steps).
    void spin(int steps);
    // One character typed into the edit. The selection [selectionStart, selectionStart +
    // selectionLength) is deleted first, whatever the character; then a digit is inserted at the
    // cursor while the text is shorter than 8 characters, and so is "." when the text is not
    // empty and holds none yet; "+" and "-" start an empty text, and otherwise negate the value
    // through the edit's clamping (a "+" on a value above 0 does nothing); Backspace deletes the
    // character before the cursor when nothing was selected; every other character is ignored.
    // cursor: in, the cursor (the selection's start when there is one); out, where it is now.
    void typeCharacter(char c, size_t selectionStart, size_t selectionLength, size_t& cursor);
    // The edit's text as the user left it with keys the edit handles itself (Delete).
    void setEditText(std::string text) { m_text = std::move(text); }
    const std::string& getEditText() const { return m_text; }

    virtual void setReferenceValue(float x) { m_reference = x; }
    float getReferenceValue() const { return m_reference; }
    virtual void resetValue() { setValue(m_reference); }
    void resetToReference() override { resetValue(); }
    void takeAsReference() override { setReferenceValue(getValue()); }
    bool isChanged() const override { return getValue() != m_reference; }
    std::string getShownText() const override { return getValueText(); }

    // How a number is shown with digits decimals: the value plus half a unit of the next decimal,
    // rounded half away from zero.
    static std::string formatValue(double value, int digits);

protected:
    explicit NumberControl(Kind kind) : ItemControl(kind) {}
    std::string normalised() const;
    bool outOfRange(float x) const { return x > m_maximum || x < m_minimum; }

    float m_step = 1.0f;
    float m_maximum = 0.0f;
    float m_minimum = 0.0f;
    int m_digits = 0;
    bool m_wrap = false;
    std::string m_text;
    float m_reference = 0.0f;
};

// A numeric spin edit with an "off" box (CNumSpinEditwithCheck, CTRLTYPE 7).
class NumberWithOffControl : public NumberControl {
public:
    NumberWithOffControl() : NumberControl(Kind::NumberWithOff) {}

    // Outside the range: the box is checked, the edit shows the minimum, and the reference
    // becomes "off" (value 0).
    void setValue(float x) override;
    void setReferenceValue(float x) override;
    void resetValue() override;
    bool isChanged() const override;
    // The off text while the box is checked, else the number.
    std::string getValueText() const override;

    void setChecked(bool checked) { m_checked = checked; }
    bool isChecked() const { return m_checked; }
    void setOffText(std::string text) { m_offText = std::move(text); }
    const std::string& getOffText() const { return m_offText; }
    void setCheckText(std::string text) { m_checkText = std::move(text); }
    const std::string& getCheckText() const { return m_checkText; }

private:
    bool m_checked = false;
    bool m_referenceOff = false;
    std::string m_offText;
    std::string m_checkText;
};

// An IP address field (CIPAddressCtrlEx, CTRLTYPE 10 read-only and 11).
class AddressControl : public ItemControl {
public:
    explicit AddressControl(bool editable) : ItemControl(Kind::Address), m_editable(editable) {}

    // Parses the dotted text into the reference address (runs of dots count as one separator,
    // each of the first four parts cut to its low 8 bits) and shows it.
    void setAddressText(std::string_view text);
    std::string getAddressText() const;
    void setAddress(const std::array<uint8_t, 4>& bytes) { m_shown = bytes; }
    const std::array<uint8_t, 4>& getAddress() const { return m_shown; }
    void resetAddress() { m_shown = m_reference; }
    void resetToReference() override { resetAddress(); }
    void takeAsReference() override { m_reference = m_shown; }
    // A read-only address never counts as changed.
    bool isChanged() const override { return m_editable && m_shown != m_reference; }
    std::string getShownText() const override { return getAddressText(); }
    bool isEditable() const { return m_editable; }

private:
    bool m_editable;
    std::array<uint8_t, 4> m_shown{};
    std::array<uint8_t, 4> m_reference{};
};

// The window that shows an item's value beside its tree row (CStaticTextEx), or its value as a
// bar (CStaticGraph, CTRLTYPE 8).
struct ItemLabel {
    std::string text;
    uint32_t colour = kLabelUnchanged;
    bool visible = true;
    bool graph = false;
    int graphValue = 0; // never below 0
    uint32_t barColour = 0xFFFFFF;
};

} // namespace velmora::model
