// File and folder dialogs, help pages and the browser, through the UI services of the host.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "copy-out.h"
#include "platform/os/export-guard.h"
#include "platform/ui/services.h"
#include "tools/system.h"

namespace tools {
namespace {

// Turns the dialog, help and browser exports into requests to the host's UI services and copies
// the answers into the caller's buffers. The four file dialog exports differ in argument order and
// in the fields they offer, so each fills one DialogCall and runFileDialog does the work for them.
// The folder exports end in a single function in the same way, and the help exports build an
// absolute page path with an optional "#" anchor. An answer that is empty or does not fit the path
// buffer is reported as a cancelled dialog.
constexpr DWORD kPathBuffer = 260;
constexpr UINT kFolderDialogFlags = 0x41;

// The all-ones handle value; runFileDialog refuses it as an owner, while a null owner is passed on
// to the dialog.
HWND invalidOwner() {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

// A stand-in for the window handle help opens: callers test it against NULL only.
HWND openedHelp() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
}

// A null pointer becomes an empty string, so the optional arguments of the exports need no checks
// of their own.
std::string textOf(const char* s) {
    return s ? std::string(s) : std::string();
}

// "Description|pattern|Description|pattern" into the toolkit's "Description|pattern" entries.
std::vector<std::string> parseFilter(const char* filter) {
    // First cut the text at the bars, then join the parts two by two: "Text|*.txt|All|*.*" gives
    // four parts and the entries "Text|*.txt" and "All|*.*".
    std::vector<std::string> parts;
    std::string all = textOf(filter);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t bar = all.find('|', pos);
        std::string part =
            all.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        // Dropping empty parts lets a filter end in one or more bars without making an empty
        // entry. Pairs are counted after this, so an empty description shifts the parts that
        // follow it.
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (bar == std::string::npos) {
            break;
        }
        pos = bar + 1;
    }
    std::vector<std::string> filters;
    // The test on i + 1 leaves out a last description that has no pattern, and it holds for an
    // empty list too, where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        filters.push_back(parts[i] + "|" + parts[i + 1]);
    }
    return filters;
}

// The last component of the path: "/data/a.txt" gives "a.txt", while a path that ends in a slash
// gives an empty name.
std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The arguments of one file dialog. The exports fill it by position, so a change in the order of
// the fields has to be made in all four of them; neighbouring fields of the same type would be
// swapped without an error.
struct DialogCall {
    bool save;
    HWND owner;
    const char* filter;
    const char* initialFile;
    char* fileOut;
    DWORD fileOutSize;
    char* titleOut;
    DWORD titleOutSize;
    const char* title;
    const char* initialDirectory;
    const char* defaultExtension;
};

// Collects the request, prepares the output buffers, shows the dialog and copies the choice out.
// Returns 1 only when the whole path fitted into fileOut.
int runFileDialog(const DialogCall& c) {
    if (c.owner == invalidOwner() || !c.fileOut || c.fileOutSize == 0) {
        return DIALOG_CANCELLED;
    }
    platform::ui::FileDialogRequest request;
    // The texts are copied into the request before an output buffer is written, so the caller may
    // pass the same buffer as initialFile and fileOut.
    request.owner = c.owner;
    request.title = textOf(c.title);
    request.folder = textOf(c.initialDirectory);
    request.fileName = textOf(c.initialFile);
    request.filters = parseFilter(c.filter);
    request.defaultSuffix = textOf(c.defaultExtension);
    // The toolkit gets the suffix without its dot: ".txt" and "txt" both become "txt". One dot at
    // most is removed.
    if (!request.defaultSuffix.empty() && request.defaultSuffix.front() == '.') {
        request.defaultSuffix.erase(0, 1);
    }
    // For a save, fileOut holds the suggested name before the dialog opens, so a cancelled save
    // can leave that name there. An open dialog does not touch fileOut before a choice is made.
    if (c.save) {
        copyWhole(request.fileName, c.fileOut, c.fileOutSize);
    }
    // Cleared before the dialog, so a cancelled call leaves an empty title rather than old text.
    if (c.titleOut && c.titleOutSize > 0) {
        std::memset(c.titleOut, 0, c.titleOutSize);
    }
    auto& ui = platform::ui::services();
    std::optional<std::string> chosen =
        c.save ? ui.saveFileDialog(request) : ui.openFileDialog(request);
    if (!chosen || chosen->empty() || !copyWhole(*chosen, c.fileOut, c.fileOutSize)) {
        return DIALOG_CANCELLED;
    }
    // The title is an extra: its copy is not checked, and a title buffer that is too small does
    // not turn the call into a failure.
    if (c.titleOut && c.titleOutSize > 0) {
        copyWhole(nameOf(*chosen), c.titleOut, c.titleOutSize);
    }
    return 1;
}

// Resolves the file against the current directory without needing it to exist; when that fails,
// the text is used as given. Anchors are added after this step, so they are never treated as part
// of the path.
std::string absolutePage(const char* file) {
    std::error_code ec;
    std::filesystem::path page = std::filesystem::absolute(file, ec);
    return ec ? std::string(file) : page.string();
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::guardedVoid;
using platform::os::kResultOnly;

SUITE_API void ExecuteDefaultBrowser(const char* fileOrAddress) {
    guardedVoid(kResultOnly, [&] {
        // There is no result to report through, so a null or refused target simply opens nothing.
        if (!fileOrAddress || !platform::ui::isSafeBrowserTarget(fileOrAddress)) {
            return;
        }
        platform::ui::services().openUrl(fileOrAddress);
    });
}

SUITE_API BOOL DisplayWinHelp(HWND /*window*/, const char* helpFile, int contextId) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!helpFile || !*helpFile) {
            return 0;
        }
        std::string page = tools::absolutePage(helpFile);
        // -1 means no context: the page opens at its top. With 12 the page "/help/a.html" becomes
        // "/help/a.html#12".
        if (contextId != -1) {
            page += "#" + std::to_string(contextId);
        }
        return platform::ui::services().openHelp(page) ? 1 : 0;
    });
}

