// Building dialog templates with QUiLoader.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QUiLoader>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/os/export-guard.h"
#include "uitemplates/uitemplates.h"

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
// One loader serves every build of the process; a build that starts inside another's makeRoot
// gets a loader of its own.
class PageLoader final : private WithoutLibraryPaths, public QUiLoader {
public:
    PageLoader() { restore(); }

    QWidget* build(QIODevice* xml, QWidget* parent, UITEMPLATE_MAKE_ROOT makeRoot, void* context) {
        const Root outer = m_root;
        m_root = {makeRoot, context, false, true};
        QWidget* root = load(xml, parent);
        m_root = outer;
        return root;
    }
    bool building() const { return m_root.building; }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (!m_root.made) {
            m_root.made = true;
            QWidget* root = m_root.make ? m_root.make(m_root.context, parent) : new QWidget(parent);
            if (root != nullptr) {
                root->setObjectName(name);
            }
            return root;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    struct Root {
        UITEMPLATE_MAKE_ROOT make = nullptr;
        void* context = nullptr;
        bool made = false;
        bool building = false;
    };
    Root m_root;
};

PageLoader& sharedLoader() {
    static PageLoader* loader = new PageLoader; // kept until exit, like the widgets it built
    return *loader;
}

} // namespace

SUITE_API QWidget* UiTemplateBuild(const char* xml, size_t size, QWidget* parent,
                                   UITEMPLATE_MAKE_ROOT makeRoot, void* context, char* error,
                                   size_t errorSize) {
    if (error != nullptr && errorSize > 0) {
        error[0] = '\0';
    }
    return platform::os::guarded<QWidget*>(nullptr, [&]() -> QWidget* {
        if (xml == nullptr) {
            return nullptr;
        }
        QByteArray bytes(xml, qsizetype(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        std::unique_ptr<PageLoader> own;
        PageLoader* loader = &sharedLoader();
        if (loader->building()) {
            own = std::make_unique<PageLoader>();
            loader = own.get();
        }
        QWidget* root = loader->build(&buffer, parent, makeRoot, context);
        if (root == nullptr && error != nullptr && errorSize > 0) {
            const QByteArray reason = loader->errorString().toUtf8();
            const size_t n = std::min(size_t(reason.size()), errorSize - 1);
            std::memcpy(error, reason.constData(), n);
            error[n] = '\0';
        }
        return root;
    });
}
