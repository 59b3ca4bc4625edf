// The timer table.
#include "shell-timers.h"

namespace shell {

ShellTimers& ShellTimers::instance() {
    static ShellTimers timers;
    return timers;
}

int ShellTimers::set(QObject* window, std::function<void()> fn, int ms) {
    if (window == nullptr) {
        return -1;
    }
    // Takes the lowest free slot. A slot frees itself when its timer is destroyed, because the
    // QPointer then turns null.
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slots[size_t(i)].isNull()) {
            continue;
        }
        auto* timer = new QTimer(window);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
            // Deletion is only queued, so the slot stays taken while fn runs, although pending()
            // no longer counts the expired timer. It is requested first because fn may destroy the
            // window and the timer with it.
            timer->deleteLater();
            fn();
        });
        m_slots[size_t(i)] = timer;
        timer->start(ms);
        return i;
    }
    return -1;
}

void ShellTimers::kill(QObject* window, int slot) {
    for (int i = 0; i < kSlots; ++i) {
        QPointer<QTimer>& timer = m_slots[size_t(i)];
        // With slot 3 only index 3 passes; with -1 each occupied slot goes on to the window test.
        if ((slot != -1 && slot != i) || timer.isNull()) {
            continue;
        }
        if (window == nullptr || timer->parent() == window) {
            timer->stop();
            delete timer.data();
            timer.clear();
        }
    }
}

int ShellTimers::pending() const {
    int count = 0;
    for (const QPointer<QTimer>& timer : m_slots) {
        count += (!timer.isNull() && timer->isActive()) ? 1 : 0;
    }
    return count;
}

} // namespace shell
