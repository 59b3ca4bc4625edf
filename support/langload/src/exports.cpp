// The VQ* exports of langload.
#include "langload/langload.h"

#include "modules.h"
#include "search.h"

#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace langload {
namespace {

namespace os = platform::os;
namespace fs = std::filesystem;

constexpr const char* kModule = "langload";
// Size of the caller's buffer with the terminating NUL, so a name can use 259 bytes of it.
constexpr size_t kHelpNameSize = 260;

// Atomic because dialog calls may read it while the host installs another builder. This covers the
// pointer alone: the struct it points to isn't copied.
std::atomic<const VQ_DIALOG_BUILDER*> g_builder{nullptr};

// A resource id given as a small integer (the MAKEINTRESOURCE form) or as "#<decimal>".
std::optional<uint32_t> resourceIdOf(const char* name) {
    // The value is examined as a number first, because a small integer id is not a readable
    // address; name may be dereferenced only after the range test below. Null gives no id, so id 0
    // can be asked for only as "#0".
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value == 0) {
        return std::nullopt;
    }
    if (value <= 0xFFFF) {
        return static_cast<uint32_t>(value);
    }
    if (name[0] != '#' || name[1] == '\0') {
        return std::nullopt;
    }
    uint32_t id = 0;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return std::nullopt;
        }
        id = id * 10 + static_cast<uint32_t>(*p - '0');
        // Testing after each digit refuses ids beyond 16 bits and also keeps the sum from
        // overflowing on a long digit string. "#258" passes through 2 and 25 to 258, and "#65536"
        // is refused at its last digit.
        if (id > 0xFFFF) {
            return std::nullopt;
        }
    }
    return id;
}

// True when the module name resolves to a file in the suite folder, tested without loading it.
bool moduleFileExists(const std::string& name) {
    const auto file = os::resolveModuleName(name);
    std::error_code ec;
    // The error code overload turns a file system error into false instead of an exception.
    return file && fs::is_regular_file(*file, ec);
}

// Loads a module by name when it exists and is a language module.
HMODULE loadLanguageModule(const std::string& name) {
    // A missing file is the normal case while candidates are tried, so it returns quietly. The
    // warnings below are left for files that exist but can't be used.
    if (!moduleFileExists(name)) {
        return nullptr;
    }
    HMODULE module = os::loadModule(name);
    if (module == nullptr) {
        os::logMessage(os::LogLevel::Warning, kModule, os::moduleLoadError());
        return nullptr;
    }
    if (moduleData(module) == nullptr) {
        os::logMessage(os::LogLevel::Warning, kModule, name + " is not a language module");
        // The module was loaded just above and nobody else gets this handle, so it has to be freed
        // here or the load would leak.
        os::freeModule(module);
        return nullptr;
    }
    return module;
}

// Tries the candidate names in order of preference and returns the first module that loads. A file
// that exists but is unusable is logged and the next name is tried, so one bad module doesn't
// block the fallback languages.
HMODULE loadPerLanguage(const std::string& pattern) {
    for (const std::string& name : candidateNames(pattern, candidateLanguages())) {
        if (HMODULE module = loadLanguageModule(name)) {
            return module;
        }
    }
    os::setLastError(os::kErrorModNotFound);
    return nullptr;
}

HMODULE loadMultiLanguage(const std::string& fileName) {
    // Checked before loading, so a full slot table costs no load and gives its own error code,
    // apart from "module not found".
    if (!slotFree()) {
        os::setLastError(os::kErrorNotEnoughMemory);
        return nullptr;
    }
    HMODULE module = loadLanguageModule(fileName);
    if (module == nullptr) {
        os::setLastError(os::kErrorModNotFound);
        return nullptr;
    }
    // Dereferencing moduleData is fine here because loadLanguageModule returns only modules for
    // which it isn't null. If registration fails the module is freed, so the caller gets a
    // registered module or none.
    if (!registerModule(module, *moduleData(module), fileName, candidateLanguages())) {
        os::freeModule(module);
        os::setLastError(os::kErrorNotEnoughMemory);
        return nullptr;
    }
    return module;
}

