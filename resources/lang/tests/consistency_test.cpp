// Every string, dialog template and control that an engine refers to (ids/*.ids) exists in the
// language modules of every language shipped, each control with the kind the engine expects;
// and every template of the modules builds with QUiLoader into widgets that carry the control
// ids recorded.
#include "langload/langload.h"

#include "platform/os/loader.h"

#include <QApplication>
#include <QBuffer>
#include <QUiLoader>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The widget classes a control kind may be built from; the host shell relies on them.
const std::map<std::string, std::set<std::string>> kKinds = {
    {"static", {"QLabel"}},         {"text", {"QLabel"}},          {"edit", {"QLineEdit"}},
    {"ipaddress", {"QLineEdit"}},   {"combo", {"QComboBox"}},      {"button", {"QPushButton"}},
    {"check", {"QCheckBox"}},       {"radio", {"QRadioButton"}},   {"tab", {"QTabWidget"}},
    {"listbox", {"QListWidget"}},   {"listview", {"QTreeWidget"}}, {"slider", {"QSlider"}},
    {"progress", {"QProgressBar"}}, {"group", {"QGroupBox"}},
};

// One parsed table line. A "string" or "dialog" line leaves control at 0 and kind empty; only a
// "control" line fills all fields.
struct Reference {
    std::string where; // file:line
    std::string what;  // string, dialog or control
    int dialog = 0;    // dialog id (dialog, control) or string id
    int control = 0;
    std::string kind;
};

// Reads ids/*.ids; malformed lines are reported as failures.
std::vector<Reference> readTables() {
    std::vector<Reference> refs;
    for (const auto& entry : fs::directory_iterator(LANG_IDS_DIR)) {
        // Other files in the folder are passed over, so their lines are not reported as malformed.
        if (entry.path().extension() != ".ids") {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        // The count rises for comments and blank lines too, so where matches the line number an
        // editor shows.
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string where = entry.path().filename().string() + ":" + std::to_string(n);
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream words(line);
            Reference r;
            r.where = where;
            words >> r.what;
            bool ok = false;
            if (r.what == "string" || r.what == "dialog") {
                ok = static_cast<bool>(words >> r.dialog);
            } else if (r.what == "control") {
                // The extraction is tested first, so the kind is looked up only once all three
                // words were read; a kind outside kKinds makes the line malformed.
                ok = static_cast<bool>(words >> r.dialog >> r.control >> r.kind) &&
                     kKinds.count(r.kind) == 1;
            }
            std::string rest;
            // A leftover word makes the line malformed: "dialog 134 x" fails because x can still
            // be read. The id must lie in 1 to 65535, which also rejects 0 and negative numbers.
            ok = ok && !(words >> rest) && r.dialog > 0 && r.dialog <= 0xFFFF;
            // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that
            // returns a value, and this way each bad line is reported while the good ones are
            // still collected.
            EXPECT_TRUE(ok) << where << ": expected \"string <id>\", \"dialog <id>\" or "
                            << "\"control <dialog> <control> <kind>\" with a known kind: " << line;
            if (ok) {
                refs.push_back(r);
            }
        }
    }
    return refs;
}

// Splits the configured list at commas only; a space would stay in the name and end up in the
// module file name built from it.
std::vector<std::string> languages() {
    std::vector<std::string> out;
    std::istringstream list(LANG_LANGUAGES);
    for (std::string lang; std::getline(list, lang, ',');) {
        out.push_back(lang);
    }
    return out;
}

