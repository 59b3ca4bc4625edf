// Building dialog templates with QUiLoader, and langload's dialog builder.
#include "template-loader.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QUiLoader>

#include <memory>
#include <string>

#include "platform/os/log.h"
#include "ui-services.h"
#include "windows.h"

namespace shell {

namespace {

// Empties the library paths for what is constructed after it, until restore(). QUiLoader's
// constructor loads every designer plugin it finds under the library paths (and whatever those
// pull in: Qt Quick, QML); the templates use Qt's own widgets only, so it is given none.
class WithoutLibraryPaths {
protected:
    WithoutLibraryPaths() : m_saved(QCoreApplication::libraryPaths()) {
        QCoreApplication::setLibraryPaths({});
    }
    void restore() { QCoreApplication::setLibraryPaths(m_saved); }

private:
    QStringList m_saved;
};

// Builds templates, the top widget of each through the caller's makeRoot (or as a plain widget).
// One loader serves every build of the process (on the user-interface thread); a build that
// starts inside another's makeRoot gets a loader of its own.
class PageLoader final : private WithoutLibraryPaths, public QUiLoader {
public:
    PageLoader() { restore(); }

    QWidget* build(QIODevice* xml, QWidget* parent,
                   const std::function<QWidget*(QWidget*)>& makeRoot) {
        const std::function<QWidget*(QWidget*)>* outerRoot = m_makeRoot;
        const bool outerMade = m_rootMade;
        m_makeRoot = &makeRoot;
        m_rootMade = false;
        QWidget* root = load(xml, parent);
        m_makeRoot = outerRoot;
        m_rootMade = outerMade;
        return root;
    }
    bool building() const { return m_makeRoot != nullptr; }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (!m_rootMade) {
            m_rootMade = true;
            QWidget* root = m_makeRoot && *m_makeRoot ? (*m_makeRoot)(parent) : new QWidget(parent);
            root->setObjectName(name);
            return root;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    const std::function<QWidget*(QWidget*)>* m_makeRoot = nullptr;
    bool m_rootMade = false;
};

PageLoader& sharedLoader() {
    static PageLoader* loader = new PageLoader; // kept until exit, like the widgets it built
    return *loader;
}

constexpr UINT kWmInitDialog = 0x0110;
constexpr UINT kWmCommand = 0x0111;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// A dialog of langload's dialog calls: commands go to the caller's dialog procedure.
class BuilderDialog final : public QDialog {
public:
    BuilderDialog(QWidget* parent, VQ_DLGPROC proc) : QDialog(parent), m_proc(proc) {}

    void command(int id) {
        intptr_t handled = m_proc ? m_proc(handleOf(this), kWmCommand, uintptr_t(id), 0) : 0;
        if (handled == 0 && (id == kIdOk || id == kIdCancel)) {
            done(id);
        }
    }
    void reject() override { command(kIdCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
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
            window = new BuilderDialog(p, proc);
            return window;
        });
    if (window == nullptr) {
        delete loaded.root;
        return nullptr;
    }
    for (const auto& [id, widget] : loaded.controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) {
            const int controlId = id;
            QObject::connect(button, &QAbstractButton::clicked, window,
                             [window, controlId] { window->command(controlId); });
        }
    }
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
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return handleOf(window);
}

intptr_t runForCaller(void*, HMODULE, const VQ_DIALOG_TEMPLATE* dialog, HWND parent,
                      VQ_DLGPROC proc, intptr_t initParam) {
    BuilderDialog* window = buildForCaller(dialog, parent, proc, initParam);
    if (window == nullptr) {
        return -1;
    }
    int result = window->exec();
    delete window;
    return result;
}

const VQ_DIALOG_BUILDER kBuilder = {nullptr, &createForCaller, &runForCaller};

} // namespace

bool findTemplate(HMODULE module, int id, VQ_DIALOG_TEMPLATE& out) {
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
    QByteArray xml(dialog.uiXml, qsizetype(dialog.uiXmlSize));
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<PageLoader> own;
    PageLoader* loader = &sharedLoader();
    if (loader->building()) {
        own = std::make_unique<PageLoader>();
        loader = own.get();
    }
    loaded.root = loader->build(&buffer, parent, makeRoot);
    if (loaded.root == nullptr) {
        platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                 "dialog template " + std::to_string(dialog.id) + ": " +
                                     loader->errorString().toStdString());
        return loaded;
    }
    for (DWORD i = 0; i < dialog.controlCount && dialog.controls != nullptr; ++i) {
        const VQ_DIALOG_CONTROL& control = dialog.controls[i];
        QString name = QString::fromUtf8(control.objectName ? control.objectName : "");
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
