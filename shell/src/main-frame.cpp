// The main window.
#include "main-frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include "block-lock.h"
#include "engine-dialog.h"
#include "engine-link.h"
#include "images.h"
#include "main-list.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "shell-timers.h"
#include "text.h"

namespace shell {

namespace {

// Runs the top-level window between the user and the engine: messages from the engine become
// menus, toolbar buttons, title, status text and dialogs, while commands, F1, activation and
// closing go back as requests over the link. The shared state is the command table m_commands,
// which buildMenus creates anew, later state messages change by command id, and applyCommandStates
// copies onto the actions. At startup create() loads the engine and queues the ready step, which
// waits for the first expose or a time limit. Status text and dialogs are dropped until the window
// is shown or ready.
constexpr int kProgressWidth = 100;
constexpr int kProgressStepMs = 500;
constexpr int kExitCommand = 0xE141; // the placeholder menu's Exit
// The longest the ready step waits for the shown window's first frame: a window system that does
// not expose the window (it is on a workspace nobody looks at) gets the step without it.
constexpr int kFirstFrameWaitMs = 1000;

QString idlePrompt() {
    return QStringLiteral("Ready");
}

// Every action of a menu and its sub-menus.
void forEachMenuAction(QMenu* menu, const std::function<void(QAction*)>& fn) {
    for (QAction* action : menu->actions()) {
        // Only the items inside a sub-menu reach fn, not the action that opens it. The enabled
        // state of those headings is therefore handled separately through m_subMenuActions.
        if (action->menu() != nullptr) {
            forEachMenuAction(action->menu(), fn);
        } else if (!action->isSeparator()) {
            fn(action);
        }
    }
}

} // namespace

MainFrame::MainFrame(const Variant& variant, EngineLink& link)
    : QMainWindow(nullptr), m_variant(variant), m_link(link) {
    setObjectName(QStringLiteral("mainFrame"));
    // CustomizeWindowHint turns off the default decorations, so the title bar has just the buttons
    // listed here and the minimize button appears only when the variant asks for it.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (variant.minimizeBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(variant.windowTitle));

    // Creation: the saved placement, the registered window, then the view.
    m_storedPlacement = readPlacement(variant.iniFile);
    QRect placed = placeWindow(m_storedPlacement, usableDisplaySize());
    move(placed.topLeft());
    resize(placed.size());
    WindowRegistry::instance().setMainWindow(this);
    m_list = new MainList(variant, link, this);
    setCentralWidget(m_list);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setIconSize(images::kToolbarSize);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(true);
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Two panes, each a quarter of the created width; a progress bar can join either.
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(true);
    for (int pane = 0; pane < 2; ++pane) {
        auto* box = new QWidget(bar);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(2, 0, 2, 0);
        auto* label = new QLabel(box);
        label->setObjectName(QStringLiteral("statusPane%1").arg(pane));
        layout->addWidget(label, 1);
        // A minimum, not a fixed width: a window created 800 wide gives each pane at least 200.
        // Pane 0 has stretch 1 and pane 1 has 0, so the spare width goes to pane 0.
        box->setMinimumWidth(placed.width() / 4);
        bar->addWidget(box, pane == 0 ? 1 : 0);
        m_paneBox[pane] = box;
        (pane == 0 ? m_pane0 : m_pane1) = label;
    }
    m_pane0->setText(idlePrompt());
    // Has to follow the creation of the toolbar, because it ends in applyCommandStates, which
    // walks the toolbar's actions.
    buildPlaceholderMenu();
    // F1 asks the engine for its help wherever the keyboard is in the window.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, [this] { helpKey(); });
    // The action sits in no menu or toolbar; its shortcut works only once it is added to a widget.
    addAction(help);
}

// The override cursor belongs to the whole application, so one still set by a progress step would
// outlive the window.
MainFrame::~MainFrame() {
    endProgressCursor();
}

// Gives the menu bar content until the engine delivers its own. While m_hasTable is false,
// applyCommandStates keeps Exit disabled; being in m_menus, this menu is deleted by the first
// buildMenus like any other.
void MainFrame::buildPlaceholderMenu() {
    auto* file = new QMenu(QStringLiteral("&File"), this);
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setData(kExitCommand);
    connect(exit, &QAction::triggered, this, [this] { command(kExitCommand); });
    menuBar()->addMenu(file);
    m_menus.push_back(file);
    applyCommandStates();
}

// Shows the window and runs events until eventFilter has seen the first expose or 1000 ms have
// passed, so the caller gets control back with the frame on screen where the window system allows
// it.
void MainFrame::showFirstFrame() {
    show();
    QElapsedTimer waited;
    waited.start();
    while (!m_framePainted && waited.elapsed() < kFirstFrameWaitMs) {
        // User input stays queued, not lost, so no click or key is handled while this nested loop
        // runs. The 20 ms limit lets the loop look at the flag and the elapsed time again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    // The expose that set the flag is handled (painted and flushed) once its events have run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // From here on setStatus and openDialog act on engine messages, even before the ready step has
    // set m_ready.
    m_shown = true;
    WindowRegistry::instance().setFrameShown(true);
}

void MainFrame::helpKey() {
    if (!m_ready) {
        return;
    }
    m_list->checkLayout();
    ENGINE_UI_EVENT event{};
    // For a shortcut event dialogId carries the key code; command() uses the same field for the
    // command id.
    event.kind = ENGINE_EVENT_SHORTCUT_KEY;
    event.dialogId = ENGINE_KEY_HELP;
    m_link.call(nullptr, ENGINE_REQ_UI_EVENT, &event);
}

void MainFrame::create(const std::string& commandLine, std::function<void()> closed) {
    m_closed = std::move(closed);
    m_link.load(commandLine);
    // Queued so that create() returns before the ready step can start the engine's work. The
    // closed callback stored above is used later by closeEvent, at most once.
    QMetaObject::invokeMethod(
        this, [this] { readyAfterFirstFrame(); }, Qt::QueuedConnection);
}

void MainFrame::readyAfterFirstFrame() {
    // The window shows its first frame before the engine starts its work (its first device read,
    // the search, the dialog that work opens), as a window is painted when it is shown.
    if (m_framePainted || !isVisible()) {
        frameReady();
        return;
    }
    // Two paths can now end the wait, the first expose in eventFilter and the timer below.
    // Whichever comes first clears this flag, and the other then does nothing, so frameReady runs
    // once.
    m_readyAfterFrame = true;
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] {
        if (m_readyAfterFrame) {
            m_readyAfterFrame = false;
            frameReady();
        }
    });
}

