// langpack: builds the source of one language module from string tables (*.txt) and dialog
// templates (*.ui), or the header of the ids' names. Run by the build; the generated C++ file
// defines the module's VQLanguageModule object (langload/module-format.h).
//
//   langpack OUTPUT.cpp (--language ID FILE... [--fallback FILE...])...
//   langpack --ids-header OUTPUT.h FILE...
//
// ID is the language identifier (0x409). Fallback files fill the ids the language's own files
// lack (a language other than English falls back to English). The header names every string
// (by the name its line gives), every page (by the words of its template's file name) and every
// control (by its widget's name) of the files, the complete language's: code that names an id no
// module holds does not compile. Any error in a source stops the build with the file and line.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kTypeDialog = 5;
constexpr int kTypeString = 6;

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

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

std::string readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path, "cannot be read");
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool validUtf8(const std::string& s) {
    const QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

int parseId(const std::string& text, const std::string& where) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        fail(where, "\"" + text + "\" is not an id from 1 to 65535");
    }
    const int id = std::stoi(text);
    if (id < 1 || id > 65535) {
        fail(where, "id " + text + " is not from 1 to 65535");
    }
    return id;
}

// A name in code: a letter, then letters and digits.
bool validName(const std::string& name) {
    return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A string table: lines `<id> [<Name>] "<text>"`; `#` starts a comment line; escapes \" \\ \n
// \r \t. The name is what code calls the string (kString<Name> of the ids header).
std::vector<Resource> readStrings(const std::string& path, int language) {
    const std::string content = readFile(path);
    std::vector<Resource> out;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const size_t idEnd = line.find_first_of(" \t", first);
        if (idEnd == std::string::npos) {
            fail(where, "expected <id> \"<text>\"");
        }
        const int id = parseId(line.substr(first, idEnd - first), where);
        size_t open = line.find_first_not_of(" \t", idEnd);
        std::string name;
        if (open != std::string::npos && line[open] != '"') {
            const size_t nameEnd = line.find_first_of(" \t\"", open);
            name = line.substr(open, nameEnd == std::string::npos ? nameEnd : nameEnd - open);
            if (!validName(name)) {
                fail(where, "\"" + name + "\" is not a name (a letter, then letters and digits)");
            }
            open = line.find_first_not_of(" \t", nameEnd);
        }
        if (open == std::string::npos || line[open] != '"') {
            fail(where, "the text must be in double quotes");
        }
        std::string text;
        size_t i = open + 1;
        bool closed = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                closed = true;
                ++i;
                break;
            }
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            if (++i == line.size()) {
                break;
            }
            switch (line[i]) {
            case '"':
                text.push_back('"');
                break;
            case '\\':
                text.push_back('\\');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 't':
                text.push_back('\t');
                break;
            default:
                fail(where, std::string("unknown escape \\") + line[i]);
            }
        }
        if (!closed || line.find_first_not_of(" \t", i) != std::string::npos) {
            fail(where, "the text must end with a double quote and nothing after it");
        }
        if (!validUtf8(text)) {
            fail(where, "the text is not valid UTF-8");
        }
        out.push_back({kTypeString, id, language, text, {}, name, where});
    }
    return out;
}

