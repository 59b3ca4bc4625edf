// A user's session with an installed program, played inside the program itself: the package test
// preloads this library (LD_PRELOAD) into a program it starts offscreen. Once the program's
// application object exists, the steps of VERIRID_DRIVE (separated by ';') run one after another
// with real key and mouse events, each bounded in time; what they find goes to the file
// VERIRID_DRIVE_REPORT, one line each, and "done" after the last step. A message box shown on
// the way is reported ("message <text>") and closed with the Return key.
//
//   window             waits for the main window and reports "window <x> <y>" (its frame)
//   move <x> <y>       moves the main window there
//   add-address <a>    Options > Settings...: types the address, Add, OK
//   addresses          Options > Settings...: reports "addresses <a>,<b>,...", Cancel
//   close              closes the main window (the program then ends as a user's close ends it)
//
// A step that does not come to pass in time reports "failed <step>: <why>" and ends the program
// with exit code 3.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepBound = std::chrono::seconds(90);
constexpr int kPollMs = 50;

void report(const std::string& line) {
    const char* path = std::getenv("VERIRID_DRIVE_REPORT");
    if (!path || !*path) {
        return;
    }
    if (FILE* out = std::fopen(path, "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The program's main window while it waits for the user: its one visible main window or dialog
// (a program whose main window is a dialog), with no other window of its own in front of it;
// nothing while it is busy (a progress dialog shown) or has not shown its window yet.
QWidget* idleMainWindow() {
    QWidget* main = nullptr;
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMessageBox*>(w)) {
            continue;
        }
        if (qobject_cast<QMainWindow*>(w)) {
            main = w;
        } else if (qobject_cast<QDialog*>(w)) {
            ++dialogs;
        }
    }
    if (!main && dialogs == 1) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QDialog*>(w) && !qobject_cast<QMessageBox*>(w)) {
                main = w;
            }
        }
    } else if (dialogs > 0) {
        return nullptr;
    }
    QWidget* modal = QApplication::activeModalWidget();
    return main && (!modal || modal == main) ? main : nullptr;
}

template <typename T> T* visibleChild(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        for (T* child : top->findChildren<T*>(QString::fromLatin1(name))) {
            if (child->isVisible()) {
                return child;
            }
        }
    }
    return nullptr;
}

QAction* menuAction(QWidget* window, const QString& text) {
    auto* frame = qobject_cast<QMainWindow*>(window);
    if (!frame) {
        return nullptr;
    }
    for (QAction* entry : frame->menuBar()->actions()) {
        if (QMenu* menu = entry->menu()) {
            for (QAction* action : menu->actions()) {
                if (plain(action->text()) == text) {
                    return action;
                }
            }
        }
    }
    return nullptr;
}

