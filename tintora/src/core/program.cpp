// Start-up checks and the main dialog's logic.
#include "program.h"

#include <algorithm>

#include "lang/ids.h"
#include "langload/langload.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/ui/services.h"
#include "settings.h"
#include "state.h"
#include "tools/ini.h"
#include "tools/system.h"

namespace tintora {

namespace {

namespace ui = platform::ui;

constexpr UINT kTextUnappliedQuestion = lang::kStringSendHueSaturationQuestion;
constexpr UINT kTextDeviceBusy = lang::kStringDeviceInUse;
constexpr UINT kTextAboutVersion = lang::kStringColourAdjustmentVersion;
constexpr UINT kTextNeedsPrinter = lang::kStringColourNeedsPrinter;

// The file of a help pattern that exists in the suite folder with a size above 0.
std::string helpFile(const char* pattern) {
    char name[260] = {};
    if (VQGetHelpFileName(pattern, name) != 1 || !name[0]) {
        return {};
    }
    char path[4096] = {};
    GetFilePath(name, path, sizeof path);
    return path[0] && FileSizeGet(path) > 0 ? std::string(path) : std::string();
}

} // namespace

Program::~Program() {
    finish();
}

bool Program::start(std::string_view commandLine) {
    if ((static_cast<unsigned>(GetOSVer()) >> 24) == 0x03 &&
        GetCurrentUserGroup() != USER_GROUP_ADMINS) {
        return false;
    }
    m_printerMissing = false;
    std::optional<CommandLine> line = splitCommandLine(commandLine);
    const bool printerNamed = line && !line->model.empty() && !line->address.empty();
    ProgramState& state = programState();
    if (!printerNamed) {
        // What the program needs is said in the user's language, then it ends.
        state.dialogModule = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
        state.stringModule = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
        m_started = true;
        if (state.stringModule) {
            showBox(nullptr, kTextNeedsPrinter, kCaptionInfo, ui::kMbOk | ui::kMbIconWarning);
        }
        finish();
        m_printerMissing = true;
        return false;
    }
    state.model = line->model;
    state.address = line->address;
    state.target = targetName(line->model);
    m_started = true;

    state.dialogModule = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
    state.stringModule = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
    if (!state.dialogModule || !state.stringModule) {
        finish();
        return false;
    }

    if (line->hasAddress) {
        state.shared.open(state.model, state.address);
    }
    if (!state.shared.beginOperation()) {
        showBox(nullptr, kTextDeviceBusy, kCaptionInfo, ui::kMbOk | ui::kMbIconWarning);
        finish();
        return false;
    }
    state.shared.endOperation();
    return true;
}

void Program::finish() {
    if (!m_started) {
        return;
    }
    m_started = false;
    ProgramState& state = programState();
    closeSharedInfo();
    for (HMODULE* module : {&state.dialogModule, &state.stringModule}) {
        if (*module) {
            VQFreeLanguageDLL(*module);
            *module = nullptr;
        }
    }
}

std::string MainDialogLogic::caption(const std::string& templateCaption) {
    const ProgramState& state = programState();
    return templateCaption + " " + state.model + " (" + state.address + ")";
}

bool MainDialogLogic::densityPageOffered() {
    const ProgramState& state = programState();
    return densityAdjustSupported(state.revision, state.target);
}

MainDialogLogic::Place MainDialogLogic::initialPlace(int areaLeft, int areaTop, int areaWidth,
                                                     int areaHeight, int windowWidth,
                                                     int windowHeight) {
    WindowPosition kept = readWindowPosition();
    if (kept.centred()) {
        m_place = {areaLeft + (areaWidth - windowWidth) / 2,
                   areaTop + (areaHeight - windowHeight) / 2, true};
    } else {
        // The whole window on the area: a position past its right or bottom edge moves back (as
        // far as the window fits), one before its left or top edge moves to that edge.
        auto onArea = [](int position, int size, int start, int length) {
            return std::max(start, std::min(position, start + length - size));
        };
        m_place = {onArea(kept.left, windowWidth, areaLeft, areaWidth),
                   onArea(kept.top, windowHeight, areaTop, areaHeight), false};
    }
    return m_place;
}

void MainDialogLogic::moved(int x, int y) {
    m_place = {x, y, false};
}

bool MainDialogLogic::close(ColourPage* colourPage, HWND owner) {
    if (!m_place.centred) {
        // Nobody is asked while the window closes: the log says why the position was not
        // saved (the file stays as it was).
        platform::os::setLastError(0);
        if (!writeWindowPosition(m_place.x, m_place.y)) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "tintora",
                                     std::string("the window position could not be saved to ") +
                                         kTintoraIni + ": " +
                                         platform::os::errorText(platform::os::lastError()));
        }
    }
    if (colourPage && colourPage->changed()) {
        int answer = showBox(owner, kTextUnappliedQuestion, kCaptionInfo,
                             ui::kMbYesNoCancel | ui::kMbIconQuestion);
        if (answer == ui::kIdCancel) {
            return false;
        }
        if (answer == ui::kIdYes) {
            colourPage->applyToDevice();
        }
    }
    return true;
}

void MainDialogLogic::showHelp() const {
    const auto context = static_cast<UINT_PTR>(m_helpContext);
    if (std::string winHelp = helpFile("Brisolt%s.hlp"); !winHelp.empty()) {
        DisplayWinHelp(nullptr, winHelp.c_str(), -1);
    } else if (std::string htmlHelp = helpFile("Brisolt%s.chm"); !htmlHelp.empty()) {
        DisplayHtmlHelp(nullptr, htmlHelp.c_str(), HH_HELP_CONTEXT, context);
    } else {
        // The suite's HTML help page of the language, at the section of the page shown. Asked
        // for even when it is missing, so that the user is told which page cannot be shown.
        char name[260] = {};
        char path[4096] = {};
        if (VQGetHelpFileName("Brisolt%s.html", name) == 1 && name[0]) {
            GetFilePath(name, path, sizeof path);
        }
        if (path[0]) {
            DisplayHtmlHelp(nullptr, path, HH_HELP_CONTEXT, context);
        }
    }
}

std::optional<std::string> MainDialogLogic::aboutVersion() {
    std::string version = tintora::aboutVersion();
    if (version.empty()) {
        return std::nullopt;
    }
    return version;
}

std::string MainDialogLogic::aboutVersionLine(const std::string& version) {
    // The text is a format with one string argument; only its first "%s" is replaced, so that
    // a text of the language module never reaches a format function.
    std::string line = loadText(kTextAboutVersion);
    size_t at = line.find("%s");
    if (at != std::string::npos) {
        line.replace(at, 2, version);
    }
    return line;
}

} // namespace tintora
