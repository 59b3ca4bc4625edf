// The main list view.
#include "main-list.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "block-lock.h"
#include "engine-link.h"
#include "images.h"
#include "shell-timers.h"
#include "text.h"

namespace shell {

namespace {

// Connects the engine's list definitions to a report view and an icon view that share one model
// and one selection model. Mouse, key and type-ahead input from both views reaches MainList
// through the callbacks its constructor sets, while a row changed by a key or by type-ahead comes
// back through currentRowChanged. The flags for applying, mouse and key handling decide which of
// these paths tells the engine about a row. Row and column events leave through sendListEvent,
// which first reports a changed column layout. Context menus are copied out of the engine's block
// and shown later from a timer.
constexpr int kPopupDelayMs = 100;

// The virtual-key code the engines know for a key pressed with Ctrl: the letters (65 to 90), and
// the keys that share the codes 97 to 122 (keypad digits and operators, F1 to F11); 0 for others.
int shortcutKeyCode(const QKeyEvent* event) {
    int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return key;
    }
    // F1 gives 112 and F11 gives 122, so F5 is 112 + 4 = 116. F12 falls through and gives 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11) {
        return 112 + (key - Qt::Key_F1);
    }
    // Digits and operators count only with the keypad modifier: keypad 7 gives 97 + 6 = 103, while
    // the 7 of the main row gives 0, as does keypad 0.
    if (event->modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            return 97 + (key - Qt::Key_1);
        }
        switch (key) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        case Qt::Key_Period:
            return 110;
        case Qt::Key_Slash:
            return 111;
        default:
            break;
        }
    }
    return 0;
}

// One menu entry in the shell's own memory, so the delayed menu has no need of the engine's block
// once preparePopup has released its lock.
struct PopupItem {
    bool separator = false;
    int commandId = 0;
    QString text;
    bool enabled = false;
};

} // namespace

template <class View> void MainListView<View>::mousePressEvent(QMouseEvent* event) {
    // The base class moves the current row inside this call, which runs currentRowChanged at once.
    // The flag makes that handler stay quiet, because onMouse reports the row afterwards.
    m_inMouse = true;
    View::mousePressEvent(event);
    m_inMouse = false;
    if (m_inDoubleClick || !onMouse) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // The click is reported on the press, not on the release. Buttons other than left and
        // right send nothing.
        onMouse(event->position().toPoint(), ENGINE_EVENT_LIST_CLICK);
    } else if (event->button() == Qt::RightButton) {
        onMouse(event->position().toPoint(), ENGINE_EVENT_LIST_RCLICK);
    }
}

template <class View> void MainListView<View>::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class may treat the second click as a press; it is reported once, as a double
    // click.
    m_inDoubleClick = true;
    m_inMouse = true;
    View::mouseDoubleClickEvent(event);
    m_inMouse = false;
    m_inDoubleClick = false;
    if (onMouse && event->button() == Qt::LeftButton) {
        onMouse(event->position().toPoint(), ENGINE_EVENT_LIST_DBLCLK);
    }
}

template <class View> void MainListView<View>::keyPressEvent(QKeyEvent* event) {
    // A key that onKey takes reaches neither the view nor afterKey. For other keys the row change
    // happens between the two callbacks, which is how afterKey can tell whether it was reported.
    if (onKey && onKey(event)) {
        return;
    }
    View::keyPressEvent(event);
    if (afterKey) {
        afterKey(event);
    }
}

template <class View> void MainListView<View>::keyboardSearch(const QString& search) {
    if (onSearch) {
        onSearch(search);
        return;
    }
    View::keyboardSearch(search);
}

// The member bodies are in this source file, not in the header, so a further view type would need
// its own instantiation here.
template class MainListView<QTreeWidget>;
template class MainListView<QListView>;

