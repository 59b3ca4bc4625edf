// The registry of the shell's windows through which engine messages find their target: the main
// window, the main list and the stack of open engine dialogs (the last is the top one). Window
// handles given to the engine are the windows' own addresses; the registry tells whether a handle
// an engine passes back still names a live window of the shell. Used on the UI thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/os/wintypes.h"

namespace shell {

// A window that receives engine messages (code and data block, as the engine sent them).
class MessageTarget {
public:
    virtual ~MessageTarget();
    virtual void engineMessage(int code, void* data) = 0;
};

inline HWND handleOf(QWidget* widget) {
    return static_cast<HWND>(widget);
}

// The frame of the suite's dialogs and boxes: a title with the window menu and the close
// button, no minimise or maximise button.
inline Qt::WindowFlags dialogFrameFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

// Gives a dialog that frame and keeps it at the size it has (a window manager offers no maximise
// for a window that cannot grow). Call it once the dialog has its size, before it shows.
inline void fixDialogFrame(QWidget* dialog) {
    dialog->setWindowFlags(dialogFrameFlags());
    dialog->setFixedSize(dialog->size());
}

class WindowRegistry {
public:
    static WindowRegistry& instance();

    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    void setMainList(QWidget* list) { m_mainList = list; }
    QWidget* mainWindow() const { return m_mainWindow; }
    QWidget* mainList() const { return m_mainList; }
    // The message targets of the main window, main list and top dialog; null when the slot is
    // empty (the window does not exist yet, or no engine dialog is open).
    MessageTarget* mainWindowTarget() const;
    MessageTarget* mainListTarget() const;
    MessageTarget* topDialogTarget() const;

    void pushDialog(QWidget* dialog);
    // Takes the dialog off the stack (wherever it is: a dialog destroyed under the stack).
    void removeDialog(QWidget* dialog);
    QWidget* topDialog() const;
    int dialogCount() const;
    // The open dialogs, top first.
    QList<QWidget*> dialogs() const;

    // The main window has run its ready step (status texts, progress, dialogs and popup menus are
    // ignored before).
    bool frameReady() const { return m_frameReady; }
    void setFrameReady(bool ready) { m_frameReady = ready; }
    // The main window is shown (before its ready step): engine dialogs are placed over it.
    bool frameShown() const { return m_frameShown || m_frameReady; }
    void setFrameShown(bool shown) { m_frameShown = shown; }

    // The live window of the shell a handle names, or null.
    QWidget* windowOf(HWND handle) const;
    void clear();

private:
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_mainList;
    QList<QPointer<QWidget>> m_dialogs;
    bool m_frameReady = false;
    bool m_frameShown = false;
};

} // namespace shell
