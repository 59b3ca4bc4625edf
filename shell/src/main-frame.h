// The main window: menu bar, toolbar and two-pane status bar, all built from engine messages. It
// passes every menu and toolbar command to the engine as an event, asks the engine before it
// closes, tells it about activation, and takes the engine messages that are not for the list or a
// dialog: caption, status texts and progress steps, menu bar and toolbar, the opening of engine
// dialogs and the order to close.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>

#include <functional>
#include <vector>

#include "engine/protocol.h"
#include "placement.h"
#include "variant.h"
#include "windows.h"

namespace shell {

class EngineLink;
class MainList;

class MainFrame : public QMainWindow, public MessageTarget {
public:
    // One entry per menu item that is not a separator, in item order.
    struct CommandEntry {
        int commandId = -1; // -1 for an item that opens a sub-menu
        int enabled = -1;
        QString tooltip;
        bool checked = false;
    };
    // One toolbar slot.
    struct ToolbarSlot {
        bool separator = false;
        int commandId = 0;
        bool enabled = false;
        int image = 0;
        QString text;
    };

    // Places the window from the saved placement, registers it, and creates the main list, the
    // toolbar and the status bar.
    MainFrame(const Variant& variant, EngineLink& link);
    ~MainFrame() override;

    // Shows the window and waits (boundedly) until it has painted its first frame: the engine,
    // bound next, may talk to the device at its start and shows its progress over the window.
    void showFirstFrame();
    // The rest of the creation: binds the engine (request 0) and queues the ready step
    // (request 8), which follows the first frame the shown window paints. closed runs once the
    // window has closed.
    void create(const std::string& commandLine, std::function<void()> closed);
    // The last acts of the window before it goes: a column layout check and the saved placement.
    void teardown();
    // Brings the window forward (a second start of the program): restored when minimised, its top
    // engine dialog or box raised.
    void bringForward();

    void engineMessage(int code, void* data) override;

    bool ready() const { return m_ready; }
    MainList* list() const { return m_list; }
    QToolBar* toolbar() const { return m_toolbar; }
    QLabel* statusPane(int pane) const { return pane == 0 ? m_pane0 : m_pane1; }
    QProgressBar* progressBar() const { return m_progress; }
    const std::vector<CommandEntry>& commandTable() const { return m_commands; }
    bool hasCommandTable() const { return m_hasTable; }
    bool systemCloseEnabled() const { return m_systemCloseEnabled; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPlaceholderMenu();
    void buildMenus(const ENGINE_MENU_BAR* bar);
    void fillMenu(int& counter, const ENGINE_MENU_ITEM* items, int count, QMenu* target);
    void fillToolbarSlots(const ENGINE_MENU_ITEM* items, int count,
                          std::vector<ToolbarSlot>& buttons);
    void updateStates(const ENGINE_MENU_ITEM* items, int count);
    void setToolbar(const std::vector<ToolbarSlot>& buttons);
    void applyToolbarState(const ENGINE_TOOLBAR_STATE* state);
    void applyCommandStates();
    void command(int commandId);
    // F1: the engine's help (from the main window; engine dialogs send the same key).
    void helpKey();
    void setCaption(const ENGINE_TEXT_ITEM* caption);
    void setStatus(const ENGINE_STATUS_TEXT* status);
    void progressStep(int pane, const QString& text);
    void endProgressCursor();
    void openDialog(const ENGINE_DIALOG* descriptor);
    void closeFromEngine();
    void readyAfterFirstFrame();
    void frameReady();

    const Variant& m_variant;
    EngineLink& m_link;
    StoredPlacement m_storedPlacement;
    MainList* m_list;
    QToolBar* m_toolbar;
    QLabel* m_pane0;
    QLabel* m_pane1;
    QWidget* m_paneBox[2] = {};
    QPointer<QProgressBar> m_progress;
    int m_progressPosition = 0;
    bool m_progressCursor = false;
    int m_progressTimer = -1;
    bool m_ready = false;
    // The window is shown: status texts and engine pages are taken from now on (also those of
    // the engine's start-up, before the ready step).
    bool m_shown = false;
    bool m_framePainted = false;    // the window has been exposed: its first frame is painted
    bool m_readyAfterFrame = false; // the ready step waits for that frame
    bool m_forceClose = false;
    bool m_closedOnce = false;
    bool m_systemCloseEnabled = true;
    bool m_hasTable = false;
    std::vector<CommandEntry> m_commands;
    std::vector<QMenu*> m_menus;
    std::vector<QAction*> m_subMenuActions; // by command-table index, null for other entries
    std::function<void()> m_closed;
};

} // namespace shell
