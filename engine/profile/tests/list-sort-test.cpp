// The main list's sort of the profiles, which reads its keys from the records: the order of the
// framework's sort of the fields' texts, for texts that agree on their first sixteen capitals,
// texts of every length up to a full field, letters in either case and bytes beside and above
// them, equal texts told apart by kind and number, and equal keys.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "profile-fixture.h"

using namespace profiletest;

namespace {

class ListSort : public ProfileParts {
protected:
    // Puts profiles into the working store as they are (the same number may come twice).
    struct Profile {
        std::string text; // the sorted fields' text
        std::string id;
        int32_t kind = engine::kItemKindEntry;
    };
    void fill(const std::vector<Profile>& profiles) {
        engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
        ASSERT_LE(profiles.size(), static_cast<size_t>(working.capacity));
        working.count = static_cast<int>(profiles.size());
        for (size_t i = 0; i < profiles.size(); ++i) {
            engine::PROFILE_ITEM item{};
            const Profile& p = profiles[i];
            item.header.kind = p.kind;
            std::memcpy(item.header.id, p.id.data(), std::min(p.id.size(), sizeof item.header.id));
            // The same text in a field of 256 bytes and one of 16, and the number's own field.
            std::memcpy(item.name, p.text.data(), std::min(p.text.size(), sizeof item.name));
            std::memcpy(item.targetURL, p.text.data(),
                        std::min(p.text.size(), sizeof item.targetURL));
            std::memcpy(item.density, p.text.data(), std::min(p.text.size(), sizeof item.density));
            std::memcpy(working.item(static_cast<int>(i)), &item, sizeof item);
        }
        working.selected = working.count / 2;
    }

    // Sorts the store by a field with the engine's sort and with the framework's, from the same
    // store: the records, the selection and the direction must come out the same.
    void expectSameSort(int field, bool again, const std::string& what) {
        engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
        const engine::ItemStore before = working;
        fw.itemStores().sortListByColumn(field, again);
        const engine::ItemStore expected = working;
        working = before;
        hooks.sortItemsByField(fw, field, again);
        const size_t bytes = working.recordSize * static_cast<size_t>(working.count);
        EXPECT_EQ(std::memcmp(working.records.data(), expected.records.data(), bytes), 0)
            << what << ", field " << field << ": " << shown(working) << " in place of "
            << shown(expected);
        EXPECT_EQ(working.selected, expected.selected) << what << ", field " << field;
        EXPECT_EQ(working.sortFlag, expected.sortFlag) << what << ", field " << field;
    }

    // Both directions in turn and a sort again, by each kind of field and by one no profile has.
    void expectSameSorts(const std::string& what) {
        for (int field : {0, 2, 3, 9, 40}) {
            for (bool again : {false, false, true}) {
                expectSameSort(field, again, what);
            }
        }
    }

    static std::string shown(const engine::ItemStore& store) {
        std::string out;
        for (int i = 0; i < store.count; ++i) {
            const auto& item = *reinterpret_cast<const engine::PROFILE_ITEM*>(store.item(i));
            out += std::string(item.header.id, ::strnlen(item.header.id, 16)) + "/" +
                   std::string(item.density, ::strnlen(item.density, 16)) + " ";
        }
        return out;
    }
};

TEST_F(ListSort, OrdersAsTheFrameworksSortOfTheFieldsTexts) {
    const std::string sixteen = "abcdefghijklmnop";
    const std::string long63 = std::string(63, 'q');
    fill({
        {"beta", "#01"},
        {"Alpha", "#02"},
        {"alpha", "#03"},
        {"ALPHA", "#04"},
        {"alph", "#05"},
        {"alpha ", "#06"},
        {"", "#07"},
        {"_under", "#08"},
        {"[bracket", "#09"},
        {"`tick", "#10"},
        {"Zeta", "#11"},
        {"zeta", "#12"},
        {"\xC3\xA9t\xC3\xA9", "#13"},
        {"\x7F"
         "del",
         "#14"},
        {sixteen, "#15"},
        {sixteen + "Q", "#16"},
        {"ABCDEFGHIJKLMNOPq", "#17"},
        {sixteen + "r", "#18"},
        {"ABCDEFGHIJKLMNOp", "#19"},
        {long63 + "a", "#20"}, // the same as the next but past the 63rd character
        {long63 + "b", "#21"},
        {std::string(256, 'Q'), "#22"}, // a field without a NUL
        {"same", "#24"},                // equal texts: by kind, then by number
        {"same", "#23", engine::kItemKindGroup},
        {"same", "#a3"},
        {"same", "#A3"},
        {"same", "#23"},
        {"same", "#23"}, // equal keys: by place
        {"", "#07"},
    });
    expectSameSorts("the table");
}

TEST_F(ListSort, OrdersAsTheFrameworksSortOfManyTextsThatAgreeOnTheirStart) {
    // Texts of one start and a few characters, in both cases, so that many share their first
    // sixteen capitals and many their whole key.
    const char letters[] = {'a', 'A', 'b', 'B', '_', '~', '\xE9', '0'};
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<Profile> profiles;
        const int count = fw.itemStores().store(engine::kStoreWorking).capacity;
        for (int i = 0; i < count; ++i) {
            std::string text = seed == 1 ? "" : seed == 2 ? "ftp://192.0.2." : "abcdefghijklmno";
            for (unsigned n = random() % 6; n > 0; --n) {
                text += letters[random() % sizeof letters];
            }
            profiles.push_back(
                {text, "#" + std::to_string(random() % 40),
                 random() % 4 == 0 ? engine::kItemKindGroup : engine::kItemKindEntry});
        }
        fill(profiles);
        expectSameSorts("seed " + std::to_string(seed));
    }
}

} // namespace