// Runs the steps from the event loop: each step is a condition polled until it holds.
class Session : public QObject {
public:
    Session(std::vector<std::string> steps, QObject* parent)
        : QObject(parent), m_steps(std::move(steps)) {
        m_timer.setInterval(kPollMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
        begin();
    }

private:
    using Check = std::function<bool()>;

    void begin() {
        m_stage = 0;
        m_window = nullptr;
        m_started = Clock::now();
    }

    // Reports what is shown (to tell why a step failed) and ends the program.
    void fail(const std::string& why) {
        report("failed " + current() + ": " + why);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) {
                continue;
            }
            report("  shown: " + std::string(w->metaObject()->className()) + " \"" +
                   w->windowTitle().toStdString() + "\"" +
                   (w == QApplication::activeModalWidget() ? " (modal)" : ""));
            if (auto* frame = qobject_cast<QMainWindow*>(w)) {
                for (QAction* action : frame->menuBar()->actions()) {
                    std::string line = "  menu: " + plain(action->text()).toStdString() + ":";
                    if (QMenu* menu = action->menu()) {
                        for (QAction* item : menu->actions()) {
                            line += " \"" + plain(item->text()).toStdString() + "\"" +
                                    (item->isEnabled() ? "" : " (disabled)");
                        }
                    }
                    report(line);
                }
            }
        }
        std::fflush(nullptr);
        std::_Exit(3);
    }

    std::string current() const { return m_next < m_steps.size() ? m_steps[m_next] : "end"; }

    // Message boxes are reported and closed as a user would close them.
    bool closeMessageBoxes() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                const QPointer<QMessageBox> shown(box);
                if (!m_reported.contains(shown)) {
                    m_reported.append(shown);
                    report("message " + plain(box->text()).simplified().toStdString());
                }
                QTest::keyClick(box, Qt::Key_Return);
                return true;
            }
        }
        return false;
    }

    void poll() {
        if (closeMessageBoxes() || m_next >= m_steps.size()) {
            return;
        }
        if (Clock::now() - m_started > kStepBound) {
            fail("not done in time (stage " + std::to_string(m_stage) + ")");
        }
        if (step()) {
            ++m_next;
            begin();
            if (m_next == m_steps.size()) {
                report("done");
            }
        }
    }

    // One poll of the current step; true once it is done.
    bool step() {
        const std::vector<std::string> words = split(m_steps[m_next], ' ');
        const std::string& verb = words.empty() ? m_steps[m_next] : words[0];
        QWidget* window = m_stage == 0 ? idleMainWindow() : m_window.data();
        if (verb == "window") {
            return reportWindowOnceStill(idleMainWindow());
        }
        if (!window) {
            return false;
        }
        m_window = window;
        if (verb == "move" && words.size() == 3) {
            const QPoint target(std::atoi(words[1].c_str()), std::atoi(words[2].c_str()));
            if (m_stage == 0) {
                window->move(target);
                m_stage = 1;
            }
            return window->pos() == target;
        }
        if (verb == "add-address" && words.size() == 2) {
            return addAddress(window, QString::fromStdString(words[1]));
        }
        if (verb == "addresses") {
            return readAddresses(window);
        }
        if (verb == "close") {
            window->close();
            return true;
        }
        fail("unknown step");
        return false;
    }

    // The window's frame position once it has stayed the same over two polls.
    bool reportWindowOnceStill(QWidget* window) {
        if (!window) {
            return false;
        }
        if (m_stage == 0 || window->pos() != m_lastPos) {
            m_lastPos = window->pos();
            m_stage = 1;
            return false;
        }
        report("window " + std::to_string(m_lastPos.x()) + " " + std::to_string(m_lastPos.y()));
        return true;
    }

    // Options > Settings... of the idle main window.
    bool openSettings(QWidget* window) {
        QAction* settings = menuAction(window, QStringLiteral("Settings..."));
        if (!settings || !settings->isEnabled()) {
            return false;
        }
        // Queued: the settings page runs its own modal loop, in which this session goes on.
        QMetaObject::invokeMethod(settings, &QAction::trigger, Qt::QueuedConnection);
        return true;
    }

    bool addAddress(QWidget* window, const QString& address) {
        switch (m_stage) {
        case 0:
            m_stage = openSettings(window) ? 1 : 0;
            return false;
        case 1: {
            auto* edit = visibleChild<QLineEdit>("addressEdit");
            auto* add = visibleChild<QAbstractButton>("addButton");
            if (!edit || !add) {
                return false;
            }
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, address);
            QTest::mouseClick(add, Qt::LeftButton);
            m_stage = 2;
            return false;
        }
        case 2: {
            auto* list = visibleChild<QListWidget>("addressList");
            if (!list || list->findItems(address, Qt::MatchExactly).isEmpty()) {
                return false;
            }
            return pressAndWaitClosed("okButton");
        }
        default:
            return pageClosed();
        }
    }

    bool readAddresses(QWidget* window) {
        switch (m_stage) {
        case 0:
            m_stage = openSettings(window) ? 1 : 0;
            return false;
        case 1: {
            auto* list = visibleChild<QListWidget>("addressList");
            if (!list) {
                return false;
            }
            std::string line = "addresses ";
            for (int i = 0; i < list->count(); ++i) {
                line += (i ? "," : "") + list->item(i)->text().toStdString();
            }
            report(line);
            return pressAndWaitClosed("cancelButton");
        }
        default:
            return pageClosed();
        }
    }

    // Clicks the page's button and goes on to wait until the page has closed.
    bool pressAndWaitClosed(const char* button) {
        auto* pressed = visibleChild<QAbstractButton>(button);
        if (!pressed) {
            return false;
        }
        m_page = pressed->window();
        QTest::mouseClick(pressed, Qt::LeftButton);
        m_stage = 3;
        return pageClosed();
    }

    bool pageClosed() const { return !m_page || !m_page->isVisible(); }

    std::vector<std::string> m_steps;
    size_t m_next = 0;
    int m_stage = 0;
    Clock::time_point m_started;
    QPoint m_lastPos;
    QPointer<QWidget> m_window; // the main window the step began with
    QPointer<QWidget> m_page;
    QList<QPointer<QMessageBox>> m_reported;
    QTimer m_timer;
};

// Starts the session once the application object exists (a function run by its constructor).
void startSession() {
    const char* drive = std::getenv("VERIRID_DRIVE");
    if (!drive || !*drive) {
        return;
    }
    std::vector<std::string> steps = split(drive, ';');
    // From the event loop: the application object is whole by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [steps] {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            new Session(steps, app);
        }
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startSession)
