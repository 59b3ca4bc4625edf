// The UI services every non-Qt module calls for what needs the desktop: message boxes, file and
// folder dialogs, help pages, opening a web address, and running work on the UI thread. The host
// program installs the Qt implementation at start-up; tests install the scripted services of
// the test support library. Engines, port and
// protocol code never link Qt.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace platform::ui {

// Message-box styles and answers keep their Win32 values; callers combine one button set with
// one icon.
enum MessageBoxStyle : uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbDefButton2 = 0x100,
};
enum MessageBoxAnswer : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdRetry = 4,
    kIdYes = 6,
    kIdNo = 7,
};

struct FileDialogRequest {
    HWND owner = nullptr;
    std::string title;    // UTF-8; empty: the toolkit's default
    std::string folder;   // initial folder; empty: the current one
    std::string fileName; // initial file name
    // Filters as "Description|*.csv;*.txt" entries; the first is selected.
    std::vector<std::string> filters;
    std::string defaultSuffix; // appended to a typed name without one ("csv")
};

class PLATFORM_API UiServices {
public:
    virtual ~UiServices();
    // Shows a modal message box; returns a MessageBoxAnswer.
    virtual int messageBox(HWND owner, const std::string& text, const std::string& caption,
                           uint32_t style) = 0;
    // The chosen file (absolute path), or nothing when the user cancelled.
    virtual std::optional<std::string> openFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> folderDialog(HWND owner, const std::string& title,
                                                    const std::string& folder) = 0;
    // Opens a local help page (an absolute path of an HTML file, with an optional "#anchor").
    virtual bool openHelp(const std::string& page) = 0;
    // Opens an http(s) address or a local HTML file in the desktop's browser. Callers check the
    // address first (isSafeBrowserTarget); implementations refuse anything else as well.
    virtual bool openUrl(const std::string& url) = 0;
    // Runs fn on the UI thread; when wait is true, returns after fn has run.
    virtual void runOnUiThread(std::function<void()> fn, bool wait) = 0;
    // True when the caller is on the UI thread.
    virtual bool isUiThread() const = 0;
    // Runs the work already queued for the UI thread (events, blocking calls from other threads)
    // once and returns. Called on the UI thread while it waits boundedly for a worker that may
    // itself be waiting for the UI thread; does nothing off the UI thread or when nothing waits.
    virtual void processPendingWork() {}
};

// The installed services. Before the host installs any, a headless implementation answers:
// message boxes return kIdCancel (kIdOk for an OK-only box), dialogs are cancelled, help and
// addresses are not opened, and work runs at once on the calling thread.
PLATFORM_API UiServices& services();
// Installs services for the process (nullptr restores the headless one); the caller keeps
// ownership.
PLATFORM_API void install(UiServices* implementation);

// True for an http:// or https:// address, or a file:// address or absolute path of an existing
// local .htm/.html file; never for a program, a script or another scheme.
PLATFORM_API bool isSafeBrowserTarget(const std::string& target);

// Installs services for a scope (tests).
class ScopedUi {
public:
    explicit ScopedUi(UiServices& s) { install(&s); }
    ~ScopedUi() { install(nullptr); }
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;
};

} // namespace platform::ui
