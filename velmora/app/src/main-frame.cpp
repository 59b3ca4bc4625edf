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
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "platform/ui/services.h"
#include "qt-text.h"
#include "velmora/device/password.h"
#include "velmora/model/text.h"

namespace velmora::app {

namespace ui = platform::ui;

MainFrame::MainFrame(VelmoraApp& app)
    : QMainWindow(nullptr), m_app(app), m_view(new MenuView(app.Context(), app.Printer(), this)),
      m_toolBar(new QToolBar(this)),
      m_password(std::make_unique<PasswordDialog>(app.Context(), this)), m_menuIni(app.Context()),
      m_strings(app.Context()) {
    setCentralWidget(m_view);
    // The caption is the program's title alone; the model file may take the minimise box away.
    const model::CMenuInitAcc init(app.Context());
    if (!init.GetOption("NOTMINI").empty()) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }

    QStyle* look = style();
    auto make = [this](Command command, const QIcon& icon, QKeySequence keys,
                       void (MainFrame::*handler)()) {
        auto* action = new QAction(icon, QString(), this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        m_actions[static_cast<int>(command)] = action;
        return action;
    };
    make(Command::Load, look->standardIcon(QStyle::SP_BrowserReload), QKeySequence::Refresh,
         &MainFrame::OnSettingLoad);
    make(Command::Save, look->standardIcon(QStyle::SP_DialogSaveButton), QKeySequence::Save,
         &MainFrame::OnSettingSave);
    make(Command::Reset, look->standardIcon(QStyle::SP_ArrowBack), QKeySequence::Undo,
         &MainFrame::OnSettingReset);
    make(Command::ItemHelp, look->standardIcon(QStyle::SP_MessageBoxQuestion),
         QKeySequence::HelpContents, &MainFrame::OnItemHelp);
    make(Command::Admin, QIcon(), QKeySequence(), &MainFrame::OnDisplayAdmin)->setCheckable(true);
    auto* about = new QAction(this);
    connect(about, &QAction::triggered, this, [this] { m_app.OnAppAbout(); });
    m_actions[static_cast<int>(Command::About)] = about;
    m_actions[static_cast<int>(Command::Toolbar)] = m_toolBar->toggleViewAction();

    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->addAction(Action(Command::Load));
    m_toolBar->addAction(Action(Command::Save));
    m_toolBar->addAction(Action(Command::Reset));
    m_toolBar->addSeparator();
    m_toolBar->addAction(Action(Command::ItemHelp));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    if (!init.GetOption("NOTTOOLBAR").empty()) {
        m_toolBar->hide();
    }
}

MainFrame::~MainFrame() = default;

QAction* MainFrame::Action(Command command) const {
    return m_actions[static_cast<int>(command)];
}

void MainFrame::InitFrame() {
    m_menuIni.OpenDefinitionFile();
    m_strings.OpenStringFile();
    m_adminPassword = m_menuIni.GetAdminPassword();

    model::WindowRect stored;
    if (m_app.Registry().IsRegistryMode()) {
        stored = m_app.Registry().ReadWindowPos();
    } else {
        stored = {m_menuIni.GetWindowPosX(), m_menuIni.GetWindowPosY(), m_menuIni.GetWindowPosB(),
                  m_menuIni.GetWindowPosR()};
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    int left = 0, top = 0, right = 300, bottom = 350;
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
    BuildMenu();
    setGeometry(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    if (centre) {
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
}

void MainFrame::BuildMenu() {
    auto text = [this](const char* key) { return Q(m_strings.GetString(key)); };
    auto set = [&](Command command, const char* key) {
        QAction* action = Action(command);
        action->setText(text(key));
        action->setToolTip(WithoutMnemonics(action->text()));
        return action;
    };
    menuBar()->clear();
    QMenu* setting = menuBar()->addMenu(text("IDS_MENU_SETTING"));
    setting->addAction(set(Command::Load, "IDS_MENU_LOAD"));
    setting->addAction(set(Command::Save, "IDS_MENU_SAVE"));
    setting->addAction(set(Command::Reset, "IDS_MENU_RESET"));
    QMenu* display = menuBar()->addMenu(text("IDS_MENU_DISPLAY"));
    display->addAction(set(Command::Toolbar, "IDS_MENU_TOOLBAR"));
    if (m_menuIni.GetAdminNum() != 0) {
        display->addSeparator();
        display->addAction(set(Command::Admin, "IDS_MENU_ADMIN"));
    }
    QMenu* help = menuBar()->addMenu(text("IDS_MENU_HELP"));
    help->addAction(set(Command::ItemHelp, "IDS_MENU_ITEMHELP"));
    help->addSeparator();
    help->addAction(set(Command::About, "IDS_MENU_VERSION"));
}

int MainFrame::Ask(const std::string& key, uint32_t style) const {
    return ui::services().messageBox(nullptr, m_strings.GetString(key),
                                     m_app.Context().Info().GetPrinterModel(), style);
}

void MainFrame::ShowFailure(const model::CmyException& error) {
    m_app.HideProgressDlg();
    ShowError(error, m_app.Context());
}

bool MainFrame::Write() {
    model::MenuModel& menu = m_view->Model();
    return m_view->Run([&] { return menu.WriteChangedSettings(); }) != model::WriteResult::Failed;
}

void MainFrame::OnSettingLoad() {
    model::MenuModel& menu = m_view->Model();
    m_app.ShowProgressDlg(1);
    try {
        m_view->Run([&] {
            if (menu.IsAdminValueChanged()) {
                menu.RebuildTree();
            }
            menu.ReloadFromPrinter();
        });
        m_view->RefreshControls();
    } catch (const model::CmyException& error) {
        ShowFailure(error);
        return;
    }
    m_app.HideProgressDlg();
}

void MainFrame::OnSettingSave() {
    model::MenuModel& menu = m_view->Model();
    if (!menu.IsAnyValueChanged()) {
        return;
    }
    const bool admin = menu.IsAdminValueChanged() != 0;
    if (admin &&
        Ask("IDS_MSG_CHANGEADMIN", ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
        return;
    }
    try {
        if (!Write()) {
            Ask("IDS_MSG_SAVEFAILED", ui::kMbOk);
            return;
        }
    } catch (const model::CmyException& error) {
        ShowFailure(error);
        return;
    }
    Ask(admin ? "IDS_MSG_CHANGEADMINSUCCESS" : "IDS_MSG_SAVESUCCESS",
        ui::kMbOk | ui::kMbIconInformation);
}

void MainFrame::OnSettingReset() {
    try {
        m_view->Run([this] { m_view->Model().ResetChanges(); });
    } catch (const model::CmyException& error) {
        ShowFailure(error);
    }
}

void MainFrame::OnDisplayAdmin() {
    QAction* action = Action(Command::Admin);
    // The check mark changes only when the command succeeds.
    const bool shown = !action->isChecked();
    action->setChecked(shown);
    model::MenuModel& menu = m_view->Model();
    try {
        if (!shown) {
            if (Ask("IDS_MSG_ADDADMIN", ui::kMbYesNo) != ui::kIdYes) {
                return;
            }
            if (!m_adminPassword.empty()) {
                const device::AdminEntry entry =
                    device::EnterAdministratorMode(m_app.Printer(), *m_password);
                m_password->Forget();
                if (entry == device::AdminEntry::Cancelled) {
                    return;
                }
            }
            m_app.ShowProgressDlg(1);
            if (m_view->Run([&] { return menu.ReloadOpenPort(); })) {
                action->setChecked(true);
            }
            m_app.HideProgressDlg();
            return;
        }
        if (!menu.IsAdminValueChanged()) {
            action->setChecked(false);
            m_view->Run([&] { menu.RemoveAdminItems(); });
            return;
        }
        if (Ask("IDS_MSG_CHANGEADMIN", ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
            return;
        }
        if (!Write()) {
            Ask("IDS_MSG_SAVEFAILED", ui::kMbOk);
            return;
        }
        Ask("IDS_MSG_CHANGEADMINSUCCESS", ui::kMbOk | ui::kMbIconInformation);
        m_view->Run([&] {
            menu.RebuildTree();
            menu.RemoveAdminItems();
        });
        action->setChecked(false);
    } catch (const model::CmyException& error) {
        ShowFailure(error);
    }
}

void MainFrame::OnItemHelp() {
    const std::string name = m_strings.GetHelpFileName();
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
    if (extension == ".HLP" || extension == ".CHM") {
        page.replace_extension(".html");
    }
    if (!ui::services().openHelp(page.string())) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                 "help page " + page.string() + " could not be opened");
    }
}

void MainFrame::closeEvent(QCloseEvent* event) {
    model::MenuModel& menu = m_view->Model();
    if (menu.IsAnyValueChanged()) {
        const int answer = Ask("IDS_MSG_ENDSAVE", ui::kMbYesNoCancel);
        if (answer == ui::kIdCancel) {
            event->ignore();
            return;
        }
        if (answer == ui::kIdYes) {
            const bool admin = menu.IsAdminValueChanged() != 0;
            try {
                if (!Write()) {
                    Ask("IDS_MSG_SAVEFAILED", ui::kMbOk);
                    event->ignore();
                    return;
                }
            } catch (const model::CmyException& error) {
                ShowFailure(error);
                event->ignore();
                return;
            }
            if (admin) {
                Ask("IDS_MSG_CHANGEADMINSUCCESSEND", ui::kMbOk);
            }
        }
    }
    SaveWindowPos();
    event->accept();
}

void MainFrame::SaveWindowPos() {
    QRect normal = normalGeometry();
    if (normal.isEmpty()) {
        normal = geometry();
    }
    const int left = normal.x(), top = normal.y();
    const int right = left + normal.width(), bottom = top + normal.height();
    if (m_app.Registry().IsRegistryMode()) {
        m_app.Registry().SaveWindowPos(left, top, right, bottom);
    } else {
        m_menuIni.SaveWindowPos(left, top, right, bottom);
    }
}

} // namespace velmora::app
