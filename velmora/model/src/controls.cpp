// The value side of the item controls.
#include "velmora/model/controls.h"

#include <algorithm>
#include <cmath>

#include "velmora/model/text.h"

namespace velmora::model {

// Keeps the values behind the item controls: option lists, texts with a character filter, numbers
// held as edit text, and four-part addresses. A list stores its options apart from the shown
// entries, which are indices into the options, and the selection is in turn an index into the
// shown entries. The device list calls need setOptionList() first, as they match against the
// options already there. A number stays text while it is edited and is brought into range, snapped
// and formatted again whenever it is read. The number with an off box builds on that reading and
// adds the box and a reference value.
bool isListType(int type) {
    return type == 3 || type == 9 || type == 13 || type == 20 || type == 23 || type == 29;
}

bool isTextType(int type) {
    return type == 4 || type == 12;
}

bool isNumberType(int type) {
    return type == 5 || type == 21;
}

bool isAddressType(int type) {
    return type == 10 || type == 11;
}

// ----- option lists

std::vector<std::string> ListControl::setOptionList(std::string_view text) {
    std::vector<std::string> skipped;
    m_options.clear();
    m_shown.clear();
    m_selected = -1;
    if (text.empty()) {
        return skipped;
    }
    // The first bracket pair cuts an entry in two: "Plain[0]" gives "0" and "Plain", in the order
    // Option takes them. What follows the closing bracket is dropped.
    for (const std::string& entry : splitAll(text, ',')) {
        const size_t open = entry.find('[');
        const size_t close = entry.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            // A malformed entry goes back to the caller and takes no index, so the options after
            // it move up by one.
            skipped.push_back(entry);
            continue;
        }
        m_options.push_back({entry.substr(open + 1, close - open - 1), entry.substr(0, open)});
    }
    for (size_t i = 0; i < m_options.size(); ++i) {
        m_shown.push_back(i);
    }
    if (m_shown.empty()) {
        return skipped;
    }
    // The first entry is chosen when the reference is empty or matches nothing. This match ignores
    // ASCII case, while selectValue() compares exactly.
    size_t chosen = 0;
    if (!m_reference.empty()) {
        for (size_t i = 0; i < m_options.size(); ++i) {
            if (equalsNoCase(m_options[i].value, m_reference)) {
                chosen = i;
                break;
            }
        }
    }
    m_selected = static_cast<int>(chosen);
    record();
    return skipped;
}

// Adds the options whose value occurs in the device's list to the end of the shown entries and
// removes those whose value does not. With an empty list no value occurs, so no entry stays shown.
void ListControl::fillFromDeviceList(std::string_view list) {
    const std::vector<std::string> values = splitAll(list, ',');
    for (size_t i = 0; i < m_options.size(); ++i) {
        const bool occurs =
            std::find(values.begin(), values.end(), m_options[i].value) != values.end();
        // The entries show display texts: an option counts as shown when its text is.
        auto shown = std::find_if(m_shown.begin(), m_shown.end(), [&](size_t index) {
            return m_options[index].text == m_options[i].text;
        });
        if (occurs && shown == m_shown.end()) {
            m_shown.push_back(i);
        } else if (!occurs && shown != m_shown.end()) {
            // The selection is a position in m_shown, so it must follow a removal before it: with
            // entry 1 removed, selection 3 becomes 2. Removing the selected entry leaves no
            // selection, but m_current keeps its value.
            const int at = static_cast<int>(shown - m_shown.begin());
            m_shown.erase(shown);
            if (m_selected == at) {
                m_selected = -1;
            } else if (m_selected > at) {
                --m_selected;
            }
        }
    }
}

// Values without an option are added first, with the value as its own text, so that the fill at
// the end finds them and keeps them shown. A value repeated in the list is added once, as it is
// known the second time.
void ListControl::fillFromDeviceListWithTexts(std::string_view list) {
    for (const std::string& value : splitAll(list, ',')) {
        const bool known = std::any_of(m_options.begin(), m_options.end(),
                                       [&](const Option& option) { return option.value == value; });
        if (!known) {
            m_options.push_back({value, value});
            m_shown.push_back(m_options.size() - 1);
        }
    }
    fillFromDeviceList(list);
}

// m_current is set first because getSelectedText() looks the text up from it. It keeps the value
// even when no shown entry has that text, and the selection is then -1.
void ListControl::selectValue(std::string_view value) {
    m_current = std::string(value);
    const std::string text = getSelectedText();
    m_selected = -1;
    if (text.empty()) {
        return;
    }
    for (size_t i = 0; i < m_shown.size(); ++i) {
        if (m_options[m_shown[i]].text == text) {
            m_selected = static_cast<int>(i);
            return;
        }
    }
}

// Goes by m_current and not by the selection, so it can give a text while no entry is selected;
// selectedEntryText() is the one that goes by the selection.
std::string ListControl::getSelectedText() const {
    for (const Option& option : m_options) {
        if (option.value == m_current) {
            return option.text;
        }
    }
    return {};
}