const LANGLOAD_RESOURCE* findDialog(HMODULE module, const char* templateName) {
    const auto id = resourceIdOf(templateName);
    if (!id) {
        return nullptr;
    }
    // Accepts whatever dialog the look-up offers, unlike VQLoadString, which turns down empty
    // entries.
    return lookup(module, LANGLOAD_TYPE_DIALOG, *id, [](const LANGLOAD_RESOURCE&) { return true; });
}

// Hands out pointers into the module's own data without copying, so the result must not be used
// after the module is unloaded.
void fillTemplate(HMODULE module, const LANGLOAD_RESOURCE& r, VQ_DIALOG_TEMPLATE* out) {
    out->module = module;
    out->id = r.id;
    out->language = r.language;
    out->uiXml = r.data;
    out->uiXmlSize = r.size;
    out->controlCount = r.controlCount;
    out->controls = r.controls;
}

// Tells the two failures apart because VQLanguageDialogBoxParam returns 0 for a missing template
// and -1 for a missing builder.
enum class DialogReady { Yes, NoTemplate, NoBuilder };

// The template of a dialog call and the host's builder that creates it.
DialogReady prepareDialog(HMODULE module, const char* templateName, VQ_DIALOG_TEMPLATE& dialog,
                          const VQ_DIALOG_BUILDER*& builder) {
    // The template is looked up before the builder, so a missing template is reported as such even
    // when no builder is installed.
    const LANGLOAD_RESOURCE* r = findDialog(module, templateName);
    if (r == nullptr) {
        return DialogReady::NoTemplate;
    }
    fillTemplate(module, *r, &dialog);
    // Read once and handed to the caller, so the null test and the later call use the same builder
    // even if another is installed in between.
    builder = g_builder.load();
    if (builder == nullptr) {
        os::setLastError(os::kErrorNotSupported);
        return DialogReady::NoBuilder;
    }
    return DialogReady::Yes;
}

} // namespace
} // namespace langload

using namespace langload;

SUITE_API HMODULE VQLoadLanguageDLL(const char* fileNamePattern) {
    return os::guarded<HMODULE>(os::kNoMemoryError, nullptr, [&]() -> HMODULE {
        if (fileNamePattern == nullptr) {
            os::setLastError(os::kErrorInvalidParameter);
            return nullptr;
        }
        const std::string pattern = effectivePattern(fileNamePattern);
        // Checked after effectivePattern, so a replacement taken from the registry has to meet the
        // same rules as the caller's own pattern.
        if (!acceptablePattern(pattern)) {
            os::logMessage(os::LogLevel::Error, kModule,
                           "refused file-name pattern \"" + pattern +
                               "\": it must be a bare file name with at most one %s");
            os::setLastError(os::kErrorInvalidName);
            return nullptr;
        }
        // An accepted pattern has no "%" other than one "%s", so finding the character is enough
        // to choose between one module per language and one module for several.
        return pattern.find('%') != std::string::npos ? loadPerLanguage(pattern)
                                                      : loadMultiLanguage(pattern);
    });
}

SUITE_API BOOL VQGetHelpFileName(const char* fileNamePattern, char* out) {
    return os::guarded<BOOL>(os::kResultOnly, 0, [&]() -> BOOL {
        if (out == nullptr) {
            return 0;
        }
        // Emptied before the pattern is checked, so a refused pattern leaves an empty string
        // rather than old contents.
        out[0] = '\0';
        if (fileNamePattern == nullptr || !acceptablePattern(fileNamePattern)) {
            return 0;
        }
        const fs::path folder = os::suiteFolder();
        for (const std::string& name : candidateNames(fileNamePattern, candidateLanguages())) {
            const size_t n = std::min(name.size(), kHelpNameSize - 1);
            // Written before the file is tested, so on a result of 0 the buffer still holds the
            // last name tried.
            std::memcpy(out, name.data(), n);
            out[n] = '\0';
            std::error_code ec;
            // A name cut to the buffer is not reported as found, since it would name another file.
            // The test for an empty folder matters because the path would then be relative to the
            // current directory.
            if (n == name.size() && !folder.empty() && fs::exists(folder / name, ec)) {
                return 1;
            }
        }
        return 0;
    });
}

