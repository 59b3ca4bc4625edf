// Candidate languages, patterns and offsets.
#include "search.h"

#include "platform/os/codepage.h"
#include "platform/os/log.h"
#include "platform/os/registry.h"
#include "platform/os/runtime.h"

#include <optional>

namespace langload {
namespace {

namespace os = platform::os;

constexpr const char* kModule = "langload";
constexpr size_t kMaxOverrideBytes = 63; // the value, in a 64-byte buffer with its NUL

// A missing value and one without a DWORD both give nothing, and callers go on to their next
// source.
std::optional<uint32_t> registryDword(const std::string& key, std::string_view name) {
    const auto value = os::registry::getValue(os::Hive::LocalMachine, key, name);
    return value ? value->asDword() : std::nullopt;
}

// Drops languages without an abbreviation, since no file name could be built for them.
void addKnown(std::vector<LangId>& list, LangId id) {
    if (abbreviationOf(id)) {
        list.push_back(id);
    }
}

} // namespace

std::vector<LangId> candidateLanguages() {
    std::vector<LangId> list;
    if (const auto preferred = registryDword(kRegistryKey, "LanguageID")) {
        const auto id = static_cast<LangId>(*preferred & 0xFFFF);
        addKnown(list, id);
        // For 0xC07 this adds 0x407, so "DEU" is tried after "DEA". An id that is already primary
        // goes in twice.
        addKnown(list, primaryForm(id));
    }
    if (const auto locale = languageOf(os::userLanguageCode())) {
        addKnown(list, *locale);
        addKnown(list, primaryForm(*locale));
    }
    if (const auto fallback = registryDword(kRegistryKey, "DefaultLanguageID")) {
        addKnown(list, static_cast<LangId>(*fallback & 0xFFFF));
    }
    // Added unconditionally, so the list is never empty.
    list.push_back(kUsEnglish);
    return list;
}

bool acceptablePattern(std::string_view pattern) {
    if (!os::isBareFileName(pattern) || pattern.find("..") != std::string_view::npos) {
        return false;
    }
    const size_t percent = pattern.find('%');
    if (percent == std::string_view::npos) {
        return true;
    }
    // A "%" at the very end leaves a one-character substring and is refused, as are "%d" and a
    // second "%s".
    return pattern.substr(percent, 2) == "%s" &&
           pattern.find('%', percent + 1) == std::string_view::npos;
}

std::string fillPattern(std::string_view pattern, std::string_view part) {
    std::string name(pattern);
    const size_t at = name.find("%s");
    if (at != std::string::npos) {
        name.replace(at, 2, part);
    }
    return name;
}

std::vector<std::string> candidateNames(std::string_view pattern,
                                        const std::vector<LangId>& candidates) {
    std::vector<std::string> names;
    for (LangId id : candidates) {
        if (const auto abbreviation = abbreviationOf(id)) {
            names.push_back(fillPattern(pattern, *abbreviation));
        }
    }
    // The short names come only after every full one: "App%s.dll" with 0x409 and 0x407 gives
    // AppENU, AppDEU, AppEN, AppDE, then AppLOC.
    for (LangId id : candidates) {
        const auto abbreviation = abbreviationOf(id);
        if (abbreviation && abbreviation->size() == 3) {
            names.push_back(fillPattern(pattern, abbreviation->substr(0, 2)));
        }
    }
    names.push_back(fillPattern(pattern, "LOC"));
    return names;
}

std::string effectivePattern(std::string_view pattern) {
    // The value is named by the unfilled pattern, "%s" included.
    const auto value = os::registry::getValue(os::Hive::LocalMachine, kRegistryKey, pattern);
    if (!value) {
        return std::string(pattern);
    }
    const auto text = value->asString();
    if (!text || text->empty() || text->size() > kMaxOverrideBytes) {
        return std::string(pattern);
    }
    // An override has to meet the same rule as any other pattern, because its text replaces the
    // caller's and is filled into file names.
    if (!acceptablePattern(*text)) {
        os::logMessage(os::LogLevel::Warning, kModule,
                       "ignoring the registry pattern \"" + *text + "\" for \"" +
                           std::string(pattern) +
                           "\": it must be a bare file name with at most one %s");
        return std::string(pattern);
    }
    return *text;
}

uint16_t offsetFor(LangId language, std::string_view fileName) {
    const LangId primary = primaryForm(language);
    // The file name becomes part of the key path, so any other kind of name skips the registry and
    // goes to the built-in offsets.
    if (os::isBareFileName(fileName)) {
        const std::string key = std::string(kRegistryKey) + "\\0.0\\" + std::string(fileName);
        // Value names are decimal: 0xC07 is read as "3079", then as "1031" for its primary form. A
        // stored 0 counts as found and ends the search.
        for (LangId id : {language, primary}) {
            if (const auto value = registryDword(key, std::to_string(id))) {
                return static_cast<uint16_t>(*value & 0xFFFF);
            }
        }
    }
    // 0xC07 has no offset of its own, so its primary form 0x407 supplies 7000.
    for (LangId id : {language, primary}) {
        if (const auto offset = builtInOffset(id)) {
            return *offset;
        }
    }
    // With 0, lookup uses the id unchanged, just as for US English.
    return 0;
}

} // namespace langload
