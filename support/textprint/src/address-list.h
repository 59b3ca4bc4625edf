// The address list as the engines hand it over: entry and group lines of a CR LF text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textprint {

struct Entry {
    int number = 0; // the digits after "#"
    std::u16string name;
    std::u16string address; // e-mail address or fax number
};

struct Group {
    std::u16string number; // "G01"
    std::u16string name;
    std::vector<int> members; // entry numbers, in the order of the text
};

struct AddressList {
    std::vector<Entry> entries;
    std::vector<Group> groups;
};

// Reads the lines up to the first empty one. An entry line begins with "#": number, name,
// address, where the address is the last field and the name everything between, commas
// included. A group line begins with "G" or "g": number, name, an unused field and the members
// ("#nn" separated by ";"), the name being everything between the first comma and the last two.
// Lines of another kind, and entry lines without a number, are skipped.
AddressList parseAddressList(std::string_view text);

} // namespace textprint
