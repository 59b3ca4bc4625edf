// What the list engines' fuzz entry points check of a parse, whatever the engine: the items a
// parse stored, the records a device's list or a file gave the store, and the import of a file.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/framework.h"
#include "platform/ui/services.h"
#include "testsupport/fuzz-driver.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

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

// The suite folder of a list engine's entry point: the built suite's files and the model's
// limits, without the conversion library, so that a file is read as it is (the conversion has
// its own fuzz entry point).
inline std::unique_ptr<testsupport::TempSuite> listEngineSuite() {
    return std::make_unique<testsupport::TempSuite>(
        testsupport::TempSuite::Options{.without = {"libtabrix.so"}});
}

// A list engine on a framework of its own for a fuzz entry point, with recorded message boxes, its
// strings for their texts and a file for its imports and exports; made once for the run.
template <typename Engine> struct FuzzHost {
    explicit FuzzHost(const std::string& commandLine) {
        SemaphoreControlBegin();
        platform::ui::install(&ui);
        fw.setCommandLine(commandLine);
        fw.languageModules().load();
    }
    testsupport::ScriptedUi ui;
    Engine engine;
    engine::Framework fw{engine};
    testsupport::FuzzFile file{"fuzz.csv"};
};

// A record as the texts of its fields, to compare what a store holds with what a text gives.
using FuzzRow = std::vector<std::string>;

// The same records, in whatever order.
inline bool sameRows(std::vector<FuzzRow> a, std::vector<FuzzRow> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// A line of a text as a record: its number, and the row the store should hold.
struct FuzzLine {
    std::string number;
    FuzzRow row;
};

// The records a parse gave a store from its lines: each stored row is the row of a line of its
// number; a text read whole stored the first line of every number and every line without one.
inline std::string checkLineRows(const std::vector<FuzzLine>& lines,
                                 const std::vector<FuzzRow>& stored, size_t numberField,
                                 bool whole) {
    std::multimap<std::string, const FuzzLine*> byNumber;
    std::set<std::string> numbers;
    std::vector<const FuzzLine*> expected;
    for (const FuzzLine& line : lines) {
        byNumber.emplace(line.number, &line);
        if (line.number.empty() || numbers.insert(line.number).second) {
            expected.push_back(&line);
        }
    }
    for (const FuzzRow& s : stored) {
        bool found = false;
        for (auto [at, end] = byNumber.equal_range(s[numberField]); at != end; ++at) {
            found = found || at->second->row == s;
        }
        if (!found) {
            return "a record stored with other fields than its line's (" + s[numberField] + ")";
        }
    }
    if (!whole) {
        return "";
    }
    std::vector<FuzzRow> rows;
    for (const FuzzLine* line : expected) {
        rows.push_back(line->row);
    }
    return sameRows(rows, stored) ? ""
                                  : "a text read whole that did not store the first line of every "
                                    "number";
}

// Writes text as the file at path and imports it through import() (true: the file was taken). A
// refused file leaves the import store empty and tells the user why; no import changes the
// working store (workingRows() its records). "" with *taken set, or what broke.
template <typename WorkingRows, typename Import>
std::string importChecked(engine::Framework& fw, testsupport::ScriptedUi& ui,
                          const std::string& path, const std::string& text, WorkingRows workingRows,
                          Import import, bool* taken) {
    const std::vector<FuzzRow> before = workingRows();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ui.clear();
    *taken = import();
    if (workingRows() != before) {
        return "file: an import changed the working store";
    }
    if (!*taken && fw.itemStores().store(engine::kStoreImport).count != 0) {
        return "file: a refused file left records in the import store";
    }
    if (!*taken && ui.messageBoxes().empty()) {
        return "file: a file refused without a word";
    }
    return "";
}

inline bool beginsNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The text of the last message box shown (empty when none was).
inline std::string lastMessage(const testsupport::ScriptedUi& ui) {
    const auto boxes = ui.messageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

} // namespace enginetest
