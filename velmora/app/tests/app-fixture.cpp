// The in-process fixture of the program's windows.
#include "app-fixture.h"

#include <QDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "item-widgets.h"
#include "menu-state.h"
#include "qt-text.h"
#include "testsupport/qt-application.h"

namespace velmora::app::test {

namespace {

// No test talks to the machine's spooler: CUPS is pointed at nothing unless a test starts one.
[[maybe_unused]] const int g_noSpooler = ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
// Initialised after g_noSpooler, as variables of one file are in order, so CUPS_SERVER is already
// set when this call runs.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("velmora_app_tests");

} // namespace

bool saveScreenshot(QWidget* widget, const std::string& name) {
    const QString folder = QStringLiteral(VELMORA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString suffix = qEnvironmentVariable("VELMORA_SCREENSHOT_SUFFIX");
    // Pending layout and show events are handled first, so the picture has the widget's current
    // state.
    QCoreApplication::processEvents();
    widget->repaint();
    const QPixmap pixmap = widget->grab();
    return !pixmap.isNull() && pixmap.save(folder + QStringLiteral("/velmora-") + Q(name) + suffix +
                                           QStringLiteral(".png"));
}

AppFixture::AppFixture() {
    platform::ui::install(&ui);
}

AppFixture::~AppFixture() {
    // Members are destroyed only after this body, so without the reset the application would
    // outlive the scripted services it runs on.
    app.reset();
    platform::ui::install(nullptr);
}

testsupport::Devsim& AppFixture::devsim() {
    // Later calls return the same device, so its state and port last through restarts of the
    // application within a test.
    if (!device) {
        device = std::make_unique<testsupport::Devsim>(velmora::test::emmertDevice());
    }
    return *device;
}

std::string AppFixture::directLine() {
    return "Emmert," + devsim().portName();
}

std::unique_ptr<VelmoraApp> AppFixture::makeApp(const model::BuildProfile& build) {
    return std::make_unique<VelmoraApp>(build, "Velmora", device::DeviceEnvironment::standard());
}

bool AppFixture::start(const std::string& commandLine, const model::BuildProfile& build) {
    // The new object is built before the assignment destroys an old one; tests that start twice
    // call app.reset() first.
    app = makeApp(build);
    return app->initInstance(commandLine);
}

int AppFixture::rowOf(const std::string& label) const {
    const model::MenuModel& menu = menuModel();
    // Walks the whole table, skipping items not in the tree; of equal labels the first wins.
    for (int i = 0; i < menu.table().getCount(); ++i) {
        if (menu.inTree(i) && menu.table().getLabelText(i) == label) {
            return i;
        }
    }
    return -1;
}

std::string AppFixture::labelText(const std::string& label) const {
    const StaticTextEx* window = view()->labelOf(rowOf(label));
    return window ? S(window->text()) : "<none>";
}

QWidget* AppFixture::select(const std::string& label) {
    QTreeWidgetItem* item = view()->itemOfRow(rowOf(label));
    if (!item) {
        ADD_FAILURE() << "no row " << label;
        return nullptr;
    }
    // Opens every ancestor, so that the row is not hidden in a closed group when it becomes
    // current.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    view()->setCurrentItem(item);
    QCoreApplication::processEvents();
    return view()->editorOf(rowOf(label));
}

std::vector<std::string> AppFixture::shownBoxes() const {
    std::vector<std::string> out;
    // An empty caption leaves the bar in front, as in "|text".
    for (const auto& box : ui.messageBoxes()) {
        out.push_back(box.caption + "|" + box.text);
    }
    return out;
}

std::string AppFixture::text(const std::string& key) {
    std::ifstream file(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuStrEmmert.ini");
    std::string line;
    while (std::getline(file, line)) {
        // The "=" keeps a key from matching a longer one: IDS_MSG_CHANGEADMIN does not find
        // IDS_MSG_CHANGEADMINSUCCESS.
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

} // namespace velmora::app::test
