// The density adjustment page (template 140): adjust from the scanner's measurement, or send a
// kept table file. The page logic (tintora::DensityPage) decides; this widget shows and reports.
#pragma once

#include <QWidget>

#include <memory>

#include "density.h"

class QLineEdit;
class QPushButton;

namespace tintora::ui {

class DensityPageWidget final : public QWidget, public DensityView {
public:
    DensityPageWidget(QWidget* parent, DeviceAccess& device, const std::string& address);

    void setUp();
    DensityPage& logic() { return *m_logic; }
    ToneCurves& curves() { return m_curves; }

    // DensityView
    void setAdjustEnabled(bool enabled) override;
    void setBrowseEnabled(bool enabled) override;
    void setSendEnabled(bool enabled) override;
    std::string fileName() override;
    void setFileName(const std::string& name) override;
    HWND owner() override;

private:
    ToneCurves m_curves;
    std::unique_ptr<DensityPage> m_logic;
    QPushButton* m_adjust = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_send = nullptr;
    QLineEdit* m_file = nullptr;
};

} // namespace tintora::ui