// A dialog template: a Qt Designer file named <id>.ui or <id>-<words>.ui whose widgets with an
// integer property ctrlId are the controls the engines name. The words name the page in code
// ("134-pin-entry.ui": kPagePinEntry of the ids header).
Resource readDialog(const std::string& path, int language) {
    const std::string base =
        QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    const int id = parseId(base.substr(0, base.find('-')), path);
    const std::string xml = readFile(path);

    std::string name;
    const QStringList words = QString::fromStdString(base).split('-');
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        name += (word.left(1).toUpper() + word.mid(1)).toStdString();
    }
    if (!name.empty() && !validName(name)) {
        fail(path, "the words of the file name do not make a name (letters and digits, "
                   "parted by \"-\")");
    }
    Resource dialog{kTypeDialog, id, language, xml, {}, name, path};
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    struct Widget {
        std::string className;
        std::string name;
    };
    std::vector<std::string> elements;
    std::vector<Widget> widgets;
    std::set<int> ids;
    bool sawWidget = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const std::string where = path + ":" + std::to_string(reader.lineNumber());
        if (reader.isStartElement()) {
            const std::string name = reader.name().toString().toStdString();
            if (elements.empty() && name != "ui") {
                fail(where, "not a Qt Designer file (no <ui> root)");
            }
            if (name == "widget") {
                sawWidget = true;
                widgets.push_back({reader.attributes().value("class").toString().toStdString(),
                                   reader.attributes().value("name").toString().toStdString()});
            }
            if (name == "property" && !elements.empty() && elements.back() == "widget" &&
                reader.attributes().value("name") == QLatin1String("ctrlId")) {
                reader.readNextStartElement();
                if (reader.name() != QLatin1String("number")) {
                    fail(where, "ctrlId must be an integer property (<number>)");
                }
                const int ctrlId = parseId(reader.readElementText().trimmed().toStdString(), where);
                if (!ids.insert(ctrlId).second) {
                    fail(where, "ctrlId " + std::to_string(ctrlId) + " is used twice");
                }
                if (widgets.back().className.empty()) {
                    fail(where,
                         "the widget with ctrlId " + std::to_string(ctrlId) + " has no class");
                }
                dialog.controls.push_back({ctrlId, widgets.back().className, widgets.back().name});
                continue; // readElementText consumed the <number>; </property> follows
            }
            elements.push_back(name);
        } else if (reader.isEndElement()) {
            const std::string name = reader.name().toString().toStdString();
            if (name == "property" && (elements.empty() || elements.back() != "property")) {
                continue; // the end of a ctrlId property, whose start was not pushed
            }
            if (name == "widget") {
                widgets.pop_back();
            }
            elements.pop_back();
        }
    }
    if (reader.hasError()) {
        fail(path + ":" + std::to_string(reader.lineNumber()), reader.errorString().toStdString());
    }
    if (!sawWidget) {
        fail(path, "the template holds no widget");
    }
    return dialog;
}

std::vector<Resource> readSource(const std::string& path, int language) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
        return readStrings(path, language);
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".ui") == 0) {
        return {readDialog(path, language)};
    }
    fail(path, "is neither a string table (.txt) nor a dialog template (.ui)");
}

// Bytes as a C string literal, split into lines; everything but plain printable ASCII is an
// octal escape so no escape runs into the next character.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    size_t column = 0;
    for (unsigned char c : bytes) {
        if (column > 90) {
            out += "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(static_cast<char>(c));
            ++column;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
            column += 4;
        }
        if (c == '\n') {
            out += "\"\n    \"";
            column = 0;
        }
    }
    return out + "\"";
}

std::string generate(const std::map<Key, Resource>& resources) {
    std::string out = "// Generated by langpack from the string tables and dialog templates of\n"
                      "// resources/lang. Do not edit.\n"
                      "#include \"langload/module-format.h\"\n"
                      "#include \"platform/os/export.h\"\n\n"
                      "namespace {\n";
    int n = 0;
    std::string table;
    for (const auto& [key, r] : resources) {
        const std::string tag = std::to_string(n++);
        out += "const char d" + tag + "[] = " + literal(r.data) + ";\n";
        std::string controls = "nullptr";
        if (!r.controls.empty()) {
            out += "const VQ_DIALOG_CONTROL c" + tag + "[] = {\n";
            for (const Control& c : r.controls) {
                out += "    {" + std::to_string(c.id) + ", " + literal(c.className) + ", " +
                       literal(c.objectName) + "},\n";
            }
            out += "};\n";
            controls = "c" + tag;
        }
        table += "    {" + std::to_string(r.type) + ", " + std::to_string(r.id) + ", " +
                 std::to_string(r.language) + ", 0, d" + tag + ", " +
                 std::to_string(r.data.size()) + ", " + std::to_string(r.controls.size()) + ", " +
                 controls + "},\n";
    }
    if (n > 0) {
        out += "const LANGLOAD_RESOURCE kResources[] = {\n" + table + "};\n";
    }
    out += "} // namespace\n\n"
           "extern \"C\" SUITE_EXPORT const LANGLOAD_MODULE VQLanguageModule = {\n"
           "    LANGLOAD_MODULE_MAGIC, LANGLOAD_MODULE_VERSION, " +
           std::to_string(n) + ", " + (n > 0 ? "kResources" : "nullptr") + "};\n";
    return out;
}