void MainFrame::frameReady() {
    // Set before the request, so that a status text or dialog the engine sends while handling it
    // is not dropped.
    m_ready = true;
    WindowRegistry::instance().setFrameReady(true);
    m_link.call(nullptr, ENGINE_REQ_FRAME_READY, nullptr);
}

void MainFrame::teardown() {
    m_list->checkLayout();
    // The restored rectangle: the frame's position with the client size.
    QPoint frameOffset = geometry().topLeft() - pos();
    // A maximized or minimized window is saved with its normal geometry, so the next start does
    // not take the full-screen or minimized size for the restored one.
    QRect restored = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    // Example: with pos() at (100,100) and the client area at (108,130) the offset is (8,30), and
    // a client rectangle at (108,130) gives a corner of (100,100). Corner and client size are what
    // the constructor passes to move() and resize(), so the window does not drift by its border at
    // each run.
    QRect outer(restored.topLeft() - frameOffset, restored.size());
    if (auto save = placementToSave(m_storedPlacement, outer, usableDisplaySize())) {
        // Nobody is asked while the window closes: the log says why the placement was not
        // saved (the file stays as it was).
        platform::os::setLastError(0);
        // The last error was cleared just before this call, so the logged text cannot stem from an
        // earlier failure.
        if (!writePlacement(m_variant.iniFile, *save)) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "shell",
                                     std::string("the window placement could not be saved to ") +
                                         m_variant.iniFile + ": " +
                                         platform::os::errorText(platform::os::lastError()));
        }
    }
}

void MainFrame::bringForward() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    // The modal widget is raised after the main window; in the other order the main window, which
    // takes no input meanwhile, could cover it.
    if (QWidget* top = QApplication::activeModalWidget()) {
        top->raise();
        top->activateWindow();
    }
}

