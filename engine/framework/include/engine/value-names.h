// The tables that give device values their display names: a value is found by its text in any
// case of its ASCII letters (as CompareNoCase compares), the table's first entry of a text
// winning, in one look-up instead of a walk of the table. A list of many rows looks up each of
// its cells.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Entry: a struct with a `const char* value`.
template <typename Entry> class ValueNameIndex {
public:
    template <size_t N> explicit ValueNameIndex(const Entry (&table)[N]) {
        size_t slots = 16;
        while (slots < 4 * N) {
            slots <<= 1;
        }
        m_slots.resize(slots);
        for (const Entry& entry : table) {
            std::string key(entry.value);
            for (char& c : key) {
                c = folded(c);
            }
            m_longest = std::max(m_longest, key.size());
            if (!key.empty()) {
                m_lengths[static_cast<unsigned char>(key[0])] |= lengthBit(key.size());
            }
            const uint32_t hash = hashOf(key);
            Slot* slot = &m_slots[hash & (slots - 1)];
            while (slot->entry && slot->key != key) {
                slot = &m_slots[(static_cast<size_t>(slot - m_slots.data()) + 1) & (slots - 1)];
            }
            if (!slot->entry) { // the table's first entry of a text wins
                *slot = Slot{key, hash, &entry};
            }
        }
    }

    // The entry whose value text is (up to its first NUL) text; null when none is. Most texts
    // of a list (names, numbers, addresses) are told apart by their first character and length:
    // no value of that length begins with that character. The others are folded and hashed in
    // one pass and looked up without a copy. The first character is told before the text is
    // searched for its NUL (no value starts with one), and only as far as the longest value
    // reaches.
    const Entry* find(std::string_view text) const {
        if (text.empty()) {
            return nullptr;
        }
        const uint64_t lengths = m_lengths[static_cast<unsigned char>(folded(text[0]))];
        if (lengths == 0) {
            return nullptr;
        }
        text = text.substr(0, std::min(text.size(), m_longest + 1));
        text = text.substr(0, text.find('\0'));
        if (text.size() > m_longest || (lengths & lengthBit(text.size())) == 0) {
            return nullptr;
        }
        const uint32_t hash = hashOf(text);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask; m_slots[at].entry; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.hash == hash && slot.key.size() == text.size() &&
                std::equal(text.begin(), text.end(), slot.key.begin(),
                           [](char a, char b) { return folded(a) == b; })) {
                return slot.entry;
            }
        }
        return nullptr;
    }

    // The first bytes a value may begin with, in either case of an ASCII letter.
    std::array<bool, 256> firsts() const {
        std::array<bool, 256> out = {};
        for (size_t c = 0; c < out.size(); ++c) {
            out[c] = m_lengths[static_cast<unsigned char>(folded(static_cast<char>(c)))] != 0;
        }
        return out;
    }

private:
    // Open addressing over the folded texts, at most a quarter full.
    struct Slot {
        std::string key; // folded
        uint32_t hash = 0;
        const Entry* entry = nullptr;
    };

    // A length's bit in a mask of lengths; lengths from 63 on share the top bit.
    static uint64_t lengthBit(size_t length) { return uint64_t{1} << std::min<size_t>(length, 63); }
    static char folded(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The hash of a text's folded bytes.
    static uint32_t hashOf(std::string_view text) {
        uint32_t hash = 2166136261u;
        for (char c : text) {
            hash = (hash ^ static_cast<unsigned char>(folded(c))) * 16777619u;
        }
        return hash;
    }

    std::vector<Slot> m_slots;
    size_t m_longest = 0;
    std::array<uint64_t, 256> m_lengths = {}; // by folded first character: its values' lengths
};

} // namespace engine