// The name in code of a control: kControl + its widget's name with the first letter in upper case
// and each "_" dropped, the letter after it in upper case ("okButton": kControlOkButton,
// "push_button_2": kControlPushButton2). A widget without a name is named by its class without the
// leading Q and its id (a QPushButton 1003: kControlPushButton1003).
std::string controlConstant(const Control& c, const std::string& where) {
    std::string name;
    if (c.objectName.empty()) {
        const std::string cls =
            c.className.size() > 1 && c.className[0] == 'Q' ? c.className.substr(1) : c.className;
        name = cls + std::to_string(c.id);
    } else {
        const bool valid =
            std::isalpha(static_cast<unsigned char>(c.objectName[0])) &&
            std::all_of(c.objectName.begin(), c.objectName.end(), [](char ch) {
                return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
            });
        if (!valid) {
            fail(where, "the widget of ctrlId " + std::to_string(c.id) + " is named \"" +
                            c.objectName +
                            "\", which makes no name (a letter, then letters, digits and \"_\")");
        }
        bool upper = true;
        for (char ch : c.objectName) {
            if (ch == '_') {
                upper = true;
                continue;
            }
            name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch)))
                                 : ch);
            upper = false;
        }
    }
    if (!validName(name)) {
        fail(where, "the widget class \"" + c.className + "\" of ctrlId " + std::to_string(c.id) +
                        " makes no name: give the widget one");
    }
    return "kControl" + name;
}

// The ids header: one constant per string and page, sorted by id; every one must have a name,
// and no name may be given twice. Then one constant per control name: a name stands for one id
// in every template (a name given to two ids stops the build); an id may carry several names
// (the templates' own), one constant each.
std::string generateHeader(const std::vector<Resource>& resources) {
    std::map<int, const Resource*> strings;
    std::map<int, const Resource*> pages;
    std::map<std::string, std::string> names; // constant, where
    for (const Resource& r : resources) {
        const bool string = r.type == kTypeString;
        if (r.name.empty()) {
            fail(r.where, string ? "the string has no name (<id> <Name> \"<text>\")"
                                 : "the template's file name has no words (<id>-<words>.ui)");
        }
        auto& byId = string ? strings : pages;
        if (!byId.emplace(r.id, &r).second) {
            fail(r.where,
                 "id " + std::to_string(r.id) + " is defined in " + byId[r.id]->where + " already");
        }
        const std::string constant = (string ? "kString" : "kPage") + r.name;
        if (!names.emplace(constant, r.where).second) {
            fail(r.where, constant + " is named in " + names[constant] + " already");
        }
    }
    struct Named {
        int id;
        std::string where;   // the template that named it first
        std::set<int> pages; // the templates that hold it
    };
    std::map<std::string, Named> controls;
    for (const auto& [pageId, r] : pages) {
        for (const Control& c : r->controls) {
            const std::string constant = controlConstant(c, r->where);
            auto [it, added] = controls.emplace(constant, Named{c.id, r->where, {}});
            if (!added && it->second.id != c.id) {
                fail(r->where, constant + " is control " + std::to_string(c.id) + " here but " +
                                   std::to_string(it->second.id) + " in " + it->second.where +
                                   ": a name stands for one id in every template (rename one "
                                   "of the widgets)");
            }
            it->second.pages.insert(pageId);
        }
    }
    std::string out = "// Generated by langpack from the string tables and dialog templates of\n"
                      "// resources/lang. Do not edit: a string's name is on its line of the "
                      "string table,\n// a page's in its template's file name, a control's in "
                      "its widget's name.\n"
                      "#pragma once\n\nnamespace lang {\n\n// Strings of the string module.\n";
    for (const auto& [id, r] : strings) {
        out += "inline constexpr int kString" + r->name + " = " + std::to_string(id) + ";\n";
    }
    out += "\n// Pages and dialogs: the templates of the dialog module.\n";
    for (const auto& [id, r] : pages) {
        out += "inline constexpr int kPage" + r->name + " = " + std::to_string(id) + ";\n";
    }
    // By id, then by name; each with the pages that hold it.
    std::vector<std::pair<const std::string*, const Named*>> byId;
    for (const auto& [constant, named] : controls) {
        byId.emplace_back(&constant, &named);
    }
    std::stable_sort(byId.begin(), byId.end(),
                     [](const auto& a, const auto& b) { return a.second->id < b.second->id; });
    out += "\n// Controls of the templates, by their widgets' names (a name is one id in every "
           "template;\n// the pages that hold it follow).\n";
    for (const auto& [constant, named] : byId) {
        out += "inline constexpr int " + *constant + " = " + std::to_string(named->id) + "; //";
        for (int page : named->pages) {
            out += " " + std::to_string(page);
        }
        out += "\n";
    }
    return out + "\n} // namespace lang\n";
}

