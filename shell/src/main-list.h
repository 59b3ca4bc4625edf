// The main list: the only view of the main window. It renders the engine's list definitions in one
// model shown as a report, icon, small-icon or list view, reports clicks, double clicks, right
// clicks, column clicks, keys and column layout changes to the engine as request-7 events, and
// shows the engine's context menu.
#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

#include "list-view.h"
#include "windows.h"

namespace shell {

class EngineLink;

// A view of the main list that tells the list about the mouse after its own handling, and lets
// it take keys first.
template <class View> class MainListView : public View {
public:
    using View::View;
    std::function<void(QPoint, int kind)> onMouse;
    std::function<bool(QKeyEvent*)> onKey;
    // Runs after the view's own handling of a key that onKey left to it.
    std::function<void(QKeyEvent*)> afterKey;
    // Takes the view's type-ahead (the text typed so far is the list's to match).
    std::function<void(const QString&)> onSearch;
    // True while the view handles a mouse press or double click: the row the press makes current
    // is reported by the mouse event itself.
    bool inMouse() const { return m_inMouse; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    bool m_inDoubleClick = false;
    bool m_inMouse = false;
};

class MainList : public QWidget, public MessageTarget {
public:
    MainList(const Variant& variant, EngineLink& link, QWidget* parent);

    // The view's initial update: registers the list and sends request 5.
    void initialUpdate();
    void engineMessage(int code, void* data) override;
    // Reports a changed column layout (kind 9); runs before list events and frame commands.
    void checkLayout();

    QTreeWidget* reportView() const { return m_report; }
    QListView* iconView() const { return m_icons; }
    QAbstractItemView* currentView() const;
    const ListViewState& state() const { return m_state; }

private:
    void showViewType(int type);
    void mouseEvent(QAbstractItemView* view, QPoint pos, int kind);
    bool keyEvent(QKeyEvent* event);
    void afterKeyEvent(QKeyEvent* event);
    // Type-ahead: the row whose text begins with what was typed (its letters within the
    // keyboard interval of each other), in the sort column first, then in the other columns from
    // the left (the number, then the name), from the current row on and round.
    void typeAhead(const QString& search);
    // The current row (if any) in view, and the keyboard with the list when the window is the
    // active one and nothing of it holds the keys.
    void keepPlace();
    // The view's current row changed (a key, type-ahead, or the view itself): the engine is told
    // at once, as a click on that row, so the next command acts on the row the user sees.
    void currentRowChanged(const QModelIndex& current);
    void reportRow(int row);
    void columnClicked(int logical);
    void preparePopup(const ENGINE_POPUP_MENU* popup);
    void sendEvent(HWND owner, ENGINE_UI_EVENT& event);
    // A layout check, then a main-list event (kinds 4, 5, 6, 8) with its row or column.
    void sendListEvent(int kind, int value);

    const Variant& m_variant;
    EngineLink& m_link;
    QStackedLayout* m_stack;
    MainListView<QTreeWidget>* m_report;
    MainListView<QListView>* m_icons;
    ListViewState m_state;
    // Set while an engine definition is applied: the rows it selects are the engine's own.
    bool m_applying = false;
    // Set while a key is handled: whether the key's own handling reported a row.
    bool m_inKey = false;
    bool m_keyReported = false;
    QString m_typed;
    QElapsedTimer m_typedAt;
};

} // namespace shell