// Carries the selection over to m_current by way of its text, so options that share a text resolve
// to the first of them. While the reference is empty, a pick moves the selection alone.
void ListControl::record() {
    if (m_selected < 0 || m_reference.empty()) {
        return;
    }
    const std::string& text = m_options[m_shown[static_cast<size_t>(m_selected)]].text;
    for (const Option& option : m_options) {
        if (option.text == text) {
            m_current = option.value;
            return;
        }
    }
}

bool ListControl::pickEntry(size_t shownIndex) {
    if (shownIndex >= m_shown.size()) {
        return false;
    }
    m_selected = static_cast<int>(shownIndex);
    record();
    return true;
}

// The comparison is case-sensitive, the first match wins, and an empty prefix picks the first
// entry.
void ListControl::pickEntryStartingWith(std::string_view prefix) {
    for (size_t i = 0; i < m_shown.size(); ++i) {
        if (std::string_view(m_options[m_shown[i]].text).substr(0, prefix.size()) == prefix) {
            pickEntry(i);
            return;
        }
    }
}

std::string ListControl::selectedEntryText() const {
    return m_selected < 0 ? std::string()
                          : m_options[m_shown[static_cast<size_t>(m_selected)]].text;
}

// Counts from 1: a current value that stands third in m_userTypes gives "3", and one that is not
// there gives an empty text.
std::string ListControl::getUserTypeIndex() const {
    const int at = indexOf(m_userTypes, m_current);
    return at < 0 ? std::string() : std::to_string(at + 1);
}

// ----- texts

void TextControl::setDisableChars(std::string_view text) {
    // Repeated calls add to the set and do not replace it. An element is a whole code point, so a
    // multi-byte letter is refused as one.
    for (std::string& c : characters(text)) {
        m_refused.push_back(std::move(c));
    }
}

void TextControl::setEnableChars(std::string_view text) {
    for (std::string& c : characters(text)) {
        m_allowed.push_back(std::move(c));
    }
}

// The characters of kLineBreakers fail whatever the sets say. A refused set that is not empty
// decides alone; the allowed set counts only without one, and with both empty the rest passes.
bool TextControl::accepts(std::string_view text) const {
    if (text.find_first_of(kLineBreakers) != std::string_view::npos) {
        return false;
    }
    for (const std::string& c : characters(text)) {
        if (!m_refused.empty()) {
            if (std::find(m_refused.begin(), m_refused.end(), c) != m_refused.end()) {
                return false;
            }
        } else if (!m_allowed.empty() &&
                   std::find(m_allowed.begin(), m_allowed.end(), c) == m_allowed.end()) {
            return false;
        }
    }
    return true;
}

// The limit counts code points, not bytes, and 0 or less means no limit. A text that fails leaves
// m_text as it was.
bool TextControl::setUserText(std::string_view text) {
    if (!accepts(text) || (m_limit > 0 && characterCount(text) > static_cast<size_t>(m_limit))) {
        return false;
    }
    m_text = std::string(text);
    return true;
}

// ----- numbers

std::string NumberControl::formatValue(double value, int digits) {
    // Half a unit of the first decimal not shown is added before rounding: with 1 digit that is
    // 0.005, so 2.246 becomes 2.251 and shows as 2.3.
    return fixedDecimals(value + 0.5 * std::pow(10.0, -(digits + 1)), digits);
}

void NumberControl::setRange(float minimum, float maximum, bool wrap) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_wrap = wrap;
}

// With a range of 0 to 10, the value 11 becomes 0 when wrapping and 10 otherwise.
void NumberControl::setValue(float x) {
    if (x > m_maximum) {
        x = m_wrap ? m_minimum : m_maximum;
    } else if (x < m_minimum) {
        x = m_wrap ? m_maximum : m_minimum;
    }
    m_text = formatValue(x, m_digits);
}

// Works on a copy and leaves the edit text alone, so a half-typed number is not rewritten under
// the user. Values out of range give the nearer limit here, even with wrapping on.
std::string NumberControl::normalised() const {
    double v = parseNumber(m_text);
    if (v > m_maximum) {
        return formatValue(m_maximum, m_digits);
    }
    if (v < m_minimum) {
        return formatValue(m_minimum, m_digits);
    }
    // A step of 0 (a non-numeric STEP key) snaps nothing.
    if (m_step != 1.0f && m_step != 0.0f && std::isfinite(m_step)) {
        // Snaps to the nearest multiple of the step, counted from 0, with ties going to the even
        // multiple: with step 0.5, 1.25 is 2.5 steps and becomes 1.0, while 1.75 is 3.5 steps and
        // becomes 2.0.
        const double q = v / m_step;
        double whole = std::floor(q);
        const double rest = q - whole;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
            whole += 1.0;
        }
        v = whole * m_step;
    }
    return formatValue(v, m_digits);
}

