// Row keys made one after another, and while others live, each sort as fresh keys do: the room
// kept from keys that ended holds nothing of their texts, ends or order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sort-keys.h"

namespace {

// A list's rows as the sorts key them: a text, a number, a length-first text.
struct Row {
    std::string text;
    int number;
    std::string tail;
};

void addRows(engine::RowKeys& keys, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        keys.addText(row.text);
        keys.addNumber(row.number);
        keys.addLengthFirst(row.tail);
        keys.endRow();
    }
}

// The order by the parts compared in turn, as plain values.
std::vector<int> plainOrder(const std::vector<Row>& rows, bool ascending) {
    auto capitals = [](std::string text) {
        for (char& c : text) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        return text;
    };
    auto compare = [&](const Row& a, const Row& b) {
        if (int byText = engine::compareKeyNoCase(b.text, a.text)) {
            return byText;
        }
        if (a.number != b.number) {
            return a.number < b.number ? -1 : 1;
        }
        if (a.tail.size() != b.tail.size()) {
            return a.tail.size() < b.tail.size() ? -1 : 1;
        }
        const std::string ka = capitals(a.tail) + a.tail, kb = capitals(b.tail) + b.tail;
        return ka.compare(kb) < 0 ? -1 : ka == kb ? 0 : 1;
    };
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compare(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)]);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

} // namespace

TEST(RowKeys, KeysMadeAfterOrBesideOthersSortAsFreshOnes) {
    // Many long rows first, then fewer and shorter ones (the kept room is larger than they need
    // and holds the first rows' bytes past their end), then none and one, then many again.
    std::vector<Row> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(
            {"Name " + std::string(static_cast<size_t>(i % 70), 'x') + std::to_string(i % 17),
             (i * 7919) % 23 - 11, std::string(static_cast<size_t>(i % 5), 'a' + i % 3)});
    }
    const std::vector<std::vector<Row>> lists = {
        many,
        {{"b", 1, ""}, {"B", 1, ""}, {"a", 2, "z"}, {"a", -2, "Z"}, {"", 0, "zz"}},
        {},
        {{"only", 0, "one"}},
        {{"Name xxxx1", 3, "a"}, {"name xxxx1", 3, "A"}, {"Name xxxx", 3, "a"}},
        many,
    };
    for (size_t l = 0; l < lists.size(); ++l) {
        SCOPED_TRACE("list " + std::to_string(l));
        for (bool ascending : {true, false}) {
            engine::RowKeys keys(lists[l].size());
            addRows(keys, lists[l]);
            EXPECT_EQ(keys.order(ascending), plainOrder(lists[l], ascending));
        }
    }

    // Keys made while others live get room of their own; each order stays its keys'.
    engine::RowKeys first(many.size());
    addRows(first, many);
    const std::vector<Row>& small = lists[1];
    engine::RowKeys second(small.size());
    addRows(second, small);
    EXPECT_EQ(second.order(false), plainOrder(small, false));
    EXPECT_EQ(first.order(true), plainOrder(many, true));
    EXPECT_EQ(second.order(true), plainOrder(small, true));
}
