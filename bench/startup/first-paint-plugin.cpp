// A Qt plugin for the start-up benchmark, loaded into the program measured through
// QT_QPA_GENERIC_PLUGINS: at the first paint of a window it writes the monotonic clock's time
// (nanoseconds, 8 bytes) to the file descriptor FIRST_PAINT_FD names, once.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

namespace {

class FirstPaintWatch final : public QObject {
public:
    explicit FirstPaintWatch(int fd) : m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_fd >= 0 && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->window()->isVisible()) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const int64_t ns = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
                [[maybe_unused]] const ssize_t n = ::write(m_fd, &ns, sizeof ns);
                ::close(m_fd);
                m_fd = -1;
            }
        }
        return false;
    }

private:
    int m_fd;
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
