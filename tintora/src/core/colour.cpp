// The colour adjustment page's logic.
#include "colour.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "lang/ids.h"
#include "platform/os/clock.h"
#include "settings.h"
#include "state.h"

namespace tintora {

namespace {

// The shared string module's 1022 is the setup tool's (a changed password): this text has a
// number of its own.
constexpr UINT kTextApplied = lang::kStringDeviceTookNewSettings;
constexpr UINT kTextReadFailed = lang::kStringDeviceDoesNotAnswer;
constexpr UINT kTextInvalidValue = lang::kStringValueNotValid;
constexpr UINT kTextApplyFailed = lang::kStringHueSaturationNotTaken;

// The device library waits up to two minutes for its device lock, then makes its attempts.
constexpr uint64_t kDeviceLockWaitMs = 120'000;
constexpr uint64_t kPauseBeforeReadMs = 500;
constexpr uint64_t kMarginMs = 30'000;

// An edit field's digits, leading zeros included.
constexpr size_t kEditDigitsMax = 9;

} // namespace

// An empty text or a lone "-" is a number still being typed, so it is caught before colourValue
// can turn it down. Whatever colourValue refuses gets the defaults of EditValue: Invalid and 0.
EditValue parseEditValue(const std::string& text) {
    if (text.empty() || text == "-") {
        return {EditValue::Incomplete, 0};
    }
    if (std::optional<int> value = colourValue(text, kEditDigitsMax)) {
        return {EditValue::Number, *value};
    }
    return {};
}

ColourPage::ColourPage(ColourView& view, DeviceAccess& device, std::string address)
    : m_view(view), m_device(device), m_address(std::move(address)) {}

uint64_t ColourPage::readBoundMs(const COMM_TIMING& timing) {
    // The 0x8000 bit is masked off the retry count and the first try is added: 0x8003 gives 4
    // attempts. With a timeout of 1000 ms and an interval of 500 ms each attempt counts 2000 ms,
    // so the bound is 120,000 + 8,000 + 30,000 = 158,000 ms. Negative settings count as 0.
    uint64_t attempts = static_cast<uint64_t>(std::max(0, timing.retryCount & ~0x8000)) + 1;
    uint64_t each = static_cast<uint64_t>(std::max(0, timing.timeoutMs)) +
                    static_cast<uint64_t>(std::max(0, timing.retryIntervalMs)) + kPauseBeforeReadMs;
    return kDeviceLockWaitMs + attempts * each + kMarginMs;
}

void ColourPage::showAll() {
    for (Channel c : {Channel::Hue, Channel::Saturation}) {
        m_view.showSlider(c, current(c));
        m_view.showEdit(c, current(c));
    }
}

bool ColourPage::setUp() {
    m_hue = m_saturation = m_deviceHue = m_deviceSaturation = 0;
    m_changed = false;
    showAll();
    m_pictureOk = m_view.drawDevicePreview(m_deviceHue, m_deviceSaturation, true);
    m_view.setButtons(false, false);
    return m_pictureOk;
}

// Leaves m_changed and the buttons alone; reloadFromDevice and onRestore reset them afterwards.
void ColourPage::showDeviceValues() {
    m_hue = m_deviceHue;
    m_saturation = m_deviceSaturation;
    showAll();
    m_pictureOk = m_view.drawDevicePreview(m_deviceHue, m_deviceSaturation, true);
}

void ColourPage::reloadFromDevice() {
    // The answer reaches this object on the UI thread; the wait box polls for it.
    struct Outcome {
        std::atomic<bool> done{false};
        std::optional<ColourTexts> values;
    };
    // Shared with the callback, because the wait can end at the deadline while the answer is still
    // under way; the callback's copy then keeps the object alive after this method has returned.
    auto outcome = std::make_shared<Outcome>();
    if (!m_device.startColourRead(m_address, [outcome](std::optional<ColourTexts> values) {
            outcome->values = std::move(values);
            // Stored last and with release order, so that whoever sees done through an acquire
            // load also sees the values.
            outcome->done.store(true, std::memory_order_release);
        })) {
        return;
    }
    const uint64_t deadline = platform::os::steadyMs() + readBoundMs(communicationTiming());
    m_view.runWaitBox([&] {
        return outcome->done.load(std::memory_order_acquire) ||
               platform::os::steadyMs() >= deadline;
    });
    if (!outcome->done.load(std::memory_order_acquire)) {
        abandonColourRead();
    }
    if (!outcome->values) {
        showWarning(nullptr, kTextReadFailed);
        if (m_onReadFailed) {
            m_onReadFailed();
        }
        return;
    }
    m_deviceHue = colourValue(outcome->values->hue).value_or(0);
    m_deviceSaturation = colourValue(outcome->values->saturation).value_or(0);
    showDeviceValues();
    m_changed = false;
    m_view.setButtons(false, false);
}

void ColourPage::afterCurrentChanged() {
    if (!m_view.drawEditedPreview(m_hue, m_saturation)) {
        return;
    }
    // Compared with the device's values rather than simply set, so moving a slider back to the
    // device's value turns both buttons off again.
    m_changed = m_hue != m_deviceHue || m_saturation != m_deviceSaturation;
    m_view.setButtons(m_changed, m_changed);
}

void ColourPage::onSliderMoved(Channel channel, int position) {
    currentRef(channel) = std::clamp(position, -100, 100);
    m_view.showEdit(channel, currentRef(channel));
    afterCurrentChanged();
}

void ColourPage::onEditChanged(Channel channel, const std::string& text) {
    EditValue edit = parseEditValue(text);
    switch (edit.kind) {
    case EditValue::Incomplete:
        // Nothing to apply until the number is complete; restore stays at hand.
        m_changed = false;
        // Restore is offered even when the last complete number equals the device's, because the
        // field itself no longer shows it.
        m_view.setButtons(true, false);
        return;
    case EditValue::Number:
        // The edit field is not rewritten here: a typed "05" stays as it is while the slider goes
        // to 5.
        if (edit.value != currentRef(channel)) {
            currentRef(channel) = edit.value;
            m_view.showSlider(channel, edit.value);
        }
        afterCurrentChanged();
        return;
    case EditValue::Invalid:
        showWarning(m_view.owner(), kTextInvalidValue);
        // Falls back to the device's value, not to the last edited one: with 10 in the device and
        // 40 on the slider, a bad text gives 10. The other channel keeps its edit, so the buttons
        // may stay enabled.
        currentRef(channel) = deviceValue(channel);
        m_view.showSlider(channel, currentRef(channel));
        m_view.showEdit(channel, currentRef(channel));
        afterCurrentChanged();
        return;
    }
}

void ColourPage::onRestore() {
    showDeviceValues();
    m_changed = false;
    m_view.setButtons(false, false);
}

bool ColourPage::applyToDevice() {
    if (!m_device.setColour(m_address, std::to_string(m_hue), std::to_string(m_saturation))) {
        showWarning(m_view.owner(), kTextApplyFailed);
        return false;
    }
    // Moved only after the write succeeded; a failed write leaves the edited values still
    // different from the device's.
    m_deviceHue = m_hue;
    m_deviceSaturation = m_saturation;
    return true;
}

void ColourPage::onApply() {
    m_changed = false;
    m_view.setButtons(false, false);
    if (!applyToDevice()) {
        m_changed = true;
        m_view.setButtons(true, true);
        return;
    }
    showInformation(m_view.owner(), kTextApplied);
    // The edited preview already shows these values, so only the device preview is drawn again.
    m_view.drawDevicePreview(m_deviceHue, m_deviceSaturation, false);
}

} // namespace tintora