// The code decides what data points to. Each case copes with a null pointer, and unknown codes are
// ignored.
void MainFrame::engineMessage(int code, void* data) {
    switch (code) {
    case ENGINE_MSG_MENU_BAR:
        if (const auto* bar = static_cast<const ENGINE_MENU_BAR*>(data)) {
            // 0 rebuilds everything; 1 only updates the states of the existing table and is
            // ignored before a first full build. Other values have no effect.
            if (bar->statesOnly == 0) {
                buildMenus(bar);
            } else if (bar->statesOnly == 1 && m_hasTable && bar->menus != nullptr) {
                BlockLock lock(bar);
                for (int i = 0; i < bar->menuCount; ++i) {
                    updateStates(bar->menus[i].items, bar->menus[i].itemCount);
                }
                applyCommandStates();
            }
        }
        break;
    case ENGINE_MSG_TOOLBAR_STATE:
        applyToolbarState(static_cast<const ENGINE_TOOLBAR_STATE*>(data));
        break;
    case ENGINE_MSG_CAPTION:
        setCaption(static_cast<const ENGINE_TEXT_ITEM*>(data));
        break;
    case ENGINE_MSG_STATUS_TEXT:
        setStatus(static_cast<const ENGINE_STATUS_TEXT*>(data));
        break;
    case ENGINE_MSG_OPEN_DIALOG:
        openDialog(static_cast<const ENGINE_DIALOG*>(data));
        break;
    case ENGINE_MSG_CLOSE:
        // Queued so that the engine's message returns before dialogs are abandoned and the window
        // starts to close.
        QMetaObject::invokeMethod(
            this, [this] { closeFromEngine(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

// Replaces menus, command table and toolbar in two passes over the block: the first creates the
// menus and fills the table, the second collects the toolbar buttons. The lock covers both, since
// the items are read directly from the block.
void MainFrame::buildMenus(const ENGINE_MENU_BAR* bar) {
    BlockLock lock(bar);
    menuBar()->clear();
    // A command chosen from a menu may have the engine build the menus anew while that menu is
    // still handling the key or click: the old menus go once control is back in the event loop.
    for (QMenu* menu : m_menus) {
        menu->deleteLater();
    }
    m_menus.clear();
    // A negative count becomes an empty table. Both vectors get the same size because
    // applyCommandStates uses one index for the two.
    size_t entries = bar->commandCount > 0 ? size_t(bar->commandCount) : 0;
    m_commands.assign(entries, CommandEntry{});
    m_subMenuActions.assign(entries, nullptr);
    m_hasTable = true;
    // Runs on through all menus, depth first, giving each item except separators a slot. A menu
    // with Open, a separator, the sub-menu Recent holding A, and Close takes slots 0 for Open, 1
    // for Recent, 2 for A and 3 for Close.
    int counter = 0;
    std::vector<ToolbarSlot> buttons;
    if (bar->menus != nullptr) {
        for (int i = 0; i < bar->menuCount; ++i) {
            const ENGINE_MENU& menu = bar->menus[i];
            auto* popup = new QMenu(this);
            popup->setToolTipsVisible(true);
            m_menus.push_back(popup);
            fillMenu(counter, menu.items, menu.itemCount, popup);
            // A menu without header text does not appear in the menu bar, but its items are still
            // in the table and can still supply toolbar buttons.
            if (menu.header.text != nullptr) {
                popup->setTitle(text::fromEngine(m_variant, menu.header.text, text::kBufferUnits));
                menuBar()->addMenu(popup);
                connect(popup, &QMenu::aboutToHide, m_pane0,
                        [this] { m_pane0->setText(idlePrompt()); });
            }
        }
        for (int i = 0; i < bar->menuCount; ++i) {
            fillToolbarSlots(bar->menus[i].items, bar->menus[i].itemCount, buttons);
        }
    }
    // Also brings the new menus up to date, as setToolbar ends with applyCommandStates.
    setToolbar(buttons);
}

void MainFrame::fillMenu(int& counter, const ENGINE_MENU_ITEM* items, int count, QMenu* target) {
    if (items == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ENGINE_MENU_ITEM& item = items[i];
        if (item.separator) {
            target->addSeparator();
            continue;
        }
        QString label = text::fromEngine(m_variant, item.text, text::kBufferUnits);
        CommandEntry entry;
        entry.enabled = item.enabled;
        entry.checked = item.checked != 0;
        if (item.hasSubMenu) {
            QMenu* sub = target->addMenu(label);
            // The table is sized by the block's commandCount, not by the items found, so a slot
            // past its end is skipped. Such an item still appears in the menu.
            if (size_t(counter) < m_commands.size()) {
                m_commands[size_t(counter)] = entry;
                m_subMenuActions[size_t(counter)] = sub->menuAction();
            }
            // Advanced before the recursion, so a heading takes the slot ahead of its children.
            ++counter;
            if (item.subMenu != nullptr) {
                fillMenu(counter, item.subMenu->items, item.subMenu->itemCount, sub);
            }
            continue;
        }
        QAction* action = target->addAction(label);
        // The handler captures a copy of the id because item points into the engine's block, which
        // is locked only while buildMenus runs.
        const int id = item.commandId;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
        entry.commandId = id;
        if (item.tooltip != nullptr) {
            entry.tooltip = text::fromEngine(m_variant, item.tooltip, text::kBlockUnits);
        }
        if (size_t(counter) < m_commands.size()) {
            m_commands[size_t(counter)] = entry;
        }
        ++counter;
    }
}

void MainFrame::fillToolbarSlots(const ENGINE_MENU_ITEM* items, int count,
                                 std::vector<ToolbarSlot>& buttons) {
    if (items == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ENGINE_MENU_ITEM& item = items[i];
        if (item.separator) {
            continue;
        }
        if (item.hasSubMenu && item.subMenu != nullptr) {
            // Recursing before looking at the item's own image puts the buttons of a sub-menu
            // ahead of a button for its heading.
            fillToolbarSlots(item.subMenu->items, item.subMenu->itemCount, buttons);
        }
        if (item.toolbarImage == ENGINE_NO_TOOLBAR_IMAGE) {
            continue;
        }
        ToolbarSlot slot;
        slot.commandId = item.commandId;
        slot.enabled = item.enabled != 0;
        slot.image = item.toolbarImage;
        slot.text = text::fromEngine(m_variant, item.text, text::kBufferUnits);
        buttons.push_back(slot);
        // Reached only for items that have a button, so a separator request on an item without a
        // toolbar image has no effect.
        if (item.toolbarSeparatorAfter) {
            ToolbarSlot separator;
            separator.separator = true;
            buttons.push_back(separator);
        }
    }
}

// Matches entries by command id, not by position as fillMenu does, so the item order need not
// repeat that of the full build. Every entry with the same id is updated.
void MainFrame::updateStates(const ENGINE_MENU_ITEM* items, int count) {
    if (items == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ENGINE_MENU_ITEM& item = items[i];
        if (item.separator) {
            continue;
        }
        for (CommandEntry& entry : m_commands) {
            // -1 stands for no command; without this test, items carrying -1 would overwrite each
            // other's entries.
            if (entry.commandId != -1 && entry.commandId == item.commandId) {
                entry.enabled = item.enabled;
                entry.checked = item.checked != 0;
                // A null tooltip keeps the earlier one.
                if (item.tooltip != nullptr) {
                    entry.tooltip = text::fromEngine(m_variant, item.tooltip, text::kBlockUnits);
                }
            }
        }
        if (item.systemClose) {
            // While this is false, closeEvent refuses a close the engine did not ask for.
            m_systemCloseEnabled = item.enabled != 0;
        }
        if (item.hasSubMenu && item.subMenu != nullptr) {
            updateStates(item.subMenu->items, item.subMenu->itemCount);
        }
    }
}

// Rebuilds the buttons from scratch. Their enabled and checked states then come from the command
// table, which keeps a button and the menu item of the same command alike.
void MainFrame::setToolbar(const std::vector<ToolbarSlot>& buttons) {
    m_toolbar->clear();
    for (const ToolbarSlot& slot : buttons) {
        if (slot.separator) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_toolbar->addAction(images::toolbar(slot.image), slot.text);
        const int id = slot.commandId;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
    }
    applyCommandStates();
}

// Takes a complete new set of buttons, not changes to the old set; an empty or null list leaves
// the toolbar as it is. The slots hold copies, so the lock is released before the toolbar is
// rebuilt.
void MainFrame::applyToolbarState(const ENGINE_TOOLBAR_STATE* state) {
    if (state == nullptr || state->count <= 0 || state->entries == nullptr) {
        return;
    }
    std::vector<ToolbarSlot> buttons;
    {
        BlockLock lock(state->entries);
        for (int i = 0; i < state->count; ++i) {
            const TOOLBAR_ENTRY& entry = state->entries[i];
            ToolbarSlot slot;
            slot.separator = entry.separator != 0;
            if (!slot.separator) {
                slot.commandId = entry.commandId;
                slot.enabled = entry.enabled != 0;
                slot.image = entry.image;
                for (CommandEntry& command : m_commands) {
                    if (command.commandId == entry.commandId) {
                        // Written to the table so that the menu item follows the button when
                        // applyCommandStates runs.
                        command.enabled = entry.enabled;
                    }
                }
                // The button's name is the menu item's text of the same command.
                for (QMenu* menu : m_menus) {
                    forEachMenuAction(menu, [&](QAction* action) {
                        // The first menu item with a matching id and a non-empty text supplies the
                        // name; later matches are passed over.
                        if (slot.text.isEmpty() && action->data().toInt() == entry.commandId) {
                            slot.text = action->text();
                        }
                    });
                }
            }
            buttons.push_back(slot);
        }
    }
    setToolbar(buttons);
}

void MainFrame::applyCommandStates() {
    auto apply = [this](QAction* action) {
        bool isCommand = false;
        int id = action->data().toInt(&isCommand);
        // An action whose data is not a number belongs to no command and is left alone.
        if (!isCommand) {
            return;
        }
        if (!m_hasTable) {
            action->setEnabled(false);
            return;
        }
        for (const CommandEntry& entry : m_commands) {
            if (entry.commandId == -1 || entry.commandId != id) {
                continue;
            }
            action->setEnabled(entry.enabled != 0);
            // The tooltip (while the command is disabled, why) shows beside the button and the
            // menu item, and in the status line while the item is highlighted.
            action->setToolTip(entry.tooltip.isEmpty() ? QString() : entry.tooltip);
            action->setStatusTip(entry.tooltip);
            // Checkable comes first because only a checkable action can be checked. An item
            // without a check mark is made non-checkable, so a click does not toggle it.
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
        }
    };
    for (QMenu* menu : m_menus) {
        forEachMenuAction(menu, apply);
    }
    for (QAction* action : m_toolbar->actions()) {
        if (!action->isSeparator()) {
            apply(action);
        }
    }
    for (size_t i = 0; i < m_subMenuActions.size(); ++i) {
        if (m_subMenuActions[i] != nullptr) {
            m_subMenuActions[i]->setEnabled(m_commands[i].enabled != 0);
        }
    }
}

// The engine may rebuild the menus during the request, so nothing here keeps the clicked action;
// the id comes by value and the states are applied from the table as it stands afterwards.
void MainFrame::command(int commandId) {
    m_list->checkLayout();
    ENGINE_UI_EVENT event{};
    event.kind = ENGINE_EVENT_COMMAND;
    event.dialogId = commandId;
    m_link.call(nullptr, ENGINE_REQ_UI_EVENT, &event);
    // A check mark the menu toggled by itself goes back to what the engine says.
    applyCommandStates();
}

void MainFrame::setCaption(const ENGINE_TEXT_ITEM* caption) {
    if (caption == nullptr) {
        return;
    }
    BlockLock lock(caption);
    if (caption->text != nullptr) {
        setWindowTitle(text::fromEngine(m_variant, caption->text, text::kBufferUnits));
    }
}

void MainFrame::setStatus(const ENGINE_STATUS_TEXT* status) {
    if (!(m_ready || m_shown) || status == nullptr) {
        return;
    }
    int pane = 0;
    QString text;
    {
        BlockLock lock(status);
        pane = status->pane;
        text = text::fromEngine(m_variant, status->text, text::kBufferUnits);
    }
    // Pane 0 takes plain text. A text for another pane counts as a progress step.
    if (pane == 0) {
        m_pane0->setText(text);
    } else {
        progressStep(pane, text);
    }
}

// A step with text starts the bar again from the beginning, and one with empty text only moves it
// on. The bar is created once, in the pane named by the first step that has text and a valid pane
// number.
void MainFrame::progressStep(int pane, const QString& text) {
    // The wait cursor lasts while steps come, and ends one step interval after the last.
    if (!m_progressCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_progressCursor = true;
    }
    if (!text.isEmpty()) {
        if (m_progress.isNull() && pane >= 0 && pane < 2) {
            (pane == 0 ? m_pane0 : m_pane1)->setText(text);
            auto* bar = new QProgressBar(m_paneBox[pane]);
            bar->setObjectName(QStringLiteral("progressBar"));
            bar->setRange(0, 100);
            bar->setTextVisible(false);
            bar->setMaximumWidth(kProgressWidth);
            m_paneBox[pane]->layout()->addWidget(bar);
            m_progress = bar;
        }
        m_progressPosition = 0;
    }
    // After a text the value is 10, then 20 and so on to 100 with each empty step; the next sum,
    // 110, wraps to 10, so the bar keeps moving for work of unknown length.
    m_progressPosition += 10;
    if (m_progressPosition > 100) {
        m_progressPosition = 10;
    }
    if (!m_progress.isNull()) {
        m_progress->setValue(m_progressPosition);
    }
    ShellTimers& timers = ShellTimers::instance();
    // Replacing the running timer moves the end: steps at 0, 300 and 600 ms let the wait cursor go
    // at 1100 ms.
    if (m_progressTimer != -1) {
        timers.kill(this, m_progressTimer);
    }
    m_progressTimer = timers.set(
        this,
        [this] {
            // Cleared first, as the timer has fired and the next step must not kill its old id.
            m_progressTimer = -1;
            endProgressCursor();
        },
        kProgressStepMs);
}

void MainFrame::endProgressCursor() {
    // Qt stacks override cursors. The flag pairs each restore with this window's own set, so a
    // second call cannot remove a cursor set elsewhere.
    if (m_progressCursor) {
        QApplication::restoreOverrideCursor();
        m_progressCursor = false;
    }
}

void MainFrame::openDialog(const ENGINE_DIALOG* descriptor) {
    if (!(m_ready || m_shown) || descriptor == nullptr) {
        return;
    }
    EngineDialog::run(m_variant, m_link, descriptor, this);
}

void MainFrame::closeFromEngine() {
    // Open engine dialogs end with the window; it goes once no request runs any more.
    EngineDialog::abandonAll();
    m_link.whenIdle([this] {
        // Makes closeEvent accept without asking the engine, which requested the close itself, and
        // regardless of m_systemCloseEnabled.
        m_forceClose = true;
        close();
    });
}

// Decides in a fixed order: a close from the engine is accepted; one while closing is disabled or
// a request is running is refused; without a bound engine it is accepted; otherwise a non-zero
// answer from the engine accepts it.
void MainFrame::closeEvent(QCloseEvent* event) {
    bool accept = false;
    if (m_forceClose) {
        accept = true;
    } else if (!m_systemCloseEnabled || m_link.depth() > 0) {
        accept = false;
    } else if (!m_link.bound()) {
        // Without an engine nobody can refuse.
        accept = true;
    } else {
        // The engine's own answer decides, not the release after it.
        accept = m_link.send(nullptr, ENGINE_REQ_QUERY_CLOSE, nullptr).answer != 0;
    }
    if (!accept) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed && !m_closedOnce) {
        // A window can receive more than one close event, so this limits the callback to one run.
        // It is queued and so starts after this handler has returned.
        m_closedOnce = true;
        QMetaObject::invokeMethod(this, m_closed, Qt::QueuedConnection);
    }
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_framePainted && windowHandle() != nullptr) {
        // Done on showing because the native window handle need not exist earlier. Another show
        // before the first expose does no harm, as Qt keeps a filter object installed only once
        // per watched object.
        windowHandle()->installEventFilter(this);
    }
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The window system's first expose of the shown window is handled by painting and flushing
    // the window's first frame; the ready step, when it waits, is queued behind that handling.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_framePainted &&
        windowHandle()->isExposed()) {
        // An expose event also arrives when a window stops being exposed, hence the isExposed()
        // test. The flag is set before the painting itself, which happens after this filter passes
        // the event on.
        m_framePainted = true;
        watched->removeEventFilter(this);
        if (m_readyAfterFrame) {
            m_readyAfterFrame = false;
            QMetaObject::invokeMethod(
                this, [this] { frameReady(); }, Qt::QueuedConnection);
        }
    }
    // The expose must not be consumed here, or the window would not paint its first frame.
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        QApplication::activeModalWidget() == nullptr && m_list != nullptr) {
        // Back from a dialog, a box or another window: the keys go to the list again when no
        // widget of the window holds them.
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != this) {
            m_list->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    // Unlike the focus step above, this reports losing activation as well as gaining it, and also
    // while a modal widget is open.
    if (event->type() == QEvent::ActivationChange && m_link.ready()) {
        int state = isActiveWindow() ? ENGINE_ACTIVATE_ACTIVE : ENGINE_ACTIVATE_INACTIVE;
        m_link.call(nullptr, ENGINE_REQ_ACTIVATE, &state);
    }
}

} // namespace shell