void writeFile(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        fail(path, "cannot be written");
    }
}

// Writes the header only when it changes, so that what includes it is not rebuilt for nothing.
int writeHeader(int argc, char** argv) {
    if (argc < 3) {
        fail("--ids-header", "needs the output file and the sources");
    }
    std::vector<Resource> resources;
    for (int i = 3; i < argc; ++i) {
        for (Resource& r : readSource(argv[i], 0)) {
            resources.push_back(std::move(r));
        }
    }
    const std::string text = generateHeader(resources);
    QFile old(QString::fromUtf8(argv[2]));
    if (old.open(QIODevice::ReadOnly) && old.readAll() == QByteArray::fromStdString(text)) {
        return 0;
    }
    old.close();
    writeFile(argv[2], text);
    return 0;
}

int parseLanguage(const std::string& text) {
    char* end = nullptr;
    const long id = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || id < 1 || id > 0xFFFF) {
        fail("--language", "\"" + text + "\" is not a language identifier");
    }
    return static_cast<int>(id);
}

int run(int argc, char** argv) {
    if (argc < 2) {
        fail("langpack",
             "usage: langpack OUTPUT.cpp (--language ID FILE... [--fallback FILE...])...");
    }
    if (std::string(argv[1]) == "--ids-header") {
        return writeHeader(argc, argv);
    }
    const std::string output = argv[1];
    std::map<Key, Resource> resources;
    std::map<Key, std::string> origin;
    int language = -1;
    bool fallback = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--language") {
            if (++i == argc) {
                fail("--language", "needs a language identifier");
            }
            language = parseLanguage(argv[i]);
            fallback = false;
            continue;
        }
        if (arg == "--fallback") {
            fallback = true;
            continue;
        }
        if (language < 0) {
            fail(arg, "comes before any --language");
        }
        for (Resource& r : readSource(arg, language)) {
            const Key key{r.type, r.id, r.language};
            if (resources.count(key)) {
                if (fallback) {
                    continue; // the language's own text wins over the fallback
                }
                fail(arg,
                     "id " + std::to_string(r.id) + " is defined in " + origin[key] + " already");
            }
            origin[key] = arg;
            resources.emplace(key, std::move(r));
        }
    }
    writeFile(output, generate(resources));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "langpack: %s\n", e.what());
        return 1;
    }
}
