// The suite's key sort: a recursive partition sort that takes the first key of each range as
// its pivot, over any key type with a comparison the caller gives, and the text comparison the
// list sorts use.
#pragma once

#include <string_view>
#include <utility>

namespace engine {

// Compares two key texts as the list sorts do: at most 64 characters, ASCII letters taken as
// capitals; texts equal so compare as they are. The result is the sign of second minus first:
// -1 when second sorts before first, 1 when after, 0 when equal.
int compareKeyNoCase(std::string_view first, std::string_view second);

// True when text holds part, ASCII letters compared without case (the finds of the lists).
bool containsNoCase(std::string_view text, std::string_view part);

// Sorts keys[first..last] (inclusive): ascending puts smaller keys first, otherwise larger
// keys first. compare(a, b) < 0 means a sorts before b in ascending order.
template <typename Key, typename Compare>
void sortKeys(Key* keys, int first, int last, bool ascending, Compare compare) {
    while (first < last) {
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
            sortKeys(keys, first, split - 1, ascending, compare);
            first = split + 1;
        } else {
            sortKeys(keys, split + 1, last, ascending, compare);
            last = split - 1;
        }
    }
}

} // namespace engine
