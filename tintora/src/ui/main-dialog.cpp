// The main dialog.
#include "main-dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <thread>

#include "lang/ids.h"
#include "settings.h"
#include "state.h"
#include "templates.h"

namespace tintora::ui {

namespace {

constexpr UINT kTextAboutEntry = lang::kStringMenuAboutColourAdjustment;
constexpr UINT kTextColourTab = lang::kStringColour;
constexpr UINT kTextDensityTab = lang::kStringCopyDensity;
// The longest the start waits for the shown window before it asks the device.
constexpr int kShowWaitMs = 1000;

} // namespace

MainDialog::MainDialog(QWidget* parent, DeviceAccess& device) : QDialog(parent), m_device(device) {}

MainDialog* MainDialog::create(DeviceAccess& device) {
    MainDialog* dialog = nullptr;
    shell::LoadedTemplate loaded =
        buildFromTemplate(lang::kPageColourMain, nullptr, [&](QWidget* parent) {
            dialog = new MainDialog(parent, device);
            return dialog;
        });
    if (!dialog) {
        delete loaded.root;
        dialog = new MainDialog(nullptr, device);
    }
    dialog->setWindowTitle(fromUtf8(MainDialogLogic::caption(dialog->windowTitle().toStdString())));
    dialog->setProperty(kInstanceName, 1);
    dialog->m_tabs = controlOf<QTabWidget>(loaded, 1100);
    onClicked(controlOf<QAbstractButton>(loaded, 1000), dialog,
              [dialog] { dialog->closeCommand(); });
    onClicked(controlOf<QAbstractButton>(loaded, 1001), dialog,
              [dialog] { dialog->m_logic.showHelp(); });
    return dialog;
}

void MainDialog::addPages() {
    if (!m_tabs) {
        return;
    }
    const std::string& address = programState().address;
    m_colour = new ColourPageWidget(m_tabs, m_device, address);
    m_colour->logic().setOnReadFailed([this] { done(QDialog::Accepted); });
    m_tabs->addTab(m_colour, text(kTextColourTab));
    if (MainDialogLogic::densityPageOffered()) {
        m_density = new DensityPageWidget(m_tabs, m_device, address);
        m_tabs->addTab(m_density, text(kTextDensityTab));
    }
    m_tabs->setCurrentIndex(0);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { tabChanged(index); });
}

void MainDialog::tabChanged(int index) {
    m_logic.pageShown(m_density && m_tabs->widget(index) == m_density);
}

void MainDialog::start() {
    adjustSize();
    // The screen of the kept position (a window kept on a screen gone comes onto this one).
    const WindowPosition kept = readWindowPosition();
    QScreen* screen = QGuiApplication::screenAt(QPoint(kept.left, kept.top));
    if (!screen) {
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    }
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    MainDialogLogic::Place place = m_logic.initialPlace(area.left(), area.top(), area.width(),
                                                        area.height(), width(), height());
    m_placedAt = QPoint(place.x, place.y);
    m_placing = true;
    move(m_placedAt);
    show();
    m_placing = false;
    // The device is asked once the window is on the screen (within a bound: a window system that
    // does not show it gets the query all the same), behind the wait box over it.
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kShowWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    QTimer::singleShot(0, this, [this] { firstExchange(); });
}

void MainDialog::firstExchange() {
    std::atomic<bool> answered{false};
    bool ok = false;
    // The firmware query runs beside the user-interface thread, which keeps the wait box
    // moving; its failure box comes up over the window, which then ends.
    std::thread query([&] {
        ok = m_device.readRevision(programState().address);
        answered = true;
    });
    runWaitBox(this, [&] { return answered.load(); });
    query.join();
    if (!ok) {
        showWarning(handleOf(this), lang::kStringDeviceDoesNotAnswer);
        done(QDialog::Accepted);
        return;
    }
    addPages();
    m_logic.pageShown(false);
    if (m_colour) {
        m_colour->setUp();
    }
    if (m_density) {
        m_density->setUp();
    }
    m_pagesReady = true;
}

void MainDialog::bringForward() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainDialog::closeCommand() {
    if (m_logic.close(m_colour ? &m_colour->logic() : nullptr, handleOf(this))) {
        done(QDialog::Rejected);
    }
}

void MainDialog::aboutCommand() {
    if (std::optional<std::string> version = MainDialogLogic::aboutVersion()) {
        runAboutBox(this, *version);
    }
    update();
}

void MainDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    closeCommand();
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc closes the program as its Close button does (asking about values not applied).
        event->accept();
        closeCommand();
        return;
    case Qt::Key_F1:
        // The help of the page shown.
        event->accept();
        m_logic.showHelp();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends neither the dialog nor a page; a focused button still takes Enter itself.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void MainDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The window system confirms the start's own placement later: only another position is a
    // move.
    QPoint at = frameGeometry().topLeft();
    if (!m_placing && isVisible() && at != m_placedAt && pos() != m_placedAt) {
        m_logic.moved(at.x(), at.y());
    }
}

void MainDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        for (QWidget* page : {static_cast<QWidget*>(m_colour), static_cast<QWidget*>(m_density)}) {
            if (page) {
                page->update();
            }
        }
    }
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    QString entry = text(kTextAboutEntry);
    if (entry.isEmpty()) {
        return;
    }
    QMenu menu(this);
    QAction* about = menu.addAction(entry);
    if (menu.exec(event->globalPos()) == about) {
        aboutCommand();
    }
}

} // namespace tintora::ui
