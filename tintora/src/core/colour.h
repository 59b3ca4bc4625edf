// The colour adjustment page without its widgets: the device's scan-to-print hue and saturation
// (screen sign throughout; the device library turns the hue's sign over both ways), the values
// being edited, the state of the restore and apply buttons, and the read and write of the values.
// The Qt page shows what this asks for and reports the user's actions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device.h"
#include "platform/os/wintypes.h"

namespace tintora {

enum class Channel { Hue, Saturation };

// What the page shows; implemented by the Qt page (and by tests).
class ColourView {
public:
    virtual ~ColourView() = default;
    // The slider of a channel shows the value; no change is reported back for it.
    virtual void showSlider(Channel channel, int value) = 0;
    // The edit field of a channel shows the value as decimal text; no change is reported back.
    virtual void showEdit(Channel channel, int value) = 0;
    // Buttons 1000 (restore) and 1001 (apply).
    virtual void setButtons(bool restoreEnabled, bool applyEnabled) = 0;
    // Builds the picture with the values applied and draws it as the device preview (1130),
    // and as the edited preview (1131) too when asked. False when the picture cannot be built.
    virtual bool drawDevicePreview(int hue, int saturation, bool alsoEdited) = 0;
    // Builds the picture with the values and draws it as the edited preview (1131).
    virtual bool drawEditedPreview(int hue, int saturation) = 0;
    // Shows the wait box (template 112) modally until finished() answers true; finished is
    // polled on the UI thread.
    virtual void runWaitBox(const std::function<bool()>& finished) = 0;
    // The page's window, the owner of its boxes.
    virtual HWND owner() = 0;
};

// Edit text of a value: empty or "-" alone (incomplete), a number from -100 to 100, or invalid.
struct EditValue {
    enum Kind { Incomplete, Number, Invalid } kind = Invalid;
    int value = 0;
};
EditValue parseEditValue(const std::string& text);

class ColourPage {
public:
    ColourPage(ColourView& view, DeviceAccess& device, std::string address);

    // Page set-up with the picture ready (or not): values 0 and 0, both previews drawn, buttons
    // disabled. True when the device read is to follow; false when the picture could not be
    // shown (the page then stays at 0 and 0 and never reads the device).
    bool setUp();
    // Reads the values from the device under the wait box. A failed read shows text 3011 and
    // calls the program's end.
    void reloadFromDevice();
    void onSliderMoved(Channel channel, int position);
    void onEditChanged(Channel channel, const std::string& text);
    void onRestore();
    void onApply();
    // Writes the current values; true when the device took them (text 3019 when not).
    bool applyToDevice();

    // The current values differ from the device's (the close question asks then).
    bool changed() const { return m_changed; }
    int current(Channel c) const { return c == Channel::Hue ? m_hue : m_saturation; }
    int deviceValue(Channel c) const {
        return c == Channel::Hue ? m_deviceHue : m_deviceSaturation;
    }

    // Called when a failed colour read ends the program.
    void setOnReadFailed(std::function<void()> fn) { m_onReadFailed = std::move(fn); }
    // The longest the wait box waits for the device library's answer before it gives up.
    static uint64_t readBoundMs(const COMM_TIMING& timing);

private:
    int& currentRef(Channel c) { return c == Channel::Hue ? m_hue : m_saturation; }
    void showAll();
    // Edited preview, then the changed flag and both buttons (only after a preview was drawn).
    void afterCurrentChanged();
    void showDeviceValues();

    ColourView& m_view;
    DeviceAccess& m_device;
    std::string m_address;
    int m_hue = 0;
    int m_saturation = 0;
    int m_deviceHue = 0;
    int m_deviceSaturation = 0;
    bool m_changed = false;
    bool m_pictureOk = false;
    std::function<void()> m_onReadFailed;
};

} // namespace tintora