MainList::MainList(const Variant& variant, EngineLink& link, QWidget* parent)
    : QWidget(parent), m_variant(variant), m_link(link), m_stack(new QStackedLayout(this)),
      m_report(new MainListView<QTreeWidget>(this)), m_icons(new MainListView<QListView>(this)),
      m_state(m_report, variant.layoutColumns, variant.layoutColumns, true) {
    setObjectName(QStringLiteral("mainList"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_report->setObjectName(QStringLiteral("mainListReport"));
    m_icons->setObjectName(QStringLiteral("mainListIcons"));
    // One model: the icon view shows the report's first column with the same selection.
    m_icons->setModel(m_report->model());
    // This must follow setModel, which gives the view a new selection model of its own and would
    // undo the sharing.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    m_icons->setUniformItemSizes(true);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);
    setFocusProxy(m_report);
    // No header until the engine names its columns (an empty list shows no placeholder one).
    m_report->setHeaderHidden(true);

    // Each callback keeps the view it belongs to, because the position is in that view's
    // coordinates and only its own indexAt can resolve it.
    auto mouse = [this](QAbstractItemView* view) {
        return [this, view](QPoint pos, int kind) { mouseEvent(view, pos, kind); };
    };
    m_report->onMouse = mouse(m_report);
    m_icons->onMouse = mouse(m_icons);
    m_report->onKey = [this](QKeyEvent* e) { return keyEvent(e); };
    m_icons->onKey = [this](QKeyEvent* e) { return keyEvent(e); };
    m_report->afterKey = [this](QKeyEvent* e) { afterKeyEvent(e); };
    m_icons->afterKey = [this](QKeyEvent* e) { afterKeyEvent(e); };
    m_report->onSearch = [this](const QString& text) { typeAhead(text); };
    m_icons->onSearch = [this](const QString& text) { typeAhead(text); };
    connect(m_report->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { columnClicked(logical); });
    // The icon view shares this selection model, so one connection serves every view type.
    connect(m_report->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentRowChanged(current); });
}

QAbstractItemView* MainList::currentView() const {
    return m_stack->currentWidget() == m_icons ? static_cast<QAbstractItemView*>(m_icons)
                                               : static_cast<QAbstractItemView*>(m_report);
}

void MainList::initialUpdate() {
    // The list is registered before the request goes out, so it can already be found in the
    // registry while the engine handles it.
    WindowRegistry::instance().setMainList(this);
    m_link.call(nullptr, ENGINE_REQ_LIST_READY, nullptr);
}

void MainList::engineMessage(int code, void* data) {
    if (data == nullptr) {
        return;
    }
    if (code == ENGINE_MSG_LIST_DEFINE || code == ENGINE_MSG_LIST_REFRESH) {
        ListContent content = copyListDefinition(
            m_variant, static_cast<const ENGINE_LIST_DEFINITION*>(data), m_state.columnCount());
        // The focus is read before the views are switched, since hiding the focused page takes the
        // focus from it. It is then given to whichever view is current afterwards.
        bool focused = currentView()->hasFocus();
        // Applying the content can move the current row. While this flag is set, currentRowChanged
        // does not send such a move back to the engine as a click.
        m_applying = true;
        if (content.redefineColumns) {
            m_report->setHeaderHidden(false);
        }
        showViewType(m_state.apply(content));
        m_applying = false;
        if (focused) {
            currentView()->setFocus();
        }
        keepPlace();
    } else if (code == ENGINE_MSG_POPUP_MENU) {
        preparePopup(static_cast<const ENGINE_POPUP_MENU*>(data));
    }
}

void MainList::showViewType(int type) {
    if (type == ENGINE_LVS_REPORT) {
        m_stack->setCurrentWidget(m_report);
        setFocusProxy(m_report);
        return;
    }
    if (type == ENGINE_LVS_ICON) {
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setIconSize(images::kLargeSize);
        m_icons->setWordWrap(true);
    } else {
        m_icons->setViewMode(QListView::ListMode);
        // Small icons fill rows from left to right. Any type that is not report, icon or small
        // icon ends up here as a list, filled column by column from the top.
        m_icons->setFlow(type == ENGINE_LVS_SMALLICON ? QListView::LeftToRight
                                                      : QListView::TopToBottom);
        m_icons->setIconSize(images::kSmallSize);
        m_icons->setWordWrap(false);
    }
    m_icons->setWrapping(true);
    // The selection mode belongs to each view and is not part of the shared selection model, so it
    // is copied again at each switch to the icon view.
    m_icons->setSelectionMode(m_report->selectionMode());
    m_stack->setCurrentWidget(m_icons);
    setFocusProxy(m_icons);
}

void MainList::sendEvent(HWND owner, ENGINE_UI_EVENT& event) {
    m_link.call(owner, ENGINE_REQ_UI_EVENT, &event);
}

void MainList::sendListEvent(int kind, int value) {
    // A changed layout goes out as an event of its own before this one, so the engine knows the
    // new columns when the row or column event arrives.
    checkLayout();
    ENGINE_UI_EVENT event{};
    event.kind = kind;
    event.dialogId = -1;
    event.controlId = -1;
    event.data.row = value; // the row, or the column of a column click (the same word)
    sendEvent(handleOf(this), event);
}

void MainList::checkLayout() {
    ColumnLayout changes;
    if (!m_state.checkLayout(changes)) {
        return;
    }
    ENGINE_UI_EVENT event{};
    writeLayoutEvent(m_variant, changes, event);
    event.dialogId = -1;
    event.controlId = -1;
    sendEvent(nullptr, event);
}

void MainList::mouseEvent(QAbstractItemView* view, QPoint pos, int kind) {
    QModelIndex index = view->indexAt(pos);
    // A click on empty space or on a child item gives -1. That is still stored and sent, so a
    // click below the last row tells the engine that no row is selected.
    int row = index.isValid() && !index.parent().isValid() ? index.row() : -1;
    if (row >= m_state.rowCount()) {
        row = -1;
    }
    m_state.setSelectedRow(row);
    sendListEvent(kind, row);
}

bool MainList::keyEvent(QKeyEvent* event) {
    if (!m_variant.listKeys) {
        // Brisolt's list takes no keyboard input.
        return true;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // A code of 0 means there is no shortcut for the key, so Ctrl+Home, for example, stays
        // with the view. Otherwise dialogId carries the key code: Ctrl+C sends 67.
        if (int code = shortcutKeyCode(event)) {
            ENGINE_UI_EVENT record{};
            record.kind = ENGINE_EVENT_SHORTCUT_KEY;
            record.dialogId = code;
            sendEvent(nullptr, record);
            // The engine acts on the key; the view does not select on its own as well.
            return true;
        }
        return false;
    }
    const int key = event->key();
    // The Enter key of the keypad arrives with the keypad modifier. With that bit removed it
    // counts as a plain Enter, while Shift+Enter still goes on to the view.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Enter opens the current item as a double click on it does.
        if (int row = m_state.selectedRow(); row != -1) {
            // With no selected row nothing is sent, but the key is still taken from the view.
            sendListEvent(ENGINE_EVENT_LIST_DBLCLK, row);
        }
        return true;
    }
    // This path calls checkLayout itself, because sendEvent makes no layout check of its own as
    // sendListEvent does.
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        // The engine deletes the item through its own Delete command.
        checkLayout();
        ENGINE_UI_EVENT record{};
        record.kind = ENGINE_EVENT_SHORTCUT_KEY;
        record.dialogId = ENGINE_KEY_DELETE;
        sendEvent(nullptr, record);
        return true;
    }
    // The view moves its current row (arrows, Home, End, Page Up and Down, type-ahead); each
    // change is reported as it happens. Up and Down report the row even when it stays.
    m_inKey = true;
    // Cleared for this key, so that afterKeyEvent sees only a report made while the view was
    // handling it. reportRow sets it.
    m_keyReported = false;
    return false;
}