SUITE_API HWND DisplayHtmlHelp(HWND /*window*/, const char* file, UINT command, UINT_PTR data) {
    return guarded<HWND>(kResultOnly, nullptr, [&]() -> HWND {
        if (!file || !*file) {
            return nullptr;
        }
        std::string page = tools::absolutePage(file);
        // The command decides what data is: a number for a context, a pointer to NUL-terminated
        // text for a topic. Contents and index ignore it and open the page itself; other commands
        // return null before the help service is called.
        switch (command) {
        case HH_HELP_CONTEXT:
            page += "#" + std::to_string(data);
            break;
        case HH_DISPLAY_TOPIC:
            if (data) {
                page += "#";
                page += reinterpret_cast<const char*>(data);
            }
            break;
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX:
            break;
        default:
            return nullptr;
        }
        return platform::ui::services().openHelp(page) ? tools::openedHelp() : nullptr;
    });
}

SUITE_API int DisplayFileOpenDialog(HWND owner, const char* defaultExtension,
                                    const char* initialFile, DWORD /*flags*/, const char* filter,
                                    char* fileOut, DWORD fileOutSize) {
    return guarded(kResultOnly, DIALOG_CANCELLED, [&] {
        // The short form has no title buffer, dialog title or start folder, hence the nulls and
        // the 0 in the middle of the list.
        return tools::runFileDialog({false, owner, filter, initialFile, fileOut, fileOutSize,
                                     nullptr, 0, nullptr, nullptr, defaultExtension});
    });
}

SUITE_API int DisplayFileSaveDialog(HWND owner, const char* defaultExtension,
                                    const char* initialFile, DWORD /*flags*/, const char* filter,
                                    char* fileOut, DWORD fileOutSize) {
    return guarded(kResultOnly, DIALOG_CANCELLED, [&] {
        return tools::runFileDialog({true, owner, filter, initialFile, fileOut, fileOutSize,
                                     nullptr, 0, nullptr, nullptr, defaultExtension});
    });
}

SUITE_API int DisplayFileOpenDialogEx(HWND owner, const char* filter, const char* initialFile,
                                      char* fileOut, DWORD fileOutSize, char* fileTitleOut,
                                      DWORD fileTitleOutSize, const char* title,
                                      const char* initialDirectory, DWORD /*flags*/,
                                      const char* defaultExtension) {
    return guarded(kResultOnly, DIALOG_CANCELLED, [&] {
        return tools::runFileDialog({false, owner, filter, initialFile, fileOut, fileOutSize,
                                     fileTitleOut, fileTitleOutSize, title, initialDirectory,
                                     defaultExtension});
    });
}

SUITE_API int DisplayFileSaveDialogEx(HWND owner, const char* filter, const char* initialFile,
                                      char* fileOut, DWORD fileOutSize, char* fileTitleOut,
                                      DWORD fileTitleOutSize, const char* title,
                                      const char* initialDirectory, DWORD /*flags*/,
                                      const char* defaultExtension) {
    return guarded(kResultOnly, DIALOG_CANCELLED, [&] {
        return tools::runFileDialog({true, owner, filter, initialFile, fileOut, fileOutSize,
                                     fileTitleOut, fileTitleOutSize, title, initialDirectory,
                                     defaultExtension});
    });
}

SUITE_API int DisplayFolderDialogAndGetOpenFolderName(HWND owner, const void* /*rootIdList*/,
                                                      char* displayNameOut, const char* title,
                                                      UINT /*flags*/, BFFCALLBACK /*callback*/,
                                                      intptr_t /*callbackParam*/, int /*image*/,
                                                      char* pathOut, int /*reserved*/) {
    return guarded(kResultOnly, DIALOG_CANCELLED, [&] {
        // pathOut comes without a size, so the caller has to provide at least kPathBuffer (260)
        // bytes; the same holds for displayNameOut when it is given.
        if (!pathOut) {
            return DIALOG_CANCELLED;
        }
        auto chosen = platform::ui::services().folderDialog(owner, tools::textOf(title), "");
        if (!chosen || chosen->empty() || !tools::copyWhole(*chosen, pathOut, tools::kPathBuffer)) {
            return DIALOG_CANCELLED;
        }
        if (displayNameOut) {
            // Cut to 259 bytes so that the name and its terminator fit: a long name is shortened
            // here, whereas a path that is too long makes the call fail.
            std::string name = tools::nameOf(*chosen).substr(0, tools::kPathBuffer - 1);
            tools::copyWhole(name, displayNameOut, tools::kPathBuffer);
        }
        return 1;
    });
}

SUITE_API int GetFolderName(HWND owner, const void* rootIdList, char* displayNameOut,
                            const char* title, int image, char* pathOut, int reserved) {
    // The flags, root, image and reserved values only fill the parameter list; the function called
    // here does not use them.
    return DisplayFolderDialogAndGetOpenFolderName(owner, rootIdList, displayNameOut, title,
                                                   tools::kFolderDialogFlags, nullptr, 0, image,
                                                   pathOut, reserved);
}

SUITE_API int GetFolderNameEx(HWND owner, const void* rootIdList, char* displayNameOut,
                              const char* title, int image, char* pathOut, int reserved) {
    return GetFolderName(owner, rootIdList, displayNameOut, title, image, pathOut, reserved);
}
