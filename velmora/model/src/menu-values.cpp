// Values from the device put into the items' controls, and the label texts made of them.
#include <cmath>

#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

// Turns the raw strings a device answers for one menu row into the state of that row's control and
// the text of its label. applyItemValue drives the work: it settles the current value, hands it to
// the control by CTRLTYPE, then shapes the label text through the formats and options of
// m_menuIni. setupNumericControl, formatNumberText and calcGraphPercent supply the numeric parts.
// Row lookups go through m_table, and a numeric row may depend on the selection of another row's
// list, so that list needs its value first.
ListControl* MenuModel::listAt(int row) const {
    if (row < 0 || row >= m_table.getCount()) {
        return nullptr;
    }
    ItemControl* control = m_table.getControlAt(row);
    return control && control->getKind() == ItemControl::Kind::List
               ? static_cast<ListControl*>(control)
               : nullptr;
}

// An empty result also stands for a row out of range or one whose control is not a list, so
// callers can pass a row unchecked.
std::string MenuModel::selectedValueOf(int row) const {
    const ListControl* list = listAt(row);
    return list ? list->getSelectedValue() : std::string();
}

std::string MenuModel::stringText(const std::string& key) const {
    return m_strings.getString(key);
}

// Works in three steps: find the value, set the control and get its text, then derive the label
// from that text and the two numbers. A row outside the table is ignored without a notification.
void MenuModel::applyItemValue(int row, const std::string& list, const std::string& number1,
                               const std::string& number2, const std::string& current,
                               int noSplit) {
    if (row < 0 || row >= m_table.getCount()) {
        return;
    }
    const std::string section = std::to_string(row);
    const int type = m_table.getCtrlTypeAt(row);
    ItemControl* control = m_table.getControlAt(row);
    ItemLabel* label = m_table.getLabelAt(row);
    // The older builds cut every list at its first comma.
    const bool keepWhole = noSplit == 1 && m_context.build().newestVersion;

    std::string cur = current;
    if (cur.empty()) {
        // With no current value the list supplies it: "A,B,C" gives "A", or the whole string where
        // splitting is off.
        cur = keepWhole ? list : splitFirst(list, ',').first;
    }
    // A text or an address comes in the quotes of a PJL string, which its write puts back: the
    // control holds the value without them, so that writing it back does not double them.
    const bool quotedType = isTextType(type) || isAddressType(type);
    // The size test keeps a lone quote from counting as both ends. A no-value mark stays untouched
    // so that the test below still recognises it.
    if (quotedType && cur.size() >= 2 && cur.front() == '"' && cur.back() == '"' &&
        !isNoValueMark(cur)) {
        cur = cur.substr(1, cur.size() - 2);
    }

    std::string t;
    if (cur.empty() || isNoValueMark(cur)) {
        // The row stays in the tree in one case: the value is empty but a first number came, from
        // which the label can still be made. A no-value mark removes the row even when there is a
        // number.
        if (!(!number1.empty() && cur.empty()) && inTree(row)) {
            deleteTreeRow(m_table.getItemHandle(row));
        }
    } else if (isListType(type) && control && control->getKind() == ItemControl::Kind::List) {
        auto* combo = static_cast<ListControl*>(control);
        if (type == 3 || type == 20 || type == 23) {
            combo->fillFromDeviceList(list);
        } else {
            combo->fillFromDeviceListWithTexts(list);
        }
        // Reference and selection get the same value, so a later difference between them is the
        // user's change.
        combo->setReferenceValue(cur);
        combo->selectValue(cur);
        if (type == CTRLTYPE_LIST_USERTYPE) {
            combo->setUserTypeNames(m_userTypes);
        }
        t = combo->getSelectedText();
    } else if (isTextType(type) && control && control->getKind() == ItemControl::Kind::Text) {
        auto* edit = static_cast<TextControl*>(control);
        edit->setReferenceText(cur);
        edit->setWindowText(cur);
        t = cur;
    } else if (type == 5 || type == 7 || type == 21) {
        t = setupNumericControl(row, list, cur);
    } else if (isAddressType(type)) {
        if (control && control->getKind() == ItemControl::Kind::Address) {
            auto* address = static_cast<AddressControl*>(control);
            address->setAddressText(cur);
            t = address->getAddressText();
        }
    } else {
        // Also reached by list and text types whose control is missing or of another kind; the
        // label then shows the raw value.
        t = cur;
    }

    // With neither a text nor a first number the label keeps its earlier text and colour.
    if ((t.empty() && number1.empty()) || !label) {
        notify(row);
        return;
    }
    const std::string format = m_menuIni.getFormatText(section, false);
    if (!format.empty()) {
        // The format setting is a key into the string table, not the format itself.
        const std::string f = stringText(format);
        const std::string calculation = m_menuIni.getCalculation(section);
        if (calculation == "1") {
            t = calcGraphPercent(number1, number2, f);
        } else if (calculation == "2") {
            // Without a second number the text from the control stands.
            if (!number2.empty()) {
                const std::string second = m_menuIni.getFormatText(section, true);
                t = formatNumberText(number1, number2, second.empty() ? f : stringText(second));
            }
        } else if (!number1.empty()) {
            if (!number2.empty() && !isNoValueMark(number2)) {
                // Both numbers replace the control's text here. If the second is a no-value mark,
                // the alternative format takes the first number alone, and without such a format
                // the text stays.
                t = formatText(f, {number1, number2});
            } else if (isNoValueMark(number2)) {
                const std::string second = m_menuIni.getFormatText(section, true);
                if (!second.empty()) {
                    t = formatText(stringText(second), {number1});
                }
            } else {
                t = formatText(f, {t});
            }
        } else {
            t = formatText(f, {t});
        }
    }
    const std::string option = m_menuIni.getGetOption(section);
    if (!option.empty()) {
        // Cuts out what lies between the '=' after the option's name and the next line end: option
        // "B" in "A=1\r\nB=2\r\n" gives "2". If the name, the '=' or the line end is missing, the
        // text becomes empty.
        const size_t at = t.find(option);
        const size_t eq = at == std::string::npos ? at : t.find('=', at + option.size());
        const size_t end = eq == std::string::npos ? eq : t.find("\r\n", eq + 1);
        t = end == std::string::npos ? std::string() : t.substr(eq + 1, end - eq - 1);
    }
    // Masking comes after formatting and extraction, so it covers the final text, one asterisk per
    // character.
    if (type == CTRLTYPE_PASSWORD) {
        t = std::string(characterCount(t), '*');
    }
    if (type == CTRLTYPE_GRAPH) {
        // The bar shows what the label shows: the percentage of the two answers where the item
        // computes one, else the first answer (a bar of 0 to 100 pixels for 0 to 100).
        const std::string value = m_menuIni.getCalculation(section) == "1"
                                      ? calcGraphPercent(number1, number2, "")
                                      : number1;
        label->graphValue = std::max(0, parseInt32(value));
    }
    label->text = t;
    label->colour = kLabelUnchanged;
    notify(row);
}