void MainList::afterKeyEvent(QKeyEvent* event) {
    const int key = event->key();
    // Read before the reset below. Down on the last row leaves the current row as it is, so no
    // change signal comes and the flag is still false; the row is then reported from here.
    const bool reported = m_keyReported;
    m_inKey = false;
    m_keyReported = false;
    if (!reported && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        int row = m_state.selectedRow();
        // With no selected row, Down reports row 0 if the list has rows, while Up reports nothing.
        if (row == -1 && key == Qt::Key_Down && m_state.rowCount() > 0) {
            row = 0;
        }
        if (row != -1) {
            reportRow(row);
        }
    }
}

void MainList::keepPlace() {
    QAbstractItemView* view = currentView();
    const QModelIndex current = view->currentIndex();
    if (current.isValid()) {
        view->scrollTo(current);
    }
    QWidget* window = this->window();
    // Focus held by another widget of this window is left where it is, and so are the keys of an
    // open modal dialog or popup. The list takes the focus only when nothing in its active window
    // has it.
    if (window->isActiveWindow() && QApplication::activeModalWidget() == nullptr &&
        QApplication::activePopupWidget() == nullptr &&
        (QApplication::focusWidget() == nullptr ||
         QApplication::focusWidget()->window() != window)) {
        view->setFocus(Qt::OtherFocusReason);
    }
}

