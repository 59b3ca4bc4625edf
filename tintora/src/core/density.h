// The density adjustment page without its widgets: reading the scanner's measured densities,
// building the density table from the template and the two modes' curve records, downloading it,
// keeping the table sent last and the one before it, and sending a kept table file again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "curves.h"
#include "device.h"
#include "platform/os/wintypes.h"

namespace tintora {

// The density table the device takes: 3,235 bytes, the photo curves at 663 and the mixed curves
// at 1,691, everything else as in the template.
inline constexpr size_t kDensityTableSize = 3235;
inline constexpr size_t kPhotoCurvesOffset = 663;
inline constexpr size_t kMixedCurvesOffset = 1691;
inline constexpr const char* kCurrentTableFile = "CurrentAdjust.data";
inline constexpr const char* kPreviousTableFile = "PreviousAdjust.data";

// What the page shows; implemented by the Qt page (and by tests).
class DensityView {
public:
    virtual ~DensityView() = default;
    virtual void setAdjustEnabled(bool enabled) = 0; // button 1000
    virtual void setBrowseEnabled(bool enabled) = 0; // button 1003
    virtual void setSendEnabled(bool enabled) = 0;   // button 1004
    virtual std::string fileName() = 0;              // edit 1050
    virtual void setFileName(const std::string& name) = 0;
    virtual HWND owner() = 0;
};

// The outcome of a download as the device reported it: success, or the text that tells why not.
struct SendOutcome {
    bool ok = false;
    UINT textId = 0;
};
SendOutcome judgeDownload(bool callOk, const std::string& reply);

class DensityPage {
public:
    DensityPage(DensityView& view, DeviceAccess& device, ToneCurves& curves, std::string address);

    void setUp();
    void onAdjust();
    void onBrowse();
    void onSendFile();
    void onFileNameChanged();

    // The table of the device's measured densities, or nothing after the page has told why.
    std::optional<std::vector<uint8_t>> buildDensityTable();
    // Downloads a table and shows the device's verdict; true when it took the table.
    bool sendDensityTable(const std::vector<uint8_t>& table);
    // Keeps the table as CurrentAdjust.data, the one kept before as PreviousAdjust.data.
    bool saveCurrentTable(const std::vector<uint8_t>& table);

private:
    void warn(UINT textId);

    DensityView& m_view;
    DeviceAccess& m_device;
    ToneCurves& m_curves;
    std::string m_address;
};

} // namespace tintora
