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
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "langpack-sources.h"

namespace {

using namespace langpack;

std::string readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(path, "cannot be read");
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::vector<Resource> readSource(const std::string& path, int language) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
        return readStrings(readFile(path), path, language);
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".ui") == 0) {
        return {readDialog(readFile(path), path, language)};
    }
    fail(path, "is neither a string table (.txt) nor a dialog template (.ui)");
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
