// The main window and its commands.
#include "main-frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include <filesystem>

#include "application.h"
#include "dialogs.h"
#include "menu-view.h"
#include "messages.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "platform/ui/services.h"
#include "qt-text.h"
#include "velmora/device/password.h"
#include "velmora/model/text.h"

namespace velmora::app {

namespace ui = platform::ui;

// Builds everything that needs no text from a file: the view, the toolbar and the actions, which
// stay without captions until buildMenu. Each slot of m_actions is filled here, because buildMenu
// and the commands use the pointers without a null check. The view and the toolbar are Qt children
// of the frame and are deleted with it.
MainFrame::MainFrame(VelmoraApp& app)
    : QMainWindow(nullptr), m_app(app), m_view(new MenuView(app.context(), app.printer(), this)),
      m_toolBar(new QToolBar(this)),
      m_password(std::make_unique<PasswordDialog>(app.context(), this)), m_menuIni(app.context()),
      m_strings(app.context()) {
    setCentralWidget(m_view);
    // The caption is the program's title alone; the model file may take the minimise box away.
    const model::ModelFile init(app.context());
    // Any non-empty option text counts as set. CustomizeWindowHint switches off Qt's default title
    // bar buttons, so each one that stays has to be listed here.
    if (!init.getOption("NOTMINI").empty()) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }

