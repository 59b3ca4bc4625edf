// The colour adjustment page (template 138): two sliders and two edit fields for hue and
// saturation, the previews of the values on the device and of the edited values, restore and
// apply. The page logic (tintora::ColourPage) decides; this widget shows and reports.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "colour.h"
#include "template-loader.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tintora::ui {

class ColourPageWidget final : public QWidget, public ColourView {
public:
    ColourPageWidget(QWidget* parent, DeviceAccess& device, const std::string& address);

    // Page set-up; posts the device read to the event loop when the picture could be shown.
    void setUp();
    ColourPage& logic() { return *m_logic; }

    // ColourView
    void showSlider(Channel channel, int value) override;
    void showEdit(Channel channel, int value) override;
    void setButtons(bool restoreEnabled, bool applyEnabled) override;
    bool drawDevicePreview(int hue, int saturation, bool alsoEdited) override;
    bool drawEditedPreview(int hue, int saturation) override;
    void runWaitBox(const std::function<bool()>& finished) override;
    HWND owner() override;

private:
    QSlider* slider(Channel c) const {
        return c == Channel::Hue ? m_hueSlider : m_saturationSlider;
    }
    QLineEdit* edit(Channel c) const { return c == Channel::Hue ? m_hueEdit : m_saturationEdit; }
    bool draw(QLabel* label, int hue, int saturation);

    std::unique_ptr<ColourPage> m_logic;
    QSlider* m_hueSlider = nullptr;
    QSlider* m_saturationSlider = nullptr;
    QLineEdit* m_hueEdit = nullptr;
    QLineEdit* m_saturationEdit = nullptr;
    QLabel* m_devicePreview = nullptr;
    QLabel* m_editedPreview = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_apply = nullptr;
    std::optional<QImage> m_picture;
};

} // namespace tintora::ui
