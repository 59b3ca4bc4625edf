// The tables that give device values their display names: a value is found by its text in any
// case of its ASCII letters (as CompareNoCase compares), the table's first entry of a text
// winning, in one look-up instead of a walk of the table. A list of many rows looks up each of
// its cells.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// Entry: a struct with a `const char* value`.
template <typename Entry> class ValueNameIndex {
public:
    template <size_t N> explicit ValueNameIndex(const Entry (&table)[N]) {
        for (const Entry& entry : table) {
            const std::string key = folded(entry.value);
            m_longest = std::max(m_longest, key.size());
            if (!key.empty()) {
                m_firsts[static_cast<unsigned char>(key[0])] = true;
            }
            m_byText.try_emplace(key, &entry);
        }
    }

    // The entry whose value text is (up to its first NUL) text; null when none is. Most texts
    // of a list (names, numbers, addresses) are told apart by their length or first character;
    // the others are folded on the stack and looked up without a copy.
    // The first character is told before the text is searched for its NUL (no value starts with
    // one), and only as far as the longest value reaches.
    const Entry* find(std::string_view text) const {
        if (text.empty() || !m_firsts[static_cast<unsigned char>(folded(text[0]))]) {
            return nullptr;
        }
        text = text.substr(0, std::min(text.size(), m_longest + 1));
        text = text.substr(0, text.find('\0'));
        if (text.size() > m_longest) {
            return nullptr;
        }
        std::array<char, kFoldRoom> key;
        if (text.size() > key.size()) {
            auto found = m_byText.find(folded(text));
            return found == m_byText.end() ? nullptr : found->second;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            key[i] = folded(text[i]);
        }
        auto found = m_byText.find(std::string_view(key.data(), text.size()));
        return found == m_byText.end() ? nullptr : found->second;
    }

private:
    static constexpr size_t kFoldRoom = 64;
    // Hashes a key text and a view of one alike, so that a view is looked up as it is.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    static char folded(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static std::string folded(std::string_view text) {
        std::string key(text);
        for (char& c : key) {
            c = folded(c);
        }
        return key;
    }

    std::unordered_map<std::string, const Entry*, TextHash, std::equal_to<>> m_byText;
    size_t m_longest = 0;
    std::array<bool, 256> m_firsts = {};
};

} // namespace engine