void MainList::typeAhead(const QString& search) {
    QAbstractItemView* view = currentView();
    QAbstractItemModel* model = m_report->model();
    const int rows = model->rowCount();
    if (search.isEmpty() || rows == 0) {
        m_typed.clear();
        return;
    }
    // The pause is measured from the previous letter, not from the first, because the timer
    // restarts with each one. "a" and then "b" in time search for "ab"; after a longer pause "b"
    // starts afresh.
    const bool fresh =
        !m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval();
    m_typedAt.restart();
    m_typed = fresh ? search : m_typed + search;
    // A letter typed again and again steps through the rows it begins, as in file lists.
    const bool sameKey =
        m_typed.size() > 1 && m_typed.count(m_typed.back()) == qsizetype(m_typed.size());
    // Typing "a" three times makes "aaa", which is searched as "a" from the row below the current
    // one, so each press moves on to the next match.
    const QString wanted = sameKey ? QString(m_typed.back()) : m_typed;
    const QModelIndex currentIndex = view->currentIndex();
    const int current = currentIndex.isValid() ? currentIndex.row() : -1;
    // A new search starts below the current row; a longer one may stay on it.
    const int start = current < 0 ? 0 : (fresh || sameKey ? current + 1 : current) % rows;
    // The order of this list is the order of preference. With column 2 sorted and three visible
    // columns in their normal places it is 2, 0, 1.
    QList<int> columns;
    if (m_state.sortColumn() >= 0 && m_state.sortColumn() < m_report->columnCount()) {
        columns.append(m_state.sortColumn());
    }
    QHeaderView* header = m_report->header();
    // The walk follows the columns as displayed, so one that was dragged to the front is tried
    // early. The model is still addressed by the logical index.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!columns.contains(logical) && !header->isSectionHidden(logical)) {
            columns.append(logical);
        }
    }
    // Columns are the outer loop, so a match in an earlier column wins even when a later column
    // has one nearer to the start row. With 5 rows and a start of 3, the rows are tried as 3, 4,
    // 0, 1, 2.
    for (int column : columns) {
        for (int k = 0; k < rows; ++k) {
            const int row = (start + k) % rows;
            if (model->index(row, column)
                    .data()
                    .toString()
                    .startsWith(wanted, Qt::CaseInsensitive)) {
                // Making the row current fires currentRowChanged, which reports it to the engine.
                // Without a match the current row stays and the typed text is kept for the next
                // letter.
                view->setCurrentIndex(model->index(row, 0));
                view->scrollTo(view->currentIndex());
                return;
            }
        }
    }
}

