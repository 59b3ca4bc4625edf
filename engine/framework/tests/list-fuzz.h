// What the list engines' fuzz entry points check of a parse, whatever the engine: the items a
// parse stored, and the refusal of a file.
#pragma once

#include <set>
#include <string>

#include "engine/framework.h"

namespace enginetest {

// Every item of the store passes valid and carries its number once (an empty number may come
// more than once); the count stays within the store.
template <typename Number, typename Valid>
std::string checkStoredItems(engine::Framework& fw, int store, Number number, Valid valid) {
    const engine::ItemStore& s = fw.itemStores().store(store);
    if (s.count < 0 || s.count > engine::kStoreCapacity) {
        return "a store count past its capacity";
    }
    std::set<std::string> numbers;
    for (int i = 0; i < s.count; ++i) {
        const std::string n = number(i);
        if (!valid(i)) {
            return "an item the validation refuses was stored";
        }
        if (!n.empty() && !numbers.insert(n).second) {
            return "a number stored twice";
        }
    }
    return "";
}

// Reads the text as a CSV file and hands its records to parse(records, fault): a file refused
// must name the line that stops it and why.
template <typename Parse> std::string checkFileRefusal(const std::string& text, Parse parse) {
    const csvreader::Table table = csvreader::read(text);
    engine::CsvFiles::ListFault fault;
    if (!parse(table.records, &fault) && (fault.reasonId == 0 || fault.line < 1)) {
        return "a refused file without its line and reason";
    }
    return "";
}

} // namespace enginetest
