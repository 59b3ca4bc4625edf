// A Qt plugin for the start-up benchmark, loaded into the program measured through
// QT_QPA_GENERIC_PLUGINS: once the first frame of a window has been painted, it writes two
// 8-byte numbers to the file descriptor FIRST_PAINT_FD names, once: the monotonic clock's time
// and the processor time the process has used so far (all its threads), both in nanoseconds.
//
// A frame is painted while Qt handles the window system's expose or update request for a window:
// the window and each of its widgets get their paint event, then the frame is flushed to the
// screen. The plugin handles each such event itself (it passes it on to its receiver from within
// its event filter) so that it sees where the handling ends; the first of them during which a
// widget of a shown window was painted ends the first paint.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace {

int64_t nowNs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

class FirstPaintWatch final : public QObject {
public:
    explicit FirstPaintWatch(int fd) : m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_fd < 0) {
            return false;
        }
        const QEvent::Type type = event->type();
        if (m_handling) {
            if (type == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window()->isVisible()) {
                m_painted = true;
            }
            return false;
        }
        if (!startsAFrame(watched, type)) {
            if (type == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window()->isVisible()) {
                report(); // a paint outside a frame's handling: its start is all there is to see
            }
            return false;
        }
        m_handling = true;
        QCoreApplication::sendEvent(watched, event);
        m_handling = false;
        if (m_painted) {
            report();
        }
        return true; // handled above, once
    }

private:
    // The events whose handling paints and flushes a frame: those the window system sends a
    // window, and the update request a window's top widget sends itself.
    static bool startsAFrame(QObject* watched, QEvent::Type type) {
        if (watched->isWindowType()) {
            return type == QEvent::Expose || type == QEvent::UpdateRequest || type == QEvent::Paint;
        }
        return type == QEvent::UpdateRequest && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->isWindow();
    }

    void report() {
        const int64_t times[2] = {nowNs(CLOCK_MONOTONIC), nowNs(CLOCK_PROCESS_CPUTIME_ID)};
        [[maybe_unused]] const ssize_t n = ::write(m_fd, times, sizeof times);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    bool m_handling = false;
    bool m_painted = false;
};

} // namespace

class FirstPaintPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first-paint-plugin.json")

public:
    QObject* create(const QString& key, const QString&) override {
        const char* fd = std::getenv("FIRST_PAINT_FD");
        if (key.compare(QLatin1String("firstpaint"), Qt::CaseInsensitive) != 0 || !fd) {
            return nullptr;
        }
        auto* watch = new FirstPaintWatch(std::atoi(fd));
        qApp->installEventFilter(watch);
        return watch;
    }
};

#include "first-paint-plugin.moc"
