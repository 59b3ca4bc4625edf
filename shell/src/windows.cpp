// The window registry.
#include "windows.h"

namespace shell {

MessageTarget::~MessageTarget() = default;

WindowRegistry& WindowRegistry::instance() {
    static WindowRegistry registry;
    return registry;
}

MessageTarget* WindowRegistry::mainWindowTarget() const {
    // Null both for an empty or destroyed window and for a widget that does not implement
    // MessageTarget.
    return dynamic_cast<MessageTarget*>(m_mainWindow.data());
}

MessageTarget* WindowRegistry::mainListTarget() const {
    return dynamic_cast<MessageTarget*>(m_mainList.data());
}

MessageTarget* WindowRegistry::topDialogTarget() const {
    return dynamic_cast<MessageTarget*>(topDialog());
}

void WindowRegistry::pushDialog(QWidget* dialog) {
    m_dialogs.append(dialog);
}

void WindowRegistry::removeDialog(QWidget* dialog) {
    // Walks backwards so that a removal does not shift entries still to be visited. Entries whose
    // dialog is already destroyed go too.
    for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
        if (m_dialogs.at(i) == dialog || m_dialogs.at(i).isNull()) {
            m_dialogs.removeAt(i);
        }
    }
}

QWidget* WindowRegistry::topDialog() const {
    for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
        // A QPointer turns null when its dialog is destroyed, so the next live one beneath counts
        // as the top.
        if (!m_dialogs.at(i).isNull()) {
            return m_dialogs.at(i);
        }
    }
    return nullptr;
}

int WindowRegistry::dialogCount() const {
    int count = 0;
    for (const QPointer<QWidget>& dialog : m_dialogs) {
        count += dialog.isNull() ? 0 : 1;
    }
    return count;
}

QList<QWidget*> WindowRegistry::dialogs() const {
    QList<QWidget*> open;
    for (qsizetype i = m_dialogs.size() - 1; i >= 0; --i) {
        if (!m_dialogs.at(i).isNull()) {
            open.append(m_dialogs.at(i));
        }
    }
    return open;
}

QWidget* WindowRegistry::windowOf(HWND handle) const {
    // An empty slot's handle is null too and would match below.
    if (handle == nullptr) {
        return nullptr;
    }
    // The handle is only compared until it matches a live window; a stale one is not dereferenced.
    if (handleOf(m_mainWindow) == handle || handleOf(m_mainList) == handle) {
        return static_cast<QWidget*>(handle);
    }
    for (const QPointer<QWidget>& dialog : m_dialogs) {
        if (!dialog.isNull() && handleOf(dialog) == handle) {
            return dialog;
        }
    }
    return nullptr;
}

void WindowRegistry::clear() {
    m_mainWindow.clear();
    m_mainList.clear();
    m_dialogs.clear();
    // The registry outlives the windows; a flag left set would make the next main window count as
    // ready too early.
    m_frameReady = false;
    m_frameShown = false;
}

} // namespace shell