    QStyle* look = style();
    // The action goes into the slot numbered by its Command value. m_actions has eight slots for
    // the eight commands, so a new command needs a larger array as well.
    auto make = [this](Command command, const QIcon& icon, QKeySequence keys,
                       void (MainFrame::*handler)()) {
        auto* action = new QAction(icon, QString(), this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        m_actions[static_cast<int>(command)] = action;
        return action;
    };
    make(Command::Load, look->standardIcon(QStyle::SP_BrowserReload), QKeySequence::Refresh,
         &MainFrame::onSettingLoad);
    make(Command::Save, look->standardIcon(QStyle::SP_DialogSaveButton), QKeySequence::Save,
         &MainFrame::onSettingSave);
    make(Command::Reset, look->standardIcon(QStyle::SP_ArrowBack), QKeySequence::Undo,
         &MainFrame::onSettingReset);
    make(Command::ItemHelp, look->standardIcon(QStyle::SP_MessageBoxQuestion),
         QKeySequence::HelpContents, &MainFrame::onItemHelp);
    // A checkable action flips its own mark before it emits triggered; onDisplayAdmin relies on
    // that order.
    make(Command::Admin, QIcon(), QKeySequence(), &MainFrame::onDisplayAdmin)->setCheckable(true);
    auto* about = new QAction(this);
    // Built without make, which only takes member functions of the frame as handlers.
    connect(about, &QAction::triggered, this, [this] { m_app.onAppAbout(); });
    m_actions[static_cast<int>(Command::About)] = about;
    // File > Exit closes the window as its close box does (asking about unwritten changes).
    auto* exit = new QAction(this);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // close() sends a close event, so closeEvent decides whether the window really goes.
    connect(exit, &QAction::triggered, this, [this] { close(); });
    m_actions[static_cast<int>(Command::Exit)] = exit;
    // This action belongs to the toolbar. Qt shows or hides the bar and keeps the check mark in
    // step, so no handler is connected here.
    m_actions[static_cast<int>(Command::Toolbar)] = m_toolBar->toggleViewAction();

    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->addAction(commandAction(Command::Load));
    m_toolBar->addAction(commandAction(Command::Save));
    m_toolBar->addAction(commandAction(Command::Reset));
    m_toolBar->addSeparator();
    m_toolBar->addAction(commandAction(Command::ItemHelp));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // This only sets the state at start: the Toolbar command can bring the bar back.
    if (!init.getOption("NOTTOOLBAR").empty()) {
        m_toolBar->hide();
    }
}

// Defined here because the header only forward-declares PasswordDialog, and unique_ptr needs the
// complete type to delete it.
MainFrame::~MainFrame() = default;

QAction* MainFrame::commandAction(Command command) const {
    return m_actions[static_cast<int>(command)];
}

// Opens the definition file even in registry mode, because initFrame and buildMenu read the
// administrator entries from the same m_menuIni. It therefore has to run before initFrame.
void MainFrame::placeFrame() {
    m_menuIni.openDefinitionFile();
    model::WindowRect stored;
    if (m_app.registry().isRegistryMode()) {
        stored = m_app.registry().readWindowPos();
    } else {
        // B comes before R in this list, while saveWindowPos hands over right before bottom. Keep
        // the two orders apart when changing either side.
        stored = {m_menuIni.getWindowPosX(), m_menuIni.getWindowPosY(), m_menuIni.getWindowPosB(),
                  m_menuIni.getWindowPosR()};
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Only the primary screen counts as the desktop. Without a screen, 1024 by 768 is assumed.
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int left = 0, top = 0, right = 300, bottom = 350;
    // With no stored x, the default 300 by 350 window is centred. If x is there but another value
    // is missing, the same default size is used at the top left corner, 0,0, without centring.
    bool centre = stored.x.empty();
    if (!stored.x.empty() && !stored.y.empty() && !stored.b.empty() && !stored.r.empty()) {
        left = model::parseInt32(stored.x);
        top = model::parseInt32(stored.y);
        bottom = model::parseInt32(stored.b);
        right = model::parseInt32(stored.r);
        // A rectangle that leaves the desktop keeps its size and is centred.
        if (left < desktop.left() || top < desktop.top() ||
            bottom > desktop.top() + desktop.height() || right > desktop.left() + desktop.width()) {
            centre = true;
        }
    }
    // The size is never less than one pixel each way, even when the stored right or bottom edge
    // lies before the left or top one.
    setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    if (centre) {
        // Uses the size just set. On a 1024 by 768 desktop, a stored left 900, top 100, right 1200
        // and bottom 400 passes the right edge, so the 300 by 300 window moves to 361,233: the
        // centre 511,383 less 150 each way.
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
}

// The string file has to be open before buildMenu asks for texts. The password entry is kept only
// so that onDisplayAdmin can tell whether one is set.
void MainFrame::initFrame() {
    m_strings.openStringFile();
    m_adminPassword = m_menuIni.getAdminPassword();
    buildMenu();
}

// Can run again: the menu bar is emptied first, and the actions, which the menus do not own, are
// given their texts and added anew.
void MainFrame::buildMenu() {
    auto text = [this](const char* key) { return Q(m_strings.getString(key)); };
    // A text the string file lacks (an older file) is the program's own English one.
    auto textOr = [&](const char* key, const char* own) {
        // An empty text counts as missing. Only the File menu and its Exit entry have such a
        // fallback; the other entries take the string file's text as it is.
        const QString found = text(key);
        return found.isEmpty() ? QString::fromUtf8(own) : found;
    };
    auto set = [&](Command command, const char* key) {
        QAction* action = commandAction(command);
        action->setText(text(key));
        // The toolbar buttons show icons alone, so the tooltip is where the user reads the
        // command's name there.
        action->setToolTip(withoutMnemonics(action->text()));
        return action;
    };
    menuBar()->clear();
    QMenu* file = menuBar()->addMenu(textOr("IDS_MENU_FILE", "&File"));
    QAction* exit = commandAction(Command::Exit);
    exit->setText(textOr("IDS_MENU_EXIT", "E&xit"));
    file->addAction(exit);
    QMenu* setting = menuBar()->addMenu(text("IDS_MENU_SETTING"));
    setting->addAction(set(Command::Load, "IDS_MENU_LOAD"));
    setting->addAction(set(Command::Save, "IDS_MENU_SAVE"));
    setting->addAction(set(Command::Reset, "IDS_MENU_RESET"));
    QMenu* display = menuBar()->addMenu(text("IDS_MENU_DISPLAY"));
    display->addAction(set(Command::Toolbar, "IDS_MENU_TOOLBAR"));
    // Without administrator items the command gets no menu entry. Its action still exists, but
    // with no shortcut and no toolbar button the user cannot reach it.
    if (m_menuIni.getAdminNum() != 0) {
        display->addSeparator();
        display->addAction(set(Command::Admin, "IDS_MENU_ADMIN"));
    }
    QMenu* help = menuBar()->addMenu(text("IDS_MENU_HELP"));
    help->addAction(set(Command::ItemHelp, "IDS_MENU_ITEMHELP"));
    help->addSeparator();
    help->addAction(set(Command::About, "IDS_MENU_VERSION"));
}

// Returns the id of the button pressed. Callers that need consent compare it with the one
// accepting id, so every other answer counts as a refusal.
int MainFrame::ask(const std::string& key, uint32_t style) const {
    return ui::services().messageBox(nullptr, m_strings.getString(key),
                                     m_app.context().info().getPrinterModel(), style);
}

void MainFrame::showFailure(const model::ProgramError& error) {
    // The progress dialog goes first so that it does not stay up behind the error box. Commands
    // that never showed one come through here too.
    m_app.hideProgressDlg();
    showError(error, m_app.context());
}

model::WriteResult MainFrame::write() {
    model::MenuModel& menu = m_view->menuModel();
    // A ProgramError is not caught here but passes to the caller. Each caller therefore handles
    // three ways of not writing: Failed, already reported below, Cancelled, which needs no
    // message, and the exception.
    const model::WriteResult result = m_view->Run([&] { return menu.writeChangedSettings(); });
    if (result == model::WriteResult::Failed) {
        ask("IDS_MSG_SAVEFAILED", ui::kMbOk);
    }
    return result;
}

void MainFrame::onSettingLoad() {
    model::MenuModel& menu = m_view->menuModel();
    m_app.showProgressDlg(1);
    try {
        m_view->Run([&] {
            // Changed administrator values make the model rebuild its tree before the reload.
            // Nothing is asked first, even when changes are waiting to be written.
            if (menu.isAdminValueChanged()) {
                menu.rebuildTree();
            }
            menu.reloadFromPrinter();
        });
        // Runs only after a successful reload and brings rows and editors in line with the model.
        m_view->refreshControls();
    } catch (const model::ProgramError& error) {
        showFailure(error);
        return;
    }
    m_app.hideProgressDlg();
}

void MainFrame::onSettingSave() {
    model::MenuModel& menu = m_view->menuModel();
    if (!menu.isAnyValueChanged()) {
        return;
    }
    // Taken before writing, because it also picks the success message afterwards, when the written
    // values need no longer count as changed.
    const bool admin = menu.isAdminValueChanged() != 0;
    if (admin &&
        ask("IDS_MSG_CHANGEADMIN", ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
        return;
    }
    try {
        const model::WriteResult written = write();
        // Silent on purpose: write has already reported a failure, and cancelling was the user's
        // own choice.
        if (written == model::WriteResult::Failed || written == model::WriteResult::Cancelled) {
            return;
        }
    } catch (const model::ProgramError& error) {
        showFailure(error);
        return;
    }
    ask(admin ? "IDS_MSG_CHANGEADMINSUCCESS" : "IDS_MSG_SAVESUCCESS",
        ui::kMbOk | ui::kMbIconInformation);
}

void MainFrame::onSettingReset() {
    try {
        m_view->Run([this] { m_view->menuModel().resetChanges(); });
    } catch (const model::ProgramError& error) {
        showFailure(error);
    }
}

void MainFrame::onDisplayAdmin() {
    QAction* action = commandAction(Command::Admin);
    // The check mark changes only when the command succeeds.
    const bool shown = !action->isChecked();
    // Qt has already flipped the mark, so the state before the click is the opposite of
    // isChecked(). If the items were hidden, the click set the mark, shown becomes false and the
    // mark is taken off again until the work is done. setChecked does not emit triggered, so this
    // handler is not entered again.
    action->setChecked(shown);
    model::MenuModel& menu = m_view->menuModel();
    try {
        if (!shown) {
            if (ask("IDS_MSG_ADDADMIN", ui::kMbYesNo) != ui::kIdYes) {
                return;
            }
            // With no password in the definition file, the printer is not asked to enter
            // administrator mode and the items are loaded straight away.
            if (!m_adminPassword.empty()) {
                const device::AdminEntry entry =
                    device::enterAdministratorMode(m_app.printer(), *m_password);
                // Called before the result is looked at, so that the early return on Cancelled
                // passes it too.
                m_password->forget();
                if (entry == device::AdminEntry::Cancelled) {
                    return;
                }
            }
            m_app.showProgressDlg(1);
            // A false result leaves the mark off without a message; an error thrown on the way is
            // shown below, where the progress dialog is hidden as well.
            if (m_view->Run([&] { return menu.reloadOpenPort(); })) {
                action->setChecked(true);
            }
            m_app.hideProgressDlg();
            return;
        }
        if (!menu.isAdminValueChanged()) {
            action->setChecked(false);
            m_view->Run([&] { menu.removeAdminItems(); });
            return;
        }
        // Changed administrator values have to be written before their items can go. Refusing, or
        // a write that does not succeed, leaves the items shown and the mark set.
        if (ask("IDS_MSG_CHANGEADMIN", ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
            return;
        }
        const model::WriteResult written = write();
        if (written == model::WriteResult::Failed || written == model::WriteResult::Cancelled) {
            return;
        }
        ask("IDS_MSG_CHANGEADMINSUCCESS", ui::kMbOk | ui::kMbIconInformation);
        m_view->Run([&] {
            menu.rebuildTree();
            menu.removeAdminItems();
        });
        action->setChecked(false);
    } catch (const model::ProgramError& error) {
        showFailure(error);
    }
}

void MainFrame::onItemHelp() {
    const std::string name = m_strings.getHelpFileName();
    if (name.empty()) {
        return;
    }
    // Help is an HTML page of the program's folder; a compiled help file's name (.hlp, .chm)
    // stands for the page of the same name.
    if (!platform::os::isBareFileName(name)) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                 "help file \"" + name +
                                     "\" is not a file of the program's folder");
        return;
    }
    std::filesystem::path page = platform::os::suiteFolder() / name;
    const std::string extension = model::toUpperText(page.extension().string());
    // The comparison ignores case: "Guide.chm" becomes "Guide.html", while a name such as
    // "guide.htm" is opened as it stands.
    if (extension == ".HLP" || extension == ".CHM") {
        page.replace_extension(".html");
    }
    // A page that cannot be opened is only logged; the user gets no message box.
    if (!ui::services().openHelp(page.string())) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                 "help page " + page.string() + " could not be opened");
    }
}

// ignore() keeps the window open: on Cancel, and when a requested write fails or is cancelled. Any
// answer other than Cancel or Yes closes without writing. The rectangle is saved only once the
// window is really going.
void MainFrame::closeEvent(QCloseEvent* event) {
    model::MenuModel& menu = m_view->menuModel();
    if (menu.isAnyValueChanged()) {
        const int answer = ask("IDS_MSG_ENDSAVE", ui::kMbYesNoCancel);
        if (answer == ui::kIdCancel) {
            event->ignore();
            return;
        }
        if (answer == ui::kIdYes) {
            const bool admin = menu.isAdminValueChanged() != 0;
            try {
                const model::WriteResult written = write();
                if (written == model::WriteResult::Failed ||
                    written == model::WriteResult::Cancelled) {
                    event->ignore();
                    return;
                }
            } catch (const model::ProgramError& error) {
                showFailure(error);
                event->ignore();
                return;
            }
            // Only written administrator values are confirmed here; an ordinary save closes
            // without a message.
            if (admin) {
                ask("IDS_MSG_CHANGEADMINSUCCESSEND", ui::kMbOk);
            }
        }
    }
    saveWindowPos();
    event->accept();
}

void MainFrame::saveWindowPos() {
    // For a maximised or minimised window this is the rectangle it returns to, so that state is
    // not stored as its size. An empty one falls back to the current geometry.
    QRect normal = normalGeometry();
    if (normal.isEmpty()) {
        normal = geometry();
    }
    const int left = normal.x(), top = normal.y();
    // Both edges are exclusive, unlike QRect::right() and bottom(), which are one less. With x 100
    // and width 300, 400 is stored and placeFrame gets 400 - 100 = 300 back.
    const int right = left + normal.width(), bottom = top + normal.height();
    // Nobody is asked while the window closes: the log says why the rectangle was not saved
    // (the store or file stays as it was).
    platform::os::setLastError(0);
    uint32_t error = 0;
    if (m_app.registry().isRegistryMode()) {
        error = m_app.registry().saveWindowPos(left, top, right, bottom);
    } else if (!m_menuIni.saveWindowPos(left, top, right, bottom)) {
        // The registry call returns its error code, but the file call returns only success or
        // failure, with the reason in the last error. That was cleared above so that an older code
        // is not reported, and a general write fault stands in when none was set.
        error = platform::os::lastError() ? platform::os::lastError()
                                          : uint32_t{platform::os::kErrorWriteFault};
    }
    if (error != 0) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                 std::string("the window rectangle could not be saved: ") +
                                     platform::os::errorText(error));
    }
}

} // namespace velmora::app