// Sets up the range, decimals, step and value of the row's number control and returns the label
// text. Without a number control the text is simply the value.
std::string MenuModel::setupNumericControl(int row, const std::string& list, std::string cur) {
    const std::vector<std::string> parts = splitAll(list, ',');
    std::string minimum, maximum;
    // Three fields carry value, minimum and maximum: "5,0,10" sets 5 within 0 to 10 and overrides
    // the value passed in. Two fields are the limits; a single one is the maximum.
    if (parts.size() >= 3) {
        cur = parts[0];
        minimum = parts[1];
        maximum = list.substr(parts[0].size() + 1 + parts[1].size() + 1);
    } else if (parts.size() == 2) {
        minimum = parts[0];
        maximum = parts[1];
    } else {
        maximum = list;
    }
    float low = static_cast<float>(parseNumber(minimum));
    float high = static_cast<float>(parseNumber(maximum));
    const float value = static_cast<float>(parseNumber(cur));
    // Limits that come in reverse order are exchanged, so the control gets the lower one first.
    if (high < low) {
        std::swap(low, high);
    }
    ItemControl* control = m_table.getControlAt(row);
    std::string text = cur;
    if (control && (control->getKind() == ItemControl::Kind::Number ||
                    control->getKind() == ItemControl::Kind::NumberWithOff)) {
        auto* number = static_cast<NumberControl*>(control);
        number->setRange(low, high);
        std::string prefix;
        // The selection in the influencing list picks which digits and step apply. Row 0 is not
        // accepted as a source.
        const int source = m_table.getInfluenceSource(row);
        if (source > 0 && source < m_table.getCount() &&
            m_table.getCtrlTypeAt(source) == CTRLTYPE_LIST_INFLUENCE) {
            prefix = selectedValueOf(source);
        }
        const std::string section = std::to_string(row);
        const int digits = m_menuIni.getDigits(section, prefix);
        number->setDigits(digits < 1 ? 0 : digits);
        number->setStep(m_menuIni.getStep(section, prefix));
        if (control->getKind() == ItemControl::Kind::NumberWithOff) {
            auto* withOff = static_cast<NumberWithOffControl*>(control);
            withOff->setValue(value);
            withOff->setReferenceValue(value);
            withOff->setOffText(stringText("IDS_CHECK_OFF"));
            // Read after the off text is set, because the value text can be that off text.
            text = withOff->getValueText();
        } else {
            number->setValue(value);
            number->setReferenceValue(value);
        }
    }
    // The label drops a leading plus, "+5" becoming "5"; numberValueToWrite adds the sign again
    // for the device.
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    return text;
}

