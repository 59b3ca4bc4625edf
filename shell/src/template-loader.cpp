// Building dialog templates (through the template builder library), and langload's dialog
// builder.
#include "template-loader.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>

#include <string>

#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "ui-services.h"
#include "uitemplates/uitemplates.h"
#include "windows.h"

namespace shell {

namespace {

// The template builder, loaded at the first template and kept (the widgets it built live on).
decltype(&UiTemplateBuild) templateBuilder() {
    // The initialiser runs once, so a failed load is remembered as well: later templates get null
    // without another attempt or another log entry.
    static const auto build = [] {
        HMODULE module = platform::os::loadModule("uitemplates");
        if (module == nullptr) {
            platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                     "the dialog-template builder cannot be loaded: " +
                                         platform::os::moduleLoadError());
            return decltype(&UiTemplateBuild)(nullptr);
        }
        return reinterpret_cast<decltype(&UiTemplateBuild)>(
            platform::os::moduleSymbol(module, "UiTemplateBuild"));
    }();
    return build;
}

// The builder takes a plain function and a context pointer, so the caller's std::function travels
// as the context and is unpacked here. An empty one yields a plain widget.
QWidget* makeRootOf(void* context, QWidget* parent) {
    const auto& makeRoot = *static_cast<const std::function<QWidget*(QWidget*)>*>(context);
    return makeRoot ? makeRoot(parent) : new QWidget(parent);
}

constexpr UINT kWmInitDialog = 0x0110;
constexpr UINT kWmCommand = 0x0111;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// A dialog of langload's dialog calls: commands go to the caller's dialog procedure.
class BuilderDialog final : public QDialog {
public:
    BuilderDialog(QWidget* parent, VQ_DLGPROC proc) : QDialog(parent), m_proc(proc) {}

    // The common path of button clicks, Enter and Esc. The procedure is asked first; only a zero
    // answer, or having no procedure, lets ids 1 and 2 end the dialog with that id as its result.
    // Any other id leaves it open, so a procedure can refuse OK by returning non-zero.
    void command(int id) {
        intptr_t handled = m_proc ? m_proc(handleOf(this), kWmCommand, uintptr_t(id), 0) : 0;
        if (handled == 0 && (id == kIdOk || id == kIdCancel)) {
            done(id);
        }
    }
    // QDialog calls this for Esc and when the window is closed, so both give the procedure its
    // say. There is no loop, since command() ends the dialog through done(), which does not come
    // back here.
    void reject() override { command(kIdCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Caught before QDialog sees the key, as QDialog would click its default button, which
        // need not be control 1.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            command(kIdOk);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    VQ_DLGPROC m_proc;
};

BuilderDialog* buildForCaller(const VQ_DIALOG_TEMPLATE* dialog, HWND parent, VQ_DLGPROC proc,
                              intptr_t initParam) {
    if (dialog == nullptr) {
        return nullptr;
    }
    BuilderDialog* window = nullptr;
    LoadedTemplate loaded =
        buildTemplate(*dialog, QtUiServices::ownerWindow(parent), [&](QWidget* p) {
            // Keeps the typed pointer, because the template result hands the root back only as a
            // QWidget.
            window = new BuilderDialog(p, proc);
            return window;
        });
    // Still null when the root maker was never called, for instance when the template has no XML
    // or the builder library did not load.
    if (window == nullptr) {
        delete loaded.root;
        return nullptr;
    }
    for (const auto& [id, widget] : loaded.controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) {
            const int controlId = id;
            // The window is the connection's context object, so the connection ends with it and
            // the captured pointer is not used afterwards.
            QObject::connect(button, &QAbstractButton::clicked, window,
                             [window, controlId] { window->command(controlId); });
        }
    }
    // Sent once the controls exist and before either caller shows the window, so the procedure can
    // fill them in unseen. Its return value is not used.
    if (proc) {
        proc(handleOf(window), kWmInitDialog, 0, initParam);
    }
    return window;
}

HWND createForCaller(void*, HMODULE, const VQ_DIALOG_TEMPLATE* dialog, HWND parent, VQ_DLGPROC proc,
                     intptr_t initParam) {
    BuilderDialog* window = buildForCaller(dialog, parent, proc, initParam);
    if (window == nullptr) {
        return nullptr;
    }
    // The caller receives only a handle and nothing here keeps the pointer, so the dialog has to
    // delete itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return handleOf(window);
}

intptr_t runForCaller(void*, HMODULE, const VQ_DIALOG_TEMPLATE* dialog, HWND parent,
                      VQ_DLGPROC proc, intptr_t initParam) {
    BuilderDialog* window = buildForCaller(dialog, parent, proc, initParam);
    if (window == nullptr) {
        // Tells a dialog that could not be built from one that ended with a control id such as 1
        // or 2.
        return -1;
    }
    int result = window->exec();
    delete window;
    return result;
}

const VQ_DIALOG_BUILDER kBuilder = {nullptr, &createForCaller, &runForCaller};

} // namespace

bool findTemplate(HMODULE module, int id, VQ_DIALOG_TEMPLATE& out) {
    // Ids run from 1 to 65535; the lookup name is the number after a hash sign, so 101 is sought
    // as "#101".
    if (module == nullptr || id <= 0 || id > 0xFFFF) {
        return false;
    }
    std::string name = "#" + std::to_string(id);
    return VQGetDialogTemplate(module, name.c_str(), &out) != 0;
}

LoadedTemplate buildTemplate(const VQ_DIALOG_TEMPLATE& dialog, QWidget* parent,
                             const std::function<QWidget*(QWidget* parent)>& makeRoot) {
    LoadedTemplate loaded;
    if (dialog.uiXml == nullptr) {
        return loaded;
    }
    const auto build = templateBuilder();
    if (build == nullptr) {
        return loaded;
    }
    char error[512];
    // The const_cast only serves the untyped context parameter: makeRootOf reads the function as
    // const again. The error buffer is read only when no root comes back.
    loaded.root =
        build(dialog.uiXml, dialog.uiXmlSize, parent, &makeRootOf,
              const_cast<std::function<QWidget*(QWidget*)>*>(&makeRoot), error, sizeof error);
    if (loaded.root == nullptr) {
        platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                 "dialog template " + std::to_string(dialog.id) + ": " + error);
        return loaded;
    }
    for (DWORD i = 0; i < dialog.controlCount && dialog.controls != nullptr; ++i) {
        const VQ_DIALOG_CONTROL& control = dialog.controls[i];
        QString name = QString::fromUtf8(control.objectName ? control.objectName : "");
        // findChild searches descendants only, so the root's own name is compared first. A control
        // whose widget is not found is left out, so the list can be shorter than the template's
        // control count.
        QWidget* widget = loaded.root->objectName() == name
                              ? loaded.root
                              : loaded.root->findChild<QWidget*>(name);
        if (widget != nullptr) {
            loaded.controls.append({control.ctrlId, widget});
        }
    }
    return loaded;
}

void installDialogBuilder() {
    VQSetDialogBuilder(&kBuilder);
}

void removeDialogBuilder() {
    VQSetDialogBuilder(nullptr);
}

} // namespace shell
