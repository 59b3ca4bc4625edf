// The readers of langpack's sources (string tables and dialog templates) and the writers of what
// it generates from them (the module's source, the ids header).
#include "langpack-sources.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace langpack {
namespace {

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

// The layout classes Qt's UI loader builds.
bool buildableLayout(QStringView className) {
    for (const char* known :
         {"QGridLayout", "QHBoxLayout", "QVBoxLayout", "QFormLayout", "QStackedLayout"}) {
        if (className == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

// A name in code: a letter, then letters and digits.
bool validName(const std::string& name) {
    return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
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

} // namespace

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

std::vector<Resource> readStrings(const std::string& content, const std::string& path,
                                  int language) {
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

Resource readDialog(const std::string& xml, const std::string& path, int language) {
    const std::string base =
        QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    const int id = parseId(base.substr(0, base.find('-')), path);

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
    std::map<std::string, int> widgetNames; // how many widgets have each name
    std::vector<std::string> controlLines;  // where each control's ctrlId stands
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
                ++widgetNames[widgets.back().name];
            }
            // A layout of another class the programs' template builder cannot make: it then
            // works on the missing layout and ends the program.
            if (name == "layout" && !buildableLayout(reader.attributes().value("class"))) {
                fail(where, "layout class \"" +
                                reader.attributes().value("class").toString().toStdString() +
                                "\" is none of QGridLayout, QHBoxLayout, QVBoxLayout, "
                                "QFormLayout, QStackedLayout");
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
                controlLines.push_back(where);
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
    // The programs find a control's widget by its name: a name another widget has as well would
    // give the control that widget, and a widget with two ctrlIds would be both controls.
    std::set<std::string> controlNames;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const Control& c = dialog.controls[i];
        if (c.objectName.empty() || widgetNames[c.objectName] > 1) {
            fail(controlLines[i],
                 "the widget with ctrlId " + std::to_string(c.id) + " has no name of its own");
        }
        if (!controlNames.insert(c.objectName).second) {
            fail(controlLines[i],
                 "the widget with ctrlId " + std::to_string(c.id) + " has another ctrlId already");
        }
    }
    return dialog;
}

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

} // namespace langpack
