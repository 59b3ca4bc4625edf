// The density adjustment page's logic.
#include "density.h"

#include <cstring>
#include <filesystem>

#include "lang/ids.h"
#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"
#include "platform/ui/services.h"
#include "settings.h"
#include "state.h"
#include "tools/ini.h"
#include "tools/system.h"
#include "tools/text.h"

namespace tintora {

namespace {

namespace ui = platform::ui;

constexpr UINT kTextTableTaken = lang::kStringDeviceTookDensityTable;
constexpr UINT kTextSendFileQuestion = lang::kStringSendChosenDensityTableDeviceQuestion;
constexpr UINT kTextAdjustQuestion = lang::kStringComputeDensityTablesQuestion;
constexpr UINT kTextReadFailed = lang::kStringDeviceDoesNotAnswer;
constexpr UINT kTextBuildFailed = lang::kStringDensityTableCannotBeComputed;
// The shared string module's 3025 and 3026 are the setup tool's (a refused password, its device
// menu): these two texts have numbers of their own.
constexpr UINT kTextBadTableFile = lang::kStringFileNotDensityTable;
constexpr UINT kTextKeepFailed = lang::kStringDensityTableNotKept;
constexpr UINT kTextSendFailed = lang::kStringDensityTableNotConfirmed;
constexpr UINT kTextDeviceRefused = lang::kStringDeviceRefusedDensityTable;

// The length is tested first, so a reply shorter than the prefix never matches.
bool startsWith(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && CompareCaseN(text.c_str(), prefix, static_cast<int>(n)) == 1;
}

// A table the program keeps: a file of the suite folder, written where the suite's settings
// files are written (the user's folder of an installed suite).
std::string keptTablePath(const char* name) {
    std::optional<std::string> path = suiteFilePath(name);
    return path ? platform::os::settingsWritePath(*path).string() : std::string();
}

} // namespace

// The order decides the text shown. A reply of "FAILED-WRITE" is judged before callOk, so the
// device's refusal is named even when the call itself failed. "PASSED" counts only when the call
// succeeded as well, and an empty or unknown reply is a failed send whatever callOk says.
SendOutcome judgeDownload(bool callOk, const std::string& reply) {
    if (reply.empty()) {
        return {false, kTextSendFailed};
    }
    if (startsWith(reply, "FAILED-WRITE")) {
        return {false, kTextDeviceRefused};
    }
    if (!callOk) {
        return {false, kTextSendFailed};
    }
    if (startsWith(reply, "PASSED")) {
        return {true, kTextTableTaken};
    }
    return {false, kTextSendFailed};
}

DensityPage::DensityPage(DensityView& view, DeviceAccess& device, ToneCurves& curves,
                         std::string address)
    : m_view(view), m_device(device), m_curves(curves), m_address(std::move(address)) {}

void DensityPage::warn(UINT textId) {
    showWarning(m_view.owner(), textId);
}

void DensityPage::setUp() {
    m_view.setSendEnabled(false);
}

std::optional<std::vector<uint8_t>> DensityPage::buildDensityTable() {
    // An unusable packing type is turned down before the device is asked for its densities.
    const size_t recordSize = curveRecordSize(m_curves.compressType());
    if (recordSize == 0) {
        warn(kTextBuildFailed);
        return std::nullopt;
    }
    SCANNER_DENSITY_PARAMS measured = {};
    if (!m_device.readDensityParams(m_address, measured)) {
        warn(kTextReadFailed);
        return std::nullopt;
    }
    // The template must be a whole table: the curves are placed at fixed offsets in it.
    std::vector<uint8_t> table(kDensityTableSize, 0);
    // The size is asked for first, then the file is read; both answers must match, so a shorter or
    // longer template is refused before any curve is placed.
    if (m_curves.readTableTemplate(nullptr, 0) != kDensityTableSize ||
        m_curves.readTableTemplate(table.data(), table.size()) != kDensityTableSize) {
        warn(kTextBuildFailed);
        return std::nullopt;
    }
    const bool debug = tintoraInt(kFirmwareSection, "Debug", 0) == 1;
    // Both modes must succeed: a failure in the second drops the whole table, so none is ever
    // returned with the curves of one mode only.
    for (auto [mode, offset] : {std::pair{CopyMode::Photo, kPhotoCurvesOffset},
                                std::pair{CopyMode::Mixed, kMixedCurvesOffset}}) {
        std::optional<std::vector<uint8_t>> record =
            m_curves.buildCurveRecord(mode, measured, debug);
        // The copy below takes its length from recordSize, so a record of another size must not
        // get that far.
        if (!record || record->size() != recordSize) {
            warn(kTextBuildFailed);
            return std::nullopt;
        }
        if (debug) {
            offerDebugDump(mode, DumpStage::Packed, *record);
        }
        // The record's mode and length bytes are left out, since the offset already tells the
        // mode. With type 8 this copies 1024 bytes; the bytes of the table outside the two curve
        // areas stay as the template has them.
        std::memcpy(table.data() + offset, record->data() + 3, recordSize - 3);
    }
    return table;
}

// Tells the user the outcome itself, good or bad, so a caller needs the answer only to decide what
// follows. An empty table is refused without a box.
bool DensityPage::sendDensityTable(const std::vector<uint8_t>& table) {
    if (table.empty()) {
        return false;
    }
    std::string reply;
    bool callOk = m_device.sendDensityTable(m_address, table.data(),
                                            static_cast<int32_t>(table.size()), reply);
    SendOutcome outcome = judgeDownload(callOk, reply);
    if (outcome.ok) {
        showInformation(m_view.owner(), outcome.textId);
    } else {
        warn(outcome.textId);
    }
    return outcome.ok;
}

bool DensityPage::saveCurrentTable(const std::vector<uint8_t>& table) {
    // The new table is written whole before the kept ones move: a table that cannot be written
    // (a read-only folder, a full disk) leaves both as they were, and the user hears why.
    platform::os::setLastError(0);
    const std::string current = keptTablePath(kCurrentTableFile);
    const std::string previous = keptTablePath(kPreviousTableFile);
    // The tests come before the write in one condition, so an empty table or a path that cannot be
    // found never reaches the files.
    if (!table.empty() && !current.empty() && !previous.empty() &&
        platform::os::writeFileKeepingPrevious(
            current, previous,
            std::string_view(reinterpret_cast<const char*>(table.data()), table.size()))) {
        return true;
    }
    // Without a path the message still names the file, by its bare name.
    showFileNotWritten(m_view.owner(), kTextKeepFailed,
                       current.empty() ? std::string(kCurrentTableFile) : current);
    return false;
}

void DensityPage::onAdjust() {
    m_view.setAdjustEnabled(false);
    if (showBox(m_view.owner(), kTextAdjustQuestion, kCaptionInfo,
                ui::kMbOkCancel | ui::kMbIconInformation) == ui::kIdOk) {
        // buildDensityTable has already shown its own warning when it returns nothing, so there is
        // no other branch here.
        if (std::optional<std::vector<uint8_t>> table = buildDensityTable()) {
            if (sendDensityTable(*table)) {
                // Kept only after the device took the table, so a table the device turned down
                // does not replace the current one. The answer is not needed: the device already
                // has the table, and a failure to keep it has been reported.
                saveCurrentTable(*table);
            }
        }
    }
    m_view.setAdjustEnabled(true);
}

void DensityPage::onBrowse() {
    m_view.setBrowseEnabled(false);
    // The dialog opens where the kept tables lie.
    const std::string kept = keptTablePath(kCurrentTableFile);
    // Without a kept path the folder is empty, and the dialog is then given no starting folder.
    const std::string folder = std::filesystem::path(kept).parent_path().string();
    char path[260] = {};
    char title[260] = {};
    if (DisplayFileOpenDialogEx(m_view.owner(), kDataFileFilter, nullptr, path, sizeof path, title,
                                sizeof title, nullptr, folder.empty() ? nullptr : folder.c_str(), 0,
                                nullptr) == 1) {
        m_view.setFileName("");
        if (path[0]) {
            m_view.setFileName(path);
            // Enabled without a look at the file; onSendFile checks its size before anything is
            // sent.
            m_view.setSendEnabled(true);
        }
    }
    m_view.setBrowseEnabled(true);
}

void DensityPage::onFileNameChanged() {
    std::string name = m_view.fileName();
    // Any file that is not empty enables the button. The exact size is left to onSendFile, so a
    // 10-byte file can be chosen but is refused there with kTextBadTableFile.
    m_view.setSendEnabled(!name.empty() && FileSizeGet(name.c_str()) > 0);
}

void DensityPage::onSendFile() {
    m_view.setSendEnabled(false);
    const std::string name = m_view.fileName();
    std::vector<uint8_t> table(kDensityTableSize, 0);
    // The size is compared before the read, because reading a longer file into this buffer could
    // fill it completely and look like a whole table.
    if (name.empty() || FileSizeGet(name.c_str()) != kDensityTableSize ||
        FileRead(name.c_str(), table.data(), static_cast<DWORD>(table.size())) !=
            kDensityTableSize) {
        warn(kTextBadTableFile);
    } else if (showBox(m_view.owner(), kTextSendFileQuestion, kCaptionInfo,
                       ui::kMbOkCancel | ui::kMbIconInformation) == ui::kIdOk) {
        // Unlike in onAdjust, the table sent is not saved as the current one, so the kept tables
        // stay as they were.
        sendDensityTable(table);
    }
    // Reached after a refused file, a cancelled question and a failed send alike, so the user can
    // try again.
    m_view.setSendEnabled(true);
}

} // namespace tintora
