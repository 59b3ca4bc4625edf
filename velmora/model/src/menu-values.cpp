// Values from the device put into the items' controls, and the label texts made of them.
#include <cmath>

#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

ListControl* MenuModel::ListAt(int row) const {
    if (row < 0 || row >= m_table.GetCount()) {
        return nullptr;
    }
    ItemControl* control = m_table.GetControlAt(row);
    return control && control->GetKind() == ItemControl::Kind::List
               ? static_cast<ListControl*>(control)
               : nullptr;
}

std::string MenuModel::SelectedValueOf(int row) const {
    const ListControl* list = ListAt(row);
    return list ? list->GetSelectedValue() : std::string();
}

std::string MenuModel::StringText(const std::string& key) const {
    return m_strings.GetString(key);
}

void MenuModel::ApplyItemValue(int row, const std::string& list, const std::string& number1,
                               const std::string& number2, const std::string& current,
                               int noSplit) {
    if (row < 0 || row >= m_table.GetCount()) {
        return;
    }
    const std::string section = std::to_string(row);
    const int type = m_table.GetCtrlTypeAt(row);
    ItemControl* control = m_table.GetControlAt(row);
    ItemLabel* label = m_table.GetLabelAt(row);
    // The older builds cut every list at its first comma.
    const bool keepWhole = noSplit == 1 && m_context.Build().newestVersion;

    std::string cur = current;
    if (cur.empty()) {
        cur = keepWhole ? list : splitFirst(list, ',').first;
    }
    // A text or an address comes in the quotes of a PJL string, which its write puts back: the
    // control holds the value without them, so that writing it back does not double them.
    const bool quotedType = IsTextType(type) || IsAddressType(type);
    if (quotedType && cur.size() >= 2 && cur.front() == '"' && cur.back() == '"' &&
        !isNoValueMark(cur)) {
        cur = cur.substr(1, cur.size() - 2);
    }

    std::string t;
    if (cur.empty() || isNoValueMark(cur)) {
        if (!(!number1.empty() && cur.empty()) && InTree(row)) {
            DeleteTreeRow(m_table.GetItemHandle(row));
        }
    } else if (IsListType(type) && control && control->GetKind() == ItemControl::Kind::List) {
        auto* combo = static_cast<ListControl*>(control);
        if (type == 3 || type == 20 || type == 23) {
            combo->FillFromDeviceList(list);
        } else {
            combo->FillFromDeviceListWithTexts(list);
        }
        combo->SetReferenceValue(cur);
        combo->SelectValue(cur);
        if (type == CTRLTYPE_LIST_USERTYPE) {
            combo->SetUserTypeNames(m_userTypes);
        }
        t = combo->GetSelectedText();
    } else if (IsTextType(type) && control && control->GetKind() == ItemControl::Kind::Text) {
        auto* edit = static_cast<TextControl*>(control);
        edit->SetReferenceText(cur);
        edit->SetWindowText(cur);
        t = cur;
    } else if (type == 5 || type == 7 || type == 21) {
        t = SetupNumericControl(row, list, cur);
    } else if (IsAddressType(type)) {
        if (control && control->GetKind() == ItemControl::Kind::Address) {
            auto* address = static_cast<AddressControl*>(control);
            address->SetAddressText(cur);
            t = address->GetAddressText();
        }
    } else {
        t = cur;
    }

    if ((t.empty() && number1.empty()) || !label) {
        Notify(row);
        return;
    }
    const std::string format = m_menuIni.GetFormatText(section, false);
    if (!format.empty()) {
        const std::string f = StringText(format);
        const std::string calculation = m_menuIni.GetCalculation(section);
        if (calculation == "1") {
            t = CalcGraphPercent(number1, number2, f);
        } else if (calculation == "2") {
            if (!number2.empty()) {
                const std::string second = m_menuIni.GetFormatText(section, true);
                t = FormatNumberText(number1, number2, second.empty() ? f : StringText(second));
            }
        } else if (!number1.empty()) {
            if (!number2.empty() && !isNoValueMark(number2)) {
                t = formatText(f, {number1, number2});
            } else if (isNoValueMark(number2)) {
                const std::string second = m_menuIni.GetFormatText(section, true);
                if (!second.empty()) {
                    t = formatText(StringText(second), {number1});
                }
            } else {
                t = formatText(f, {t});
            }
        } else {
            t = formatText(f, {t});
        }
    }
    const std::string option = m_menuIni.GetGetOption(section);
    if (!option.empty()) {
        const size_t at = t.find(option);
        const size_t eq = at == std::string::npos ? at : t.find('=', at + option.size());
        const size_t end = eq == std::string::npos ? eq : t.find("\r\n", eq + 1);
        t = end == std::string::npos ? std::string() : t.substr(eq + 1, end - eq - 1);
    }
    if (type == CTRLTYPE_PASSWORD) {
        t = std::string(characterCount(t), '*');
    }
    if (type == CTRLTYPE_GRAPH) {
        // The bar shows what the label shows: the percentage of the two answers where the item
        // computes one, else the first answer (a bar of 0 to 100 pixels for 0 to 100).
        const std::string value = m_menuIni.GetCalculation(section) == "1"
                                      ? CalcGraphPercent(number1, number2, "")
                                      : number1;
        label->graphValue = std::max(0, parseInt32(value));
    }
    label->text = t;
    label->colour = kLabelUnchanged;
    Notify(row);
}

