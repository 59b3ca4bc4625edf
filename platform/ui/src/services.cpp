// The installed UI services, the headless default and the browser-target check.
#include "platform/ui/services.h"

#include <atomic>
#include <sys/stat.h>

#include <filesystem>

#include "platform/os/log.h"
#include "platform/os/runtime.h"

namespace platform::ui {

namespace {

// Answers for a process without a desktop: nothing is shown or opened, and UI work runs at once.
class HeadlessUi final : public UiServices {
public:
    int messageBox(HWND, const std::string& text, const std::string& caption,
                   uint32_t style) override {
        platform::os::logMessage(platform::os::LogLevel::Info, "ui",
                                 "message box without a desktop: " + caption + ": " + text);
        return (style & 0xF) == kMbOk ? kIdOk : kIdCancel;
    }
    std::optional<std::string> openFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> folderDialog(HWND, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool openHelp(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    void runOnUiThread(std::function<void()> fn, bool) override {
        if (fn) {
            fn();
        }
    }
    bool isUiThread() const override { return true; }
};

HeadlessUi g_headless;
std::atomic<UiServices*> g_installed{nullptr};

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool hasHtmlExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext == ".htm" || ext == ".html";
}

// An absolute path (a fragment already removed) of an existing regular .htm/.html file, whose
// real file is one as well.
bool isLocalHtmlFile(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    std::filesystem::path file(path);
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec || !hasHtmlExtension(file) || !hasHtmlExtension(real)) {
        return false;
    }
    struct stat st = {};
    return ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

UiServices::~UiServices() = default;

UiServices& services() {
    UiServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : g_headless;
}

void install(UiServices* implementation) {
    g_installed.store(implementation, std::memory_order_release);
}

bool isSafeBrowserTarget(const std::string& target) {
    try {
        for (unsigned char c : target) {
            if (c < 0x20 || c == 0x7F) {
                return false;
            }
        }
        for (std::string_view scheme : {"http://", "https://"}) {
            if (startsWithNoCase(target, scheme)) {
                std::string rest = target.substr(scheme.size());
                size_t hostEnd = rest.find_first_of("/?#");
                std::string host = rest.substr(0, hostEnd);
                return !host.empty() && host.find(' ') == std::string::npos;
            }
        }
        std::string path;
        if (startsWithNoCase(target, "file://")) {
            std::string rest = target.substr(7);
            if (startsWithNoCase(rest, "localhost/")) {
                rest = rest.substr(9);
            }
            rest = rest.substr(0, rest.find_first_of("?#"));
            std::optional<std::string> decoded = platform::os::decodePercentEscapes(rest);
            if (!decoded || decoded->find('\0') != std::string::npos) {
                return false;
            }
            path = *decoded;
        } else if (!target.empty() && target[0] == '/') {
            path = target.substr(0, target.find('#'));
        } else {
            return false;
        }
        return isLocalHtmlFile(path);
    } catch (...) {
        return false;
    }
}

} // namespace platform::ui
