// The list sorts' keys and text comparisons.
#include "engine/sort-keys.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

namespace engine {

bool containsNoCase(std::string_view text, std::string_view part) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

namespace {

// Writes n bytes of text with the ASCII letters as capitals, eight bytes at a time.
void putCapitals(char* out, const char* text, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        word = capitalsOfWord(word);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i) {
        const char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
}

void putBigEndian(char* out, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        out[b] = static_cast<char>((value >> (24 - 8 * b)) & 0xFF);
    }
}

// Eight bytes of a key from at as a big-endian number, padded with zero bytes past its end: the
// same eight bytes of two keys compare as the numbers do.
uint64_t keyWord(std::string_view key, size_t at) {
    if (at + 8 <= key.size()) {
        uint64_t word;
        std::memcpy(&word, key.data() + at, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    }
    uint64_t word = 0;
    for (size_t b = at; b < at + 8; ++b) {
        word = (word << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    }
    return word;
}

} // namespace

// A row as the order sorts it: its key's first sixteen bytes, as two big-endian numbers padded
// with zero bytes, compare as the bytes do, so that most comparisons end there and only keys
// that agree on them compare the rest (found by the row's index). For the descending order the
// numbers are kept with every bit flipped, so that both orders compare them the same way.
struct KeyRow {
    uint64_t head[2];
    int index;
};

// The keys' bytes lie in text up to used; the bytes past it are room kept from earlier keys.
struct RowKeys::Room {
    std::vector<char> text;
    size_t used = 0;
    std::vector<size_t> ends;
    std::vector<KeyRow> rows;
    std::vector<int> order;
};

namespace {

// The room of the last keys that ended, for the next keys made (one is kept: keys made while
// others live get room of their own).
struct KeptRoom {
    std::atomic<RowKeys::Room*> room{nullptr};
    ~KeptRoom() { delete room.load(); }
};

KeptRoom& keptRoom() {
    static KeptRoom kept;
    return kept;
}

// Room for n more bytes at the end of the keys' text; where they begin. The text grows by
// doubling and is never zero-filled again once it has grown: every byte is written.
char* grow(RowKeys::Room& room, size_t n) {
    if (room.used + n > room.text.size()) {
        room.text.resize(std::max(2 * room.text.size(), room.used + n));
    }
    char* out = room.text.data() + room.used;
    room.used += n;
    return out;
}

} // namespace

RowKeys::RowKeys(size_t rows) {
    m_room = keptRoom().room.exchange(nullptr);
    if (!m_room) {
        m_room = new Room;
    }
    m_room->ends.reserve(rows);
    if (m_room->text.size() < rows * 128) {
        m_room->text.resize(rows * 128);
    }
}

RowKeys::~RowKeys() {
    m_room->used = 0;
    m_room->ends.clear();
    Room* none = nullptr;
    if (!keptRoom().room.compare_exchange_strong(none, m_room)) {
        delete m_room;
    }
}

// Each text ends with a NUL, which sorts before every character a text holds (texts hold no
// NUL), so that a text that ends first sorts first, as the sorts' comparisons have it.
void RowKeys::addText(std::string_view part) {
    part = part.substr(0, 64);
    const size_t n = part.size();
    char* out = grow(*m_room, 2 * n + 2);
    putCapitals(out, part.data(), n);
    out[n] = '\0';
    std::memcpy(out + n + 1, part.data(), n);
    out[2 * n + 1] = '\0';
}

void RowKeys::addLengthFirst(std::string_view part) {
    const size_t n = part.size();
    char* out = grow(*m_room, 4 + 2 * n);
    putBigEndian(out, static_cast<uint32_t>(n));
    putCapitals(out + 4, part.data(), n);
    std::memcpy(out + 4 + n, part.data(), n);
}

void RowKeys::addNumber(int32_t number) {
    putBigEndian(grow(*m_room, 4), static_cast<uint32_t>(number) ^ 0x8000'0000u);
}

void RowKeys::endRow() {
    m_room->ends.push_back(m_room->used);
}

std::string_view RowKeys::keyOf(int row) const {
    const size_t r = static_cast<size_t>(row);
    const size_t begin = r == 0 ? 0 : m_room->ends[r - 1];
    return std::string_view(m_room->text.data() + begin, m_room->ends[r] - begin);
}

const std::vector<int>& RowKeys::order(bool ascending) const {
    std::vector<KeyRow>& rows = m_room->rows;
    rows.resize(m_room->ends.size());
    const uint64_t flip = ascending ? 0 : ~uint64_t{0};
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view key = keyOf(static_cast<int>(i));
        rows[i] = KeyRow{{keyWord(key, 0) ^ flip, keyWord(key, 8) ^ flip}, static_cast<int>(i)};
    }
    // Equal keys by their rows' order: the order of any sort is that of a stable one.
    std::sort(rows.begin(), rows.end(), [this, ascending](const KeyRow& a, const KeyRow& b) {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0];
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1];
        }
        // The bytes both keys hold among the first sixteen are equal.
        const std::string_view first = keyOf(a.index);
        const std::string_view second = keyOf(b.index);
        const size_t same = std::min({size_t{16}, first.size(), second.size()});
        const int byKey = first.substr(same).compare(second.substr(same));
        if (byKey != 0) {
            return ascending ? byKey < 0 : byKey > 0;
        }
        return a.index < b.index;
    });
    std::vector<int>& order = m_room->order;
    order.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        order[i] = rows[i].index;
    }
    return order;
}

int compareKeyNoCase(std::string_view first, std::string_view second) {
    const size_t n = std::min<size_t>(64, std::max(first.size(), second.size()));
    auto at = [](std::string_view s, size_t i) {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
    };
    auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (size_t i = 0; i < n; ++i) {
        unsigned a = upper(at(first, i)), b = upper(at(second, i));
        if (a != b) {
            return b > a ? 1 : -1;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned a = at(first, i), b = at(second, i);
        if (a != b) {
            return b > a ? 1 : -1;
        }
    }
    return 0;
}

} // namespace engine