std::string MenuModel::SetupNumericControl(int row, const std::string& list, std::string cur) {
    const std::vector<std::string> parts = splitAll(list, ',');
    std::string minimum, maximum;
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
    if (high < low) {
        std::swap(low, high);
    }
    ItemControl* control = m_table.GetControlAt(row);
    std::string text = cur;
    if (control && (control->GetKind() == ItemControl::Kind::Number ||
                    control->GetKind() == ItemControl::Kind::NumberWithOff)) {
        auto* number = static_cast<NumberControl*>(control);
        number->SetRange(low, high);
        std::string prefix;
        const int source = m_table.GetInfluenceSource(row);
        if (source > 0 && source < m_table.GetCount() &&
            m_table.GetCtrlTypeAt(source) == CTRLTYPE_LIST_INFLUENCE) {
            prefix = SelectedValueOf(source);
        }
        const std::string section = std::to_string(row);
        const int digits = m_menuIni.GetDigits(section, prefix);
        number->SetDigits(digits < 1 ? 0 : digits);
        number->SetStep(m_menuIni.GetStep(section, prefix));
        if (control->GetKind() == ItemControl::Kind::NumberWithOff) {
            auto* withOff = static_cast<NumberWithOffControl*>(control);
            withOff->SetValue(value);
            withOff->SetReferenceValue(value);
            withOff->SetOffText(StringText("IDS_CHECK_OFF"));
            text = withOff->GetValueText();
        } else {
            number->SetValue(value);
            number->SetReferenceValue(value);
        }
    }
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    return text;
}

std::string MenuModel::FormatNumberText(const std::string& value, const std::string& number,
                                        const std::string& format) {
    if (value.empty() || isNoValueMark(value)) {
        return "-";
    }
    // Thousands with one decimal, rounded half away from zero; below 0 shows 0.
    double tenths = std::round(parseNumber(number) / 100.0);
    if (tenths < 0 || !std::isfinite(tenths)) {
        tenths = 0;
    }
    std::string s = fixedDecimals(tenths / 10.0, 1);
    if (s.size() >= 2 && s.back() == '0') {
        s.resize(s.size() - 2);
    }
    return format.empty() ? s : formatText(format, {value, s});
}

std::string MenuModel::CalcGraphPercent(const std::string& total, const std::string& rest,
                                        const std::string& format) {
    const int64_t whole = parseInteger(total);
    const int64_t left = parseInteger(rest);
    int64_t p = 0;
    if (whole >= left && !isNoValueMark(total) && whole != 0) {
        const __int128 used = static_cast<__int128>(whole) - left;
        p = static_cast<int64_t>(used * 100 / whole);
        if (p > 100 || p < 0) {
            p = 100;
        }
    }
    return format.empty() ? std::to_string(p) : formatText(format, {std::to_string(p)});
}

} // namespace velmora::model
