// The main list's sort of the working store's profiles, read straight from their records: the
// order of the framework's sort of the fields' texts (engine::ItemStores::sortListByColumn), made
// by a byte-wise radix sort of each text's first sixteen bytes, with only the profiles whose first
// sixteen bytes agree compared further.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sort-keys.h"
#include "profile.h"

namespace faldor {
namespace {

uint64_t bigEndian(uint64_t word) {
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

// A profile as the sort takes it: the first sixteen bytes of its text as capitals, padded with
// zero bytes, as two big-endian words that compare as those bytes do (a text holds no NUL, so a
// text that ends first sorts first), turned over for a descending sort; and the text itself.
struct SortRow {
    uint64_t head[2];
    std::string_view text;
    const PROFILE_ITEM* item;
};

unsigned capital(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 32u : c;
}

// Two texts as engine::compareKeyNoCase compares them (the sign of second minus first: 1 when
// second sorts after first), for texts of at most 64 characters whose first sixteen as capitals
// are the same.
int compareSameHeads(std::string_view first, std::string_view second) {
    const size_t n = std::max(first.size(), second.size());
    for (size_t i = 16; i < n; ++i) {
        const unsigned a = i < first.size() ? capital(static_cast<unsigned char>(first[i])) : 0u;
        const unsigned b = i < second.size() ? capital(static_cast<unsigned char>(second[i])) : 0u;
        if (a != b) {
            return b > a ? 1 : -1;
        }
    }
    // The same texts as capitals, so of the same length: as they are.
    const int order = first.compare(second);
    return order < 0 ? 1 : order > 0 ? -1 : 0;
}

// Whether row a sorts before row b, of the same head, by the whole key: the text (at most 63
// characters, letters taken as capitals, then as they are), the kind, the number, as
// engine::compareKeyNoCase and the kind's sign have them; equal keys by their place in the store.
bool sortsBefore(const SortRow& a, int ia, const SortRow& b, int ib, bool ascending) {
    int order = compareSameHeads(a.text, b.text); // > 0: b sorts after a
    if (order == 0 && a.item->header.kind != b.item->header.kind) {
        order = a.item->header.kind < b.item->header.kind ? 1 : -1;
    }
    if (order == 0) {
        order =
            engine::compareKeyNoCase(fieldView(a.item->header.id), fieldView(b.item->header.id));
    }
    if (order != 0) {
        return ascending ? order > 0 : order < 0;
    }
    return ia < ib;
}

} // namespace

std::vector<int> profileSortOrder(const engine::ItemStore& working, int field, bool ascending) {
    const size_t n = static_cast<size_t>(std::max(working.count, 0));
    std::vector<SortRow> rows(n);
    const uint64_t flip = ascending ? 0 : ~uint64_t{0};
    for (size_t i = 0; i < n; ++i) {
        const auto& item =
            *reinterpret_cast<const PROFILE_ITEM*>(working.item(static_cast<int>(i)));
        const std::string_view text = engine::profileFieldView(item, field, nullptr).substr(0, 63);
        char bytes[16] = {};
        // (A field no profile has is a view of no bytes at all.)
        std::copy_n(text.data(), std::min<size_t>(text.size(), 16), bytes);
        uint64_t words[2];
        std::memcpy(words, bytes, 16);
        rows[i] = SortRow{{bigEndian(engine::capitalsOfWord(words[0])) ^ flip,
                           bigEndian(engine::capitalsOfWord(words[1])) ^ flip},
                          text,
                          &item};
    }
    // A stable counting sort by each byte of the heads, the last byte first; a byte that every
    // head holds the same is passed over.
    uint64_t all[2] = {~uint64_t{0}, ~uint64_t{0}}, any[2] = {0, 0};
    for (const SortRow& row : rows) {
        for (int w = 0; w < 2; ++w) {
            all[w] &= row.head[w];
            any[w] |= row.head[w];
        }
    }
    std::vector<int> order(n), other(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = static_cast<int>(i);
    }
    for (int at = 15; at >= 0; --at) {
        const int w = at / 8;
        const int shift = 56 - 8 * (at % 8);
        if ((((all[w] ^ any[w]) >> shift) & 0xFF) == 0) {
            continue;
        }
        std::array<uint32_t, 256> count{};
        for (const SortRow& row : rows) {
            ++count[(row.head[w] >> shift) & 0xFF];
        }
        uint32_t next = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = next;
            next += here;
        }
        for (int row : order) {
            other[count[(rows[static_cast<size_t>(row)].head[w] >> shift) & 0xFF]++] = row;
        }
        order.swap(other);
    }
    // Rows of the same head, in store order, sorted by the rest of their keys.
    auto sameHead = [&](int a, int b) {
        const SortRow& x = rows[static_cast<size_t>(a)];
        const SortRow& y = rows[static_cast<size_t>(b)];
        return x.head[0] == y.head[0] && x.head[1] == y.head[1];
    };
    for (size_t first = 0; first < n;) {
        size_t end = first + 1;
        while (end < n && sameHead(order[first], order[end])) {
            ++end;
        }
        if (end - first > 1) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(first),
                      order.begin() + static_cast<std::ptrdiff_t>(end), [&](int a, int b) {
                          return sortsBefore(rows[static_cast<size_t>(a)], a,
                                             rows[static_cast<size_t>(b)], b, ascending);
                      });
        }
        first = end;
    }
    return order;
}

} // namespace faldor