void MainList::currentRowChanged(const QModelIndex& current) {
    if (current.isValid() && current.column() != 0) {
        // The current cell stays in the first column (a click may land in another): type-ahead
        // matches the items' first column, as the list's own names are there.
        m_report->selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                                    QItemSelectionModel::NoUpdate);
        return;
    }
    // Rows set by an engine definition are known to the engine already, and rows changed by a
    // mouse press are reported by mouseEvent.
    if (m_applying || m_report->inMouse() || m_icons->inMouse()) {
        return;
    }
    int row = current.isValid() && !current.parent().isValid() ? current.row() : -1;
    if (row >= m_state.rowCount()) {
        row = -1;
    }
    if (row != -1) {
        // The row the engine acts on is the highlighted one.
        QItemSelectionModel* selection = m_report->selectionModel();
        // The current row can change without being selected, so the highlight is brought to it
        // before the engine is told.
        if (!selection->isSelected(current)) {
            selection->select(current,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    // The row is already the one stored, so there is nothing new to send. If Up or Down led here,
    // afterKeyEvent still reports it.
    if (row == m_state.selectedRow()) {
        return;
    }
    reportRow(row);
}

void MainList::reportRow(int row) {
    // Takes the value of m_inKey, so only a report made during the view's handling of a key counts
    // as that key's own. The row is stored before the event goes out, so a change signal for the
    // same row during the call ends at the comparison in currentRowChanged.
    m_keyReported = m_inKey;
    m_state.setSelectedRow(row);
    sendListEvent(ENGINE_EVENT_LIST_CLICK, row);
}

void MainList::columnClicked(int logical) {
    m_state.setSortColumn(logical);
    // The engine gets the number stored with the header item, and the logical index only where
    // none is stored. If column 1 carries 3, type-ahead prefers column 1 while the engine is sent
    // 3.
    QVariant subItem = m_report->headerItem()->data(logical, Qt::UserRole);
    sendListEvent(ENGINE_EVENT_COLUMN_CLICK, subItem.isValid() ? subItem.toInt() : logical);
}

void MainList::preparePopup(const ENGINE_POPUP_MENU* popup) {
    if (!WindowRegistry::instance().frameReady() || popup->items == nullptr) {
        return;
    }
    QList<PopupItem> items;
    {
        // The lock covers just this copying loop. It ends with the inner block, before the timer
        // is set.
        BlockLock lock(popup);
        for (int i = 0; i < popup->itemCount; ++i) {
            const ENGINE_MENU_ITEM& source = popup->items[i];
            PopupItem item;
            item.separator = source.separator != 0;
            if (!item.separator) {
                item.commandId = source.commandId;
                item.text = text::fromEngine(m_variant, source.text, text::kBlockUnits);
                item.enabled = source.enabled != 0;
            }
            items.append(item);
        }
    }
    // Shown once the request that delivered it has been released.
    ShellTimers::instance().set(
        this,
        [this, items] {
            // The lambda works on its own copy of the items. An entry without text that is not a
            // separator is left out of the menu.
            QMenu menu(this);
            for (const PopupItem& item : items) {
                if (item.separator) {
                    menu.addSeparator();
                } else if (!item.text.isEmpty()) {
                    QAction* action = menu.addAction(item.text);
                    action->setData(item.commandId);
                    action->setEnabled(item.enabled);
                }
            }
            // The menu opens at the cursor's place at this moment, not where the click was. exec
            // returns null when the menu is dismissed, and then no command is sent.
            QAction* chosen = menu.exec(QCursor::pos());
            if (chosen != nullptr) {
                ENGINE_UI_EVENT event{};
                event.kind = ENGINE_EVENT_COMMAND;
                event.dialogId = chosen->data().toInt();
                sendEvent(nullptr, event);
            }
        },
        kPopupDelayMs);
}

} // namespace shell
