// The main window (CMainFrame): the tree view with a menu bar and a toolbar built from the
// string file, the window's rectangle kept between runs, and the program's commands: read all
// values again, write the changed values, undo the changes, show or hide the administrator
// items, item help and the About box. The frame asks and reports in message boxes captioned with
// the printer model.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>

#include "velmora/model/ini.h"
#include "velmora/model/menu-model.h"

class QAction;
class QToolBar;

namespace velmora::app {

class MenuView;
class PasswordDialog;
class VelmoraApp;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The commands of the menu bar and the toolbar.
    enum class Command { Load, Save, Reset, Toolbar, Admin, ItemHelp, About, Exit };

    explicit MainFrame(VelmoraApp& app);
    ~MainFrame() override;

    // Restores the window's rectangle kept in the registry or the definition file; raises the
    // program's errors. Called once by start-up before the window shows.
    void placeFrame();
    // Opens the string file (the device's user code names it) and builds the menus; raises the
    // program's errors. Called once by start-up before the first load.
    void initFrame();

    MenuView* view() const { return m_view; }
    QAction* commandAction(Command command) const;
    QToolBar* toolBar() const { return m_toolBar; }
    PasswordDialog& passwordInput() { return *m_password; }

    void onSettingLoad();
    void onSettingSave();
    void onSettingReset();
    void onDisplayAdmin();
    void onItemHelp();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    // Saves the window's normal rectangle (registry or definition file).
    void saveWindowPos();
    int ask(const std::string& key, uint32_t style) const;
    void showFailure(const model::ProgramError& error);
    // Writes the changed values; Failed when they did not go out (the failure is shown here),
    // Cancelled when the user chose to write nothing.
    model::WriteResult write();

    VelmoraApp& m_app;
    MenuView* m_view;
    QToolBar* m_toolBar;
    std::unique_ptr<PasswordDialog> m_password;
    model::DefinitionFile m_menuIni;
    model::StringFile m_strings;
    std::string m_adminPassword; // [ADMINPASS] GETPASSWORD
    QAction* m_actions[8] = {};
};

} // namespace velmora::app