SUITE_API BOOL VQFreeLanguageDLL(HMODULE module) {
    return os::guarded<BOOL>(os::kResultOnly, 0, [&]() -> BOOL {
        if (module == nullptr) {
            return 0;
        }
        // The slot goes first, so no slot refers to a module that has been unloaded. It is
        // released even if freeing the module then fails.
        releaseSlot(module);
        return os::freeModule(module) ? 1 : 0;
    });
}

SUITE_API HMODULE VQSetMultiinfTable(HMODULE module, const char* fileName) {
    return os::guarded<HMODULE>(os::kResultOnly, nullptr, [&]() -> HMODULE {
        const LANGLOAD_MODULE* data = moduleData(module);
        if (data == nullptr) {
            os::setLastError(os::kErrorInvalidHandle);
            return nullptr;
        }
        // On failure the module stays loaded, unlike in loadMultiLanguage: the caller loaded it
        // and still owns it.
        if (!registerModule(module, *data, fileName ? fileName : "", candidateLanguages())) {
            os::setLastError(os::kErrorNotEnoughMemory);
            return nullptr;
        }
        return module;
    });
}

SUITE_API int VQLoadString(HMODULE module, UINT id, char* out, int outSize) {
    return os::guarded<int>(os::kResultOnly, 0, [&]() -> int {
        if (out == nullptr || outSize <= 0) {
            return 0;
        }
        out[0] = '\0';
        // The condition makes an empty string count as not found, so the function returns 0 in
        // both cases.
        const LANGLOAD_RESOURCE* r = lookup(module, LANGLOAD_TYPE_STRING, id,
                                            [](const LANGLOAD_RESOURCE& s) { return s.size > 0; });
        if (r == nullptr) {
            return 0;
        }
        // Cut to the buffer without splitting a UTF-8 sequence.
        size_t n = std::min<size_t>(r->size, static_cast<size_t>(outSize) - 1);
        // Steps back while the first byte left out is a continuation byte (10xxxxxx). With the
        // bytes 61 C3 A9 and outSize 3, n starts at 2, data[2] is A9, so n becomes 1; data[1] is
        // C3, a lead byte, and just the 61 is copied. A string that fits whole skips the loop.
        while (n > 0 && n < r->size && (static_cast<unsigned char>(r->data[n]) & 0xC0) == 0x80) {
            --n;
        }
        std::memcpy(out, r->data, n);
        out[n] = '\0';
        return static_cast<int>(n);
    });
}

SUITE_API void* VQLoadMenu(HMODULE /*module*/, const char* /*name*/) {
    os::setLastError(os::kErrorNotFound);
    return nullptr;
}

SUITE_API HWND VQLanguageCreateDialog(HMODULE instance, HMODULE module, const char* templateName,
                                      HWND parent, VQ_DLGPROC dialogProc) {
    return VQLanguageCreateDialogParam(instance, module, templateName, parent, dialogProc, 0);
}

SUITE_API HWND VQLanguageCreateDialogParam(HMODULE instance, HMODULE module,
                                           const char* templateName, HWND parent,
                                           VQ_DLGPROC dialogProc, intptr_t initParam) {
    return os::guarded<HWND>(os::kResultOnly, nullptr, [&]() -> HWND {
        VQ_DIALOG_TEMPLATE dialog{};
        const VQ_DIALOG_BUILDER* builder = nullptr;
        // Both failures give NULL here, so the caller can't tell a missing template from a missing
        // builder by the result.
        if (prepareDialog(module, templateName, dialog, builder) != DialogReady::Yes) {
            return nullptr;
        }
        // A builder may be installed with just one of its two functions set, so the one needed is
        // tested separately.
        if (builder->createDialog == nullptr) {
            os::setLastError(os::kErrorNotSupported);
            return nullptr;
        }
        // The template struct is a local variable and ends with this call. A builder whose
        // modeless dialog lives on must copy the fields it needs later.
        return builder->createDialog(builder->context, instance, &dialog, parent, dialogProc,
                                     initParam);
    });
}

SUITE_API intptr_t VQLanguageDialogBox(HMODULE instance, HMODULE module, const char* templateName,
                                       HWND parent, VQ_DLGPROC dialogProc) {
    return VQLanguageDialogBoxParam(instance, module, templateName, parent, dialogProc, 0);
}

