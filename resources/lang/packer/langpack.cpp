// langpack: builds the source of one language module from string tables (*.txt) and dialog
// templates (*.ui). Run by the build; the generated C++ file defines the module's
// VQLanguageModule object (langload/module-format.h).
//
//   langpack OUTPUT.cpp (--language ID FILE... [--fallback FILE...])...
//
// ID is the language identifier (0x409). Fallback files fill the ids the language's own files
// lack (a language other than English falls back to English). Any error in a source stops the
// build with the file and line.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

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

// A string table: lines `<id> "<text>"`; `#` starts a comment line; escapes \" \\ \n \r \t.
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
        const size_t open = line.find_first_not_of(" \t", idEnd);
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
        out.push_back({kTypeString, id, language, text, {}});
    }
    return out;
}

// A dialog template: a Qt Designer file named <id>.ui or <id>-<words>.ui whose widgets with an
// integer property ctrlId are the controls the engines name.
Resource readDialog(const std::string& path, int language) {
    const std::string base =
        QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    const int id = parseId(base.substr(0, base.find('-')), path);
    const std::string xml = readFile(path);

    Resource dialog{kTypeDialog, id, language, xml, {}};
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
    const std::string text = generate(resources);
    QFile file(QString::fromStdString(output));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        fail(output, "cannot be written");
    }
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
