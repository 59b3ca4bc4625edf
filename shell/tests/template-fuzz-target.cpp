// The fuzz entry point: the template loader's promises, for the fixed-seed test and for
// libFuzzer.
#include "template-fuzz-target.h"

#include <QApplication>
#include <QDialog>
#include <QUiLoader>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "langpack-sources.h"
#include "template-loader.h"
#include "testsupport/fuzz-driver.h"

namespace template_fuzz {
namespace {

// The program's application, offscreen unless the environment names a platform.
void ensureApplication() {
    if (QApplication::instance()) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "template_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    // The builder's complaints about each refused template are no findings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

const QStringList& knownClasses() {
    static const QStringList classes = QUiLoader().availableWidgets();
    return classes;
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    return std::make_unique<testsupport::TempSuite>();
}

std::string check(const uint8_t* data, size_t size) {
    ensureApplication();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    // The programs build only the templates of the language modules, which langpack made: a
    // template it refuses never reaches them.
    std::optional<langpack::Resource> page;
    try {
        page = langpack::readDialog(xml, "150-fuzz-page.ui", 0x409);
    } catch (const std::runtime_error&) {
        return "";
    }
    std::vector<VQ_DIALOG_CONTROL> controls;
    for (const langpack::Control& c : page->controls) {
        controls.push_back({c.id, c.className.c_str(), c.objectName.c_str()});
    }
    const VQ_DIALOG_TEMPLATE dialog = {nullptr,
                                       150,
                                       0x409,
                                       xml.c_str(),
                                       static_cast<DWORD>(xml.size()),
                                       static_cast<DWORD>(controls.size()),
                                       controls.empty() ? nullptr : controls.data()};
    QWidget parent;
    const shell::LoadedTemplate built =
        shell::buildTemplate(dialog, &parent, [](QWidget* p) { return new QDialog(p); });
    // A template langpack takes may still be one the builder refuses (the language modules'
    // test builds every shipped template); one that is built holds its controls.
    std::string broken;
    if (built.root) {
        std::map<int, QWidget*> found;
        std::map<QWidget*, int> owner;
        for (const auto& [id, widget] : built.controls) {
            found[id] = widget.data();
            if (!owner.emplace(widget.data(), id).second) {
                broken = "one widget found for two controls";
            }
        }
        for (const langpack::Control& c : page->controls) {
            if (!knownClasses().contains(QString::fromStdString(c.className))) {
                continue;
            }
            // The top widget is the window the shell makes, whatever the template's class. A
            // control the builder leaves out of a template of a shape Designer never writes (two
            // widgets in one layout item) is missing; the language modules' test holds every
            // shipped template to all its controls.
            QWidget* widget = found.count(c.id) ? found[c.id] : nullptr;
            if (widget && widget != built.root && !widget->inherits(c.className.c_str())) {
                broken = "a control of the template built as a widget of another class (" +
                         std::to_string(c.id) + ")";
            }
        }
    }
    delete built.root;
    return broken;
}

} // namespace template_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(template_fuzz::check, template_fuzz::makeSuite)
