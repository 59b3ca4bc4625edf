// The suite's key sort: a recursive partition sort that takes the first key of each range as
// its pivot, over any key type with a comparison the caller gives, and the text comparison the
// list sorts use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Compares two key texts as the list sorts do: at most 64 characters, ASCII letters taken as
// capitals; texts equal so compare as they are. The result is the sign of second minus first:
// -1 when second sorts before first, 1 when after, 0 when equal.
int compareKeyNoCase(std::string_view first, std::string_view second);

// True when text holds part, ASCII letters compared without case (the finds of the lists).
bool containsNoCase(std::string_view text, std::string_view part);

// Eight bytes of text with the ASCII letters as capitals: a byte from 'a' to 'z' loses its 0x20
// bit; the rest, bytes of 0x80 and above too, stay as they are.
inline uint64_t capitalsOfWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t aboveZ = low + (0x7F - 'z') * kOnes;
    const uint64_t fromA = low + (0x80 - 'a') * kOnes;
    return word ^ (((fromA ^ aboveZ) & ~word & (0x80 * kOnes)) >> 2);
}

// The sort keys of a list's rows, each made of parts that compare as the list sorts compare
// them, written one after the other into one text that compares byte by byte as its parts do
// in turn: a sort then compares two rows once, as plain bytes, whatever their parts. All the
// rows' keys lie in one buffer.
// - a text part compares as compareKeyNoCase (at most 64 characters, ASCII letters taken as
//   capitals, then the texts as they are; a text that ends first sorts first);
// - a length-first part compares a shorter text first, then as a text part without the limit;
// - a number part compares as a signed 32-bit number.
// The keys' room (their text, their ends, the order) is kept when they end and taken again by
// the next keys made: a list sorted again and again allocates nothing once it has sorted.
class RowKeys {
public:
    explicit RowKeys(size_t rows);
    ~RowKeys();
    RowKeys(const RowKeys&) = delete;
    RowKeys& operator=(const RowKeys&) = delete;
    void addText(std::string_view part);
    void addLengthFirst(std::string_view part);
    void addNumber(int32_t number);
    // Ends the key of the current row; the next part begins the next row's.
    void endRow();
    // The rows in key order (their indexes, the first row first): ascending, or the other way;
    // rows of equal keys keep their order. Valid until the next call or the keys' end.
    const std::vector<int>& order(bool ascending) const;

    struct Room;

private:
    std::string_view keyOf(int row) const;

    Room* m_room;
};

namespace detail {

// Whether keys[first..last] already stand as the sort puts them: no key sorts before the one
// ahead of it. The partition leaves such a range as it is (equal keys keep their places).
template <typename Key, typename Compare>
bool keysInOrder(Key* keys, int first, int last, bool ascending, Compare& compare) {
    for (int i = first; i < last; ++i) {
        const int order = compare(keys[i + 1], keys[i]);
        if (ascending ? order < 0 : order > 0) {
            return false;
        }
    }
    return true;
}

// Whether every key of keys[first..last] sorts before the one ahead of it: the keys are all
// different and the sort reverses them.
template <typename Key, typename Compare>
bool keysInReverse(Key* keys, int first, int last, bool ascending, Compare& compare) {
    for (int i = first; i < last; ++i) {
        const int order = compare(keys[i + 1], keys[i]);
        if (!(ascending ? order < 0 : order > 0)) {
            return false;
        }
    }
    return true;
}

template <typename Key, typename Compare>
void sortKeyRange(Key* keys, int first, int last, bool ascending, Compare& compare) {
    while (first < last) {
        // A range in order, or in reverse order (the list sorted the other way), costs one pass.
        if (keysInOrder(keys, first, last, ascending, compare)) {
            return;
        }
        if (keysInReverse(keys, first, last, ascending, compare)) {
            std::reverse(keys + first, keys + last + 1);
            return;
        }
        // The pivot stays at first while the range is split behind it.
        int split = first;
        for (int i = first + 1; i <= last; ++i) {
            int order = compare(keys[i], keys[first]);
            if (ascending ? order < 0 : order > 0) {
                ++split;
                std::swap(keys[split], keys[i]);
            }
        }
        std::swap(keys[first], keys[split]);
        // Recurse into the smaller part, loop over the larger one: the depth stays logarithmic.
        if (split - first < last - split) {
            sortKeyRange(keys, first, split - 1, ascending, compare);
            first = split + 1;
        } else {
            sortKeyRange(keys, split + 1, last, ascending, compare);
            last = split - 1;
        }
    }
}

} // namespace detail

// Sorts keys[first..last] (inclusive): ascending puts smaller keys first, otherwise larger
// keys first. compare(a, b) < 0 means a sorts before b in ascending order. A range that stands
// in order, or in strict reverse order (a list sorted the other way), costs one pass; keys that
// compare equal end where the partitions alone would leave them.
template <typename Key, typename Compare>
void sortKeys(Key* keys, int first, int last, bool ascending, Compare compare) {
    detail::sortKeyRange(keys, first, last, ascending, compare);
}

} // namespace engine
