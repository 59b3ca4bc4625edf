// The readers of langpack's sources and the writers of what it generates, apart from its files:
// a string table's or a dialog template's text in, resources out; resources in, the module's
// source or the ids header out. Every error is thrown as std::runtime_error with the source (and
// line) that holds it: "<file>[:<line>]: <what>".
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace langpack {

inline constexpr int kTypeDialog = 5;
inline constexpr int kTypeString = 6;

struct Control {
    int id;
    std::string className;
    std::string objectName;
};

struct Resource {
    int type;
    int id;
    int language;
    std::string data;
    std::vector<Control> controls;
    std::string name;  // the string's or page's name in code (empty: none given)
    std::string where; // the file (and line) that defines it
};

using Key = std::tuple<int, int, int>; // type, id, language

// Throws the error of a source.
[[noreturn]] void fail(const std::string& where, const std::string& what);

// A string table's lines (content of the file at path): `<id> [<Name>] "<text>"`; `#` starts a
// comment line; escapes \" \\ \n \r \t. The name is what code calls the string (kString<Name> of
// the ids header).
std::vector<Resource> readStrings(const std::string& content, const std::string& path,
                                  int language);

// A dialog template (the XML of the file at path, named <id>.ui or <id>-<words>.ui): a Qt Designer
// file whose widgets with an integer property ctrlId are the controls the engines name. The words
// name the page in code ("134-pin-entry.ui": kPagePinEntry of the ids header).
Resource readDialog(const std::string& xml, const std::string& path, int language);

// Bytes as a C string literal, split into lines; everything but plain printable ASCII is an
// octal escape so no escape runs into the next character.
std::string literal(const std::string& bytes);

// The module's source: its VQLanguageModule object listing the resources in key order.
std::string generate(const std::map<Key, Resource>& resources);

// The ids header: one constant per string and page, sorted by id; every one must have a name,
// and no name may be given twice. Then one constant per control name: a name stands for one id
// in every template (a name given to two ids stops the build); an id may carry several names
// (the templates' own), one constant each.
std::string generateHeader(const std::vector<Resource>& resources);

} // namespace langpack