// The first argument decides whether there is anything to show and fills the format's first place;
// the second is the number that gets scaled.
std::string MenuModel::formatNumberText(const std::string& value, const std::string& number,
                                        const std::string& format) {
    if (value.empty() || isNoValueMark(value)) {
        return "-";
    }
    // Thousands with one decimal, rounded half away from zero; below 0 shows 0.
    double tenths = std::round(parseNumber(number) / 100.0);
    // The finite test is needed beside the comparison, since NaN is not less than 0.
    if (tenths < 0 || !std::isfinite(tenths)) {
        tenths = 0;
    }
    std::string s = fixedDecimals(tenths / 10.0, 1);
    // With one decimal a final '0' is the decimal digit, so "2.0" becomes "2" and "10.0" becomes
    // "10".
    if (s.size() >= 2 && s.back() == '0') {
        s.resize(s.size() - 2);
    }
    return format.empty() ? s : formatText(format, {value, s});
}

// Gives the used share of the total as a whole percentage, cut off rather than rounded: total 200
// and rest 50 give 75, total 3 and rest 1 give 66.
std::string MenuModel::calcGraphPercent(const std::string& total, const std::string& rest,
                                        const std::string& format) {
    const int64_t whole = parseInteger(total);
    const int64_t left = parseInteger(rest);
    int64_t p = 0;
    // A zero total, a no-value mark or a rest above the total leaves 0, which also avoids dividing
    // by zero.
    if (whole >= left && !isNoValueMark(total) && whole != 0) {
        // The difference of two 64-bit numbers, and its product with 100, can exceed 64 bits.
        const __int128 used = static_cast<__int128>(whole) - left;
        p = static_cast<int64_t>(used * 100 / whole);
        // A negative rest can push the share past 100, as total 100 and rest -50 give 150, which
        // is cut to 100.
        if (p > 100 || p < 0) {
            p = 100;
        }
    }
    return format.empty() ? std::to_string(p) : formatText(format, {std::to_string(p)});
}

} // namespace velmora::model
