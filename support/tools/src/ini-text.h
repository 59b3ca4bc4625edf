// The suite's INI dialect as pure functions of the file's text: lookup, key lists and the
// rewrite of one entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tools::ini {

// The longest line the dialect compares and reads (a longer line is cut for that, but copied
// whole when a write leaves it alone).
inline constexpr size_t kLineMax = 255;

// The value of the first key line named key (any case) in any occurrence of section; nothing
// when there is none. The value may be empty. It is cut where the line is cut (kLineMax) unless
// whole is set: the line is found the same way, and its value read to the line's end.
std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key, bool whole = false);

// findValue's answers for one text, every section and key found in one walk of the text: for a
// text that is read many times (the text must outlive the index).
class ValueIndex {
public:
    explicit ValueIndex(std::string_view text);

    // As findValue(text, section, key, whole).
    std::optional<std::string> find(std::string_view section, std::string_view key,
                                    bool whole = false) const;

private:
    struct Value {
        std::string_view cut;
        std::string_view whole;
    };
    std::unordered_map<std::string, Value> m_values; // by folded "section\0key"
};

// The key names of every key line of every occurrence of section, in file order.
std::vector<std::string> listKeys(std::string_view text, std::string_view section);

// The text with entry in place of every line of key in the first section whose header is
// exactly "[section]" (any case), or entry put first in that section when it has none. Lines the
// change does not touch keep their bytes and line ends. Nothing when there is no such section.
std::optional<std::string> replaceEntry(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view entry);

} // namespace tools::ini
