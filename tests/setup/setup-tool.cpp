// The setup tool run in this process.
#include "setup-tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>

#include "images.h"
#include "main-frame.h"
#include "main-list.h"
#include "shell.h"
#include "variant.h"

namespace setuptest {

namespace {

// Starts the shell once in the constructor and then reads its main frame's list widget directly,
// so callers see what the window shows. Readiness is judged by comparing row icons with a listed
// image. Nothing is cached between calls: rows and icons change only while events are processed,
// which the wait loop does between its looks at the list.
bool sameImage(const QIcon& a, const QIcon& b) {
    const QSize size(16, 16);
    return !a.isNull() && !b.isNull() && a.pixmap(size).toImage() == b.pixmap(size).toImage();
}

bool savePixmap(const QPixmap& pixmap, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return !pixmap.isNull() && pixmap.save(path, "PNG");
}

} // namespace

SetupTool::SetupTool() {
    shell::Shell::Options options;
    options.variant = &shell::kBrisolt;
    m_shell = std::make_unique<shell::Shell>(std::move(options));
    m_started = m_shell->start();
    if (m_started && frame() != nullptr) {
        frame()->resize(760, 420);
    }
}

// Defined here because unique_ptr needs the complete Shell type to delete it, and the header only
// forward-declares it.
SetupTool::~SetupTool() = default;

bool SetupTool::started() const {
    return m_started && frame() != nullptr;
}

shell::MainFrame* SetupTool::frame() const {
    return m_shell ? m_shell->frame() : nullptr;
}

std::vector<std::pair<std::string, std::string>> SetupTool::rows() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!started()) {
        return out;
    }
    QTreeWidget* view = frame()->list()->reportView();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        // Copies the texts, so the result stays valid when later events change or delete the
        // items.
        out.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
    }
    return out;
}

int SetupTool::readyRows() const {
    if (!started()) {
        return 0;
    }
    QTreeWidget* view = frame()->list()->reportView();
    const QIcon ready = shell::images::listIcon(0);
    int count = 0;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        count += sameImage(view->topLevelItem(i)->icon(0), ready) ? 1 : 0;
    }
    return count;
}

bool SetupTool::waitForDevices(int devices, std::chrono::seconds bound) {
    QElapsedTimer timer;
    timer.start();
    while (started() && !m_shell->closed()) {
        // The count must match exactly: with devices 2, three ready rows keep the loop waiting
        // until the bound.
        if (static_cast<int>(rows().size()) == devices && readyRows() == devices) {
            // One more turn of the loop so the last change is painted.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return true;
        }
        // Checked after the list, so even a zero bound gets one look.
        if (timer.elapsed() > std::chrono::milliseconds(bound).count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
    return false;
}

bool SetupTool::saveWindow(const QString& path) const {
    return started() && savePixmap(frame()->grab(), path);
}

// Needs a primary screen but no started shell.
bool SetupTool::saveScreen(const QString& path) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && savePixmap(screen->grabWindow(0), path);
}

int SetupTool::exec() {
    return m_shell ? m_shell->exec() : 1;
}

} // namespace setuptest
