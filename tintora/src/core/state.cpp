// The program state, the shared-information guard and texts by number.
#include "state.h"

#include "langload/langload.h"
#include "platform/os/lasterror.h"
#include "platform/ui/services.h"
#include "settings.h"

namespace tintora {

// Holds the process-wide state, guards device calls through the shared-information block and shows
// message boxes with texts from the string module. SharedInfo owns one handle: open it first, then
// put each device call between a beginOperation that returned true and an endOperation. The box
// functions load their texts through programState, so its string module has to be set before they
// are used.
SharedInfo::~SharedInfo() {
    close();
}

bool SharedInfo::open(const std::string& model, const std::string& address) {
    // Any earlier handle is given back first, so after a failed open the object is closed and does
    // not keep the old port.
    close();
    std::optional<std::string> target = targetName(model);
    if (!target || address.empty()) {
        return false;
    }
    m_handle = Memshare_Open(address.c_str(), nullptr, target->c_str());
    return m_handle != nullptr;
}

void SharedInfo::close() {
    if (m_handle) {
        Memshare_Close(&m_handle);
        m_handle = nullptr;
    }
}

bool SharedInfo::beginOperation() {
    // The order matters: the operation mark is not set when there is no handle or the language
    // monitor is running. After false there is no mark of ours to clear.
    return m_handle && Memshare_IsLmRunning(m_handle) == 0 && Memshare_SetOpRun(m_handle) == 1;
}

void SharedInfo::endOperation() {
    if (m_handle) {
        Memshare_ClearOpRun(m_handle);
    }
}

ProgramState& programState() {
    // Built on the first call and destroyed at process exit, when SharedInfo closes a handle still
    // open.
    static ProgramState state;
    return state;
}

std::string loadText(UINT id) {
    char text[512] = {};
    VQLoadString(programState().stringModule, id, text, sizeof text);
    return text;
}

int showBox(HWND owner, UINT textId, UINT captionId, uint32_t style) {
    return platform::ui::services().messageBox(owner, loadText(textId), loadText(captionId), style);
}

void showWarning(HWND owner, UINT textId) {
    showBox(owner, textId, kCaptionWarning, platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

void showInformation(HWND owner, UINT textId) {
    showBox(owner, textId, kCaptionInfo, platform::ui::kMbOk | platform::ui::kMbIconInformation);
}

void showFileNotWritten(HWND owner, UINT textId, const std::string& path) {
    // Taken before anything else, because loading the text may change the thread's last error.
    const uint32_t error = platform::os::lastError();
    std::string text = loadText(textId);
    size_t at = 0;
    for (const std::string& value :
         {path,
          std::string(platform::os::errorText(error ? error : platform::os::kErrorWriteFault))}) {
        at = text.find("%s", at);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, value);
        // Steps past the inserted value, so a "%s" inside the path is not filled with the reason.
        // With "%s: %s" and "a.txt", the search goes on from 5 and finds the second mark at 7.
        at += value.size();
    }
    platform::ui::services().messageBox(owner, text, loadText(kCaptionWarning),
                                        platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

} // namespace tintora