float NumberControl::getValue() const {
    return static_cast<float>(parseNumber(normalised()));
}

std::string NumberControl::getValueText() const {
    return normalised();
}

void NumberControl::spin(int steps) {
    // Starts from the text as typed, not from the snapped value: 2.4 with step 1 spins up to 3.4.
    const double v = parseNumber(m_text);
    double next = v + static_cast<double>(m_step) * steps;
    if (v == -(static_cast<double>(m_step) * steps)) {
        next = 0.0;
    }
    // The spin moves the edit within its range (clamped or wrapped); it never switches an off
    // box on, nor touches a reference value.
    NumberControl::setValue(static_cast<float>(next));
}

void NumberControl::typeCharacter(char c, size_t selectionStart, size_t selectionLength,
                                  size_t& cursor) {
    constexpr size_t kLongest = 8;
    // A selection is erased before the key is looked at, so the branches below work on the
    // remaining text with the cursor where the selection began.
    const bool selected = selectionLength > 0 && selectionStart < m_text.size();
    if (selected) {
        m_text.erase(selectionStart, selectionLength);
        cursor = selectionStart;
    }
    // Inserting past the end of a std::string throws, so a cursor beyond the text is pulled back.
    cursor = std::min(cursor, m_text.size());
    auto insert = [&] {
        m_text.insert(cursor, 1, c);
        ++cursor;
    };
    // The sign keys go through the edit's own clamping, never through an off box.
    auto negate = [&] {
        NumberControl::setValue(static_cast<float>(-parseNumber(m_text)));
        cursor = m_text.size();
    };
    if (c >= '0' && c <= '9') {
        if (m_text.size() < kLongest) {
            insert();
        }
    } else if (c == '\b') {
        // With a selection the erase above was already the whole effect of the key.
        if (!selected && cursor > 0) {
            m_text.erase(--cursor, 1);
        }
    } else if (c == '+') {
        if (m_text.empty()) {
            // A sign goes in as a character only in an empty edit; otherwise it acts on the
            // number. Plus turns -5 into 5 and leaves 5 alone, while minus flips either way.
            insert();
        } else if (parseNumber(m_text) <= 0.0) {
            negate();
        }
    } else if (c == '-') {
        if (m_text.empty()) {
            insert();
        } else {
            negate();
        }
    } else if (c == '.') {
        if (!m_text.empty() && m_text.find('.') == std::string::npos && m_text.size() < kLongest) {
            insert();
        }
    }
}

void NumberWithOffControl::setValue(float x) {
    // A value that outOfRange() accepts means off: the box is checked, the text holds the minimum
    // and the reference becomes off. Any other value changes the text and leaves the box as it is.
    if (outOfRange(x)) {
        m_checked = true;
        m_text = formatValue(m_minimum, m_digits);
        m_referenceOff = true;
        m_reference = 0.0f;
        return;
    }
    m_text = formatValue(x, m_digits);
}

// Looks at the box as well as at x, so the value has to be set before its reference: with the box
// checked, even a value in range is recorded as off.
void NumberWithOffControl::setReferenceValue(float x) {
    if (outOfRange(x) || m_checked) {
        m_reference = 0.0f;
        m_referenceOff = true;
    } else {
        m_reference = x;
        m_referenceOff = false;
    }
}

void NumberWithOffControl::resetValue() {
    setValue(m_reference);
    // The box comes last because setValue() does not clear it and may itself turn the reference to
    // off.
    m_checked = m_referenceOff;
}

// An off reference is stored as 0, so a checked box counts as changed only against a reference
// other than 0.
bool NumberWithOffControl::isChanged() const {
    if (m_checked) {
        return m_reference != 0.0f;
    }
    return getValue() != m_reference;
}

std::string NumberWithOffControl::getValueText() const {
    return m_checked ? m_offText : normalised();
}

// ----- addresses

void AddressControl::setAddressText(std::string_view text) {
    // Runs of points count as one, missing parts stay 0 and parts after the fourth are ignored:
    // "10..0.5" gives 10.0.5.0. Each part keeps its low 8 bits, so 300 becomes 44.
    m_reference = {};
    size_t part = 0;
    size_t pos = 0;
    while (pos < text.size() && part < 4) {
        while (pos < text.size() && text[pos] == '.') {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        const size_t end = std::min(text.find('.', pos), text.size());
        m_reference[part++] =
            static_cast<uint8_t>(parseInteger(text.substr(pos, end - pos)) & 0xFF);
        pos = end;
    }
    m_shown = m_reference;
}

std::string AddressControl::getAddressText() const {
    return std::to_string(m_shown[0]) + "." + std::to_string(m_shown[1]) + "." +
           std::to_string(m_shown[2]) + "." + std::to_string(m_shown[3]);
}

} // namespace velmora::model
