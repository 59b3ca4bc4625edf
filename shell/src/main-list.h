// The main list: the only view of the main window. It renders the engine's list definitions in one
// model shown as a report, icon, small-icon or list view, reports clicks, double clicks, right
// clicks, column clicks, keys and column layout changes to the engine as request-7 events, and
// shows the engine's context menu.
#pragma once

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_inDoubleClick = false;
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
    void columnClicked(int logical);
    void preparePopup(const ENGINE_POPUP_MENU* popup);
    void sendEvent(HWND owner, ENGINE_UI_EVENT& event);

    const Variant& m_variant;
    EngineLink& m_link;
    QStackedLayout* m_stack;
    MainListView<QTreeWidget>* m_report;
    MainListView<QListView>* m_icons;
    ListViewState m_state;
};

} // namespace shell
