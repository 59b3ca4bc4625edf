// Tintora's windows from the dialog language module's templates (built by the suite's template
// builder), and their controls by control id.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>

#include "platform/os/wintypes.h"
#include "template-loader.h"

namespace tintora::ui {

// Template id of the dialog module; root is null when the template is missing or unreadable.
// makeRoot creates the top widget (a dialog); without it the top widget is a plain widget.
shell::LoadedTemplate buildFromTemplate(int id, QWidget* parent,
                                        const std::function<QWidget*(QWidget*)>& makeRoot = {});

// A page of a tab: template id built as the only child of host, filling it.
shell::LoadedTemplate buildPage(int id, QWidget* host);

// The control of a template with that id and kind, or null.
template <typename T> T* controlOf(const shell::LoadedTemplate& loaded, int id) {
    for (const auto& [controlId, widget] : loaded.controls) {
        if (controlId == id) {
            return qobject_cast<T*>(widget.data());
        }
    }
    return nullptr;
}

// A control the template may lack: its clicks connected, its state set, only when it is there.
template <typename Fn> void onClicked(QAbstractButton* button, QObject* context, Fn&& fn) {
    if (button) {
        QObject::connect(button, &QAbstractButton::clicked, context, std::forward<Fn>(fn));
    }
}
inline void setEnabledIf(QWidget* control, bool enabled) {
    if (control) {
        control->setEnabled(enabled);
    }
}

// Text id of the string module as a Qt string.
QString text(UINT id);
QString fromUtf8(const std::string& text);

inline HWND handleOf(QWidget* widget) {
    return static_cast<HWND>(widget);
}

// The modal wait box (template 112) shown while the device is read: caption 85, text 1012. It
// closes when finished() answers true (polled) and cannot be closed by the user.
void runWaitBox(QWidget* parent, const std::function<bool()>& finished);

// The About box (template 110): caption 166, the version line (string 167 with the version),
// the company name; button 1000 ends it.
void runAboutBox(QWidget* parent, const std::string& version);

} // namespace tintora::ui