SUITE_API intptr_t VQLanguageDialogBoxParam(HMODULE instance, HMODULE module,
                                            const char* templateName, HWND parent,
                                            VQ_DLGPROC dialogProc, intptr_t initParam) {
    // An exception caught by the guard gives -1, the same result as a dialog that can't be
    // created.
    return os::guarded<intptr_t>(os::kResultOnly, -1, [&]() -> intptr_t {
        VQ_DIALOG_TEMPLATE dialog{};
        const VQ_DIALOG_BUILDER* builder = nullptr;
        switch (prepareDialog(module, templateName, dialog, builder)) {
        case DialogReady::NoTemplate:
            return 0;
        case DialogReady::NoBuilder:
            return -1;
        case DialogReady::Yes:
            break;
        }
        if (builder->runDialog == nullptr) {
            os::setLastError(os::kErrorNotSupported);
            return -1;
        }
        return builder->runDialog(builder->context, instance, &dialog, parent, dialogProc,
                                  initParam);
    });
}

SUITE_API int VQGetLungResID(HMODULE module, UINT id, const char* resourceType) {
    return os::guarded<int>(os::kResultOnly, static_cast<int>(id), [&]() -> int {
        const auto type = resourceIdOf(resourceType);
        const auto slot = slotOf(module);
        const LANGLOAD_MODULE* data = moduleData(module);
        // Without offsets there is nothing to shift. A slot with localeSwitch set is also left
        // alone, so its ids come back unchanged.
        if (!type || !slot || slot->localeSwitch || data == nullptr) {
            return static_cast<int>(id);
        }
        for (uint32_t offset : slot->values) {
            // Ids have 16 bits, so the sum wraps: id 65000 with offset 1000 gives 66000 and
            // becomes 464. Casting the type loses nothing, since resourceIdOf refuses values above
            // 0xFFFF.
            const auto shifted = static_cast<uint16_t>((id + offset) & 0xFFFF);
            if (findResource(*data, static_cast<uint16_t>(*type), shifted)) {
                return shifted;
            }
        }
        // The same result as for a module without offsets, so the caller can't see that the
        // look-up failed; VQFindFirstRes reports that with 0.
        return static_cast<int>(id);
    });
}

SUITE_API int VQFindFirstRes(HMODULE module, UINT id, const char* resourceType) {
    return os::guarded<int>(os::kResultOnly, 0, [&]() -> int {
        const auto type = resourceIdOf(resourceType);
        const LANGLOAD_MODULE* data = moduleData(module);
        if (!type || data == nullptr) {
            return 0;
        }
        uint32_t found = id;
        const auto slot = slotOf(module);
        if (slot && !slot->localeSwitch) {
            if (slot->values.empty()) {
                return 0;
            }
            // Tries the first offset alone, whereas VQGetLungResID goes through them all, so an id
            // present just under a later offset gives 0 here.
            found = (id + slot->values.front()) & 0xFFFF;
        }
        // An unshifted id may exceed 16 bits. It is refused instead of being cut by the cast,
        // which would turn 65636 into 100 and find a different resource.
        if (found > 0xFFFF ||
            !findResource(*data, static_cast<uint16_t>(*type), static_cast<uint16_t>(found))) {
            return 0;
        }
        return static_cast<int>(found);
    });
}

SUITE_API BOOL DllEntryPoint(HMODULE /*module*/, DWORD /*reason*/, void* /*reserved*/) {
    return 1;
}

SUITE_API BOOL VQGetDialogTemplate(HMODULE module, const char* templateName,
                                   VQ_DIALOG_TEMPLATE* out) {
    // Needs no builder, so a host can use it to read a template and build the dialog itself. On
    // failure out is left unchanged.
    return os::guarded<BOOL>(os::kResultOnly, 0, [&]() -> BOOL {
        if (out == nullptr) {
            return 0;
        }
        const LANGLOAD_RESOURCE* r = findDialog(module, templateName);
        if (r == nullptr) {
            return 0;
        }
        fillTemplate(module, *r, out);
        return 1;
    });
}

SUITE_API void VQSetDialogBuilder(const VQ_DIALOG_BUILDER* builder) {
    g_builder.store(builder);
}
