// The UI-thread bridge.
#include "ui-thread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>

namespace shell::uithread {

namespace {
std::atomic<QObject*> g_bridge{nullptr};
}

void attach() {
    if (g_bridge.load() == nullptr) {
        // The object belongs to the thread that creates it, and isCurrent and run compare against
        // that thread. It has no parent and is not deleted here.
        auto* object = new QObject;
        object->setObjectName(QStringLiteral("ui-thread-bridge"));
        g_bridge.store(object);
    }
}

QObject* bridge() {
    return g_bridge.load();
}

bool isCurrent() {
    QObject* object = g_bridge.load();
    return object != nullptr && QThread::currentThread() == object->thread();
}

void run(std::function<void()> fn, bool wait) {
    QObject* object = g_bridge.load();
    if (!fn || object == nullptr) {
        return;
    }
    // A blocking queued call to the caller's own thread would wait for itself forever, so the work
    // runs directly.
    if (QThread::currentThread() == object->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(object, std::move(fn),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void processPending() {
    if (isCurrent()) {
        // Delivers only queued calls to the bridge; input and paint events stay queued.
        QCoreApplication::sendPostedEvents(g_bridge.load(), QEvent::MetaCall);
    }
}

} // namespace shell::uithread