// The lookup takes the id in place of a name, as the numeric value of the pointer. The result
// points to no text and must not be dereferenced.
const char* templateName(int id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

TEST(LanguageModules, EveryReferencedIdExistsWithItsKind) {
    const std::vector<Reference> refs = readTables();
    // Without this, empty tables would let the loops below pass with nothing checked.
    ASSERT_FALSE(refs.empty());
    for (const std::string& lang : languages()) {
        platform::os::Module strings("BrisoltStrRes" + lang + ".dll");
        platform::os::Module dialogs("BrisoltDlgRes" + lang + ".dll");
        ASSERT_TRUE(strings) << lang << ": " << platform::os::moduleLoadError();
        ASSERT_TRUE(dialogs) << lang << ": " << platform::os::moduleLoadError();
        for (const Reference& r : refs) {
            if (r.what == "string") {
                char text[512];
                // Only a result above 0 passes. The string's id is in r.dialog, the field it
                // shares with dialog ids.
                EXPECT_GT(
                    VQLoadString(strings.handle(), static_cast<UINT>(r.dialog), text, sizeof text),
                    0)
                    << lang << " " << r.where << ": string " << r.dialog << " is missing";
                continue;
            }
            VQ_DIALOG_TEMPLATE dialog{};
            // Control lines need their dialog as well, so this lookup serves both kinds; if it
            // fails, there is no control list to search.
            if (!VQGetDialogTemplate(dialogs.handle(), templateName(r.dialog), &dialog)) {
                ADD_FAILURE() << lang << " " << r.where << ": dialog " << r.dialog << " is missing";
                continue;
            }
            if (r.what != "control") {
                continue;
            }
            const VQ_DIALOG_CONTROL* found = nullptr;
            // The scan runs to the end, so if an id occurs twice the last entry counts.
            for (DWORD i = 0; i < dialog.controlCount; ++i) {
                if (dialog.controls[i].ctrlId == r.control) {
                    found = &dialog.controls[i];
                }
            }
            if (found == nullptr) {
                ADD_FAILURE() << lang << " " << r.where << ": dialog " << r.dialog
                              << " has no control " << r.control;
                continue;
            }
            // at() cannot throw here, since readTables keeps only control lines with a known kind.
            // For "edit", a QLineEdit counts 1 and passes, a QComboBox counts 0 and fails.
            EXPECT_EQ(kKinds.at(r.kind).count(found->className), 1u)
                << lang << " " << r.where << ": control " << r.control << " of dialog " << r.dialog
                << " is a " << found->className << ", not a " << r.kind;
        }
    }
}

TEST(LanguageModules, TemplatesBuildWithTheirControls) {
    // Must come before the QApplication, which picks its platform plugin when constructed. A value
    // already set is kept; otherwise no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int argc = 1;
    // QApplication keeps referring to argc and argv, so they are locals declared before it and
    // outlive it.
    char name[] = "langload_consistency";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    for (const std::string& lang : languages()) {
        platform::os::Module dialogs("BrisoltDlgRes" + lang + ".dll");
        ASSERT_TRUE(dialogs) << platform::os::moduleLoadError();
        const auto* data = dialogs.symbol<const LANGLOAD_MODULE*>(LANGLOAD_MODULE_SYMBOL);
        ASSERT_NE(data, nullptr);
        // Walks the module's own resource list rather than the id tables, so templates that no
        // table mentions are built too.
        for (DWORD r = 0; r < data->resourceCount; ++r) {
            if (data->resources[r].type != LANGLOAD_TYPE_DIALOG) {
                continue;
            }
            const int id = data->resources[r].id;
            VQ_DIALOG_TEMPLATE dialog{};
            ASSERT_TRUE(VQGetDialogTemplate(dialogs.handle(), templateName(id), &dialog));
            QByteArray xml(dialog.uiXml, static_cast<qsizetype>(dialog.uiXmlSize));
            // The buffer reads from xml without owning it, so xml has to outlive it.
            QBuffer buffer(&xml);
            buffer.open(QIODevice::ReadOnly);
            QUiLoader loader;
            std::unique_ptr<QWidget> widget(loader.load(&buffer));
            ASSERT_TRUE(widget) << lang << " dialog " << id << ": "
                                << loader.errorString().toStdString();
            std::map<int, std::string> built;
            // findChildren searches all levels but leaves out the widget it is called on, so the
            // root is added by hand in case it carries a ctrlId itself.
            QList<QWidget*> widgets = widget->findChildren<QWidget*>();
            widgets.prepend(widget.get());
            for (QWidget* child : widgets) {
                // A widget without the property yields an invalid QVariant and is skipped, rather
                // than being entered under id 0.
                const QVariant ctrlId = child->property("ctrlId");
                if (ctrlId.isValid()) {
                    built[ctrlId.toInt()] = child->metaObject()->className();
                }
            }
            std::map<int, std::string> recorded;
            for (DWORD i = 0; i < dialog.controlCount; ++i) {
                recorded[dialog.controls[i].ctrlId] = dialog.controls[i].className;
            }
            // Comparing whole maps catches a control missing on either side as well as a differing
            // class: built {1000: QPushButton} against recorded {1000: QLabel} fails.
            EXPECT_EQ(built, recorded) << lang << " dialog " << id;
        }
    }
}

} // namespace
