// The main dialog (template 137): the colour page and, for suitable firmware, the density page
// on a tab control, with close and help. Esc closes it as Close does, F1 opens the help of the
// page shown; Enter never ends it; closing asks about colour values not yet applied.
#pragma once

#include <QDialog>

#include "colour-page.h"
#include "density-page.h"
#include "program.h"

class QTabWidget;

namespace tintora::ui {

class MainDialog final : public QDialog {
public:
    // Builds the dialog from its template with its pages.
    static MainDialog* create(DeviceAccess& device);

    // Places and shows the window; from the event loop the firmware query (the program's first
    // exchange with the device) runs behind a wait box over it, then the pages are added and
    // read the device. A failed query shows its box and ends the dialog.
    void start();
    // The pages are there (the firmware query has answered).
    bool pagesReady() const { return m_pagesReady; }
    // Brings the window (and a box open over it) to the front.
    void bringForward();
    // The close command (button 1000 and the window's close box).
    void closeCommand();
    // The About box of the window's menu.
    void aboutCommand();

    ColourPageWidget* colourPage() const { return m_colour; }
    DensityPageWidget* densityPage() const { return m_density; }
    QTabWidget* tabs() const { return m_tabs; }
    const MainDialogLogic& logic() const { return m_logic; }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    explicit MainDialog(QWidget* parent, DeviceAccess& device);
    void addPages();
    void firstExchange();
    void tabChanged(int index);

    DeviceAccess& m_device;
    MainDialogLogic m_logic;
    QTabWidget* m_tabs = nullptr;
    ColourPageWidget* m_colour = nullptr;
    DensityPageWidget* m_density = nullptr;
    bool m_placing = false;
    bool m_pagesReady = false;
    QPoint m_placedAt;
};

} // namespace tintora::ui
