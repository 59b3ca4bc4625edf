// The settings part (engine/settings.h): the INI files, read afresh at every use.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "engine/protocol.h"
#include "engine/settings.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace engine {
namespace {

// Reads values from INI files by section and key, takes apart the comma-separated ones, and writes
// changes back. The pair, column and target readers fetch the text with iniString and split it at
// its commas. A change to one part of a value goes through updateValue, which replaces the text
// only while it is still what was read; iniWrite and setColumnValue replace the whole value
// whatever it held. A failed write leaves its reason in the thread's last error, so a caller that
// wants it must read it before making other calls.
constexpr int kUpdateTries = 5;

// Reads a value, lets change compute the new one and writes it only over the value read;
// retried when another writer came in between. change returns nothing to write nothing.
bool updateValue(const std::string& file, const char* section, const char* key,
                 const std::function<std::optional<std::string>(const std::string&)>& change) {
    // Starts from zero, so an error left over from earlier work is not reported as the reason for
    // this failure.
    platform::os::setLastError(0);
    for (int attempt = 0; attempt < kUpdateTries; ++attempt) {
        char stored[INI_LINE_MAX + 1] = {};
        int n = GetFileValueString(file.c_str(), section, key, "", stored, sizeof stored);
        // A missing key and an empty value both reach change as an empty text. The callbacks in
        // this file answer that with nothing, so they never create a key.
        std::optional<std::string> next = change(n > 0 ? std::string(stored) : std::string());
        if (!next) {
            return false;
        }
        // The file already holds the wanted text, which counts as success without a write.
        if (n > 0 && *next == stored) {
            return true;
        }
        // Cleared again after the read, so that what is found after a refusal comes from the
        // write.
        platform::os::setLastError(0);
        if (WriteFileValueStringIf(file.c_str(), section, key, n > 0 ? stored : nullptr,
                                   next->c_str())) {
            return true;
        }
        // Refused: either another writer changed the value, or the write itself failed. Read
        // again; a value that is unchanged means the write failed for good (its reason stays the
        // thread's last error).
        const uint32_t error = platform::os::lastError();
        // This read may change the last error, which is why the write's error is saved before it
        // and put back below.
        char again[INI_LINE_MAX + 1] = {};
        GetFileValueString(file.c_str(), section, key, "", again, sizeof again);
        if (std::strcmp(again, stored) == 0) {
            platform::os::setLastError(error);
            return false;
        }
    }
    return false;
}

int decimal(const std::string& text) {
    return ChangeAsciiToBin(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

// size is the whole buffer, terminating NUL included. The result ends at the first NUL, so a list
// of several NUL-separated names cannot be read through here; targetModelList uses a buffer of its
// own.
std::string Settings::iniString(const std::string& file, const char* section, const char* key,
                                size_t size) const {
    std::string out(size, '\0');
    GetFileValueString(file.c_str(), section, key, "", out.data(), static_cast<DWORD>(size));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Gives a text that differs once another file answers to the name or the file is changed, so a
// caller can compare two of them instead of reading the contents. Nothing is returned when the
// file cannot be examined.
std::optional<std::string> Settings::readFileIdentity(const std::string& file) const {
    // The file the Tools reads resolve: the name beside the suite, where a user's copy or a
    // machine default may stand in for it. A bare name resolves as that name beside the suite
    // does, without the suite folder's path being made and compared on every call (the list
    // asks on each refresh).
    const std::string path =
        (platform::os::isBareFileName(file)
             ? platform::os::settingsReadPath(file)
             : platform::os::settingsReadPath(platform::os::suiteFolder() / file))
            .string();
    struct stat st = {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // Size and modification time alone could miss a quick rewrite of equal length; device, inode,
    // change time and the nanoseconds help tell such files apart.
    return path + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

std::string Settings::iniWholeString(const std::string& file, const char* section,
                                     const char* key) const {
    // Its length first, then the value in a buffer that holds it; read again should the value
    // have grown in between.
    std::string out;
    // With no buffer the call only reports the length. Zero, for a missing or empty value, skips
    // the loop and gives an empty text.
    int length = GetFileValueStringWhole(file.c_str(), section, key, nullptr, 0);
    while (length > 0) {
        out.assign(static_cast<size_t>(length) + 1, '\0');
        const int now = GetFileValueStringWhole(file.c_str(), section, key, out.data(),
                                                static_cast<DWORD>(out.size()));
        // A value that shrank is accepted and cut to its new length. One that grew, say from 10 to
        // 14 characters, goes round again with a buffer of 15.
        if (now <= length) {
            out.resize(static_cast<size_t>(now));
            return out;
        }
        length = now;
    }
    return {};
}

int Settings::iniInt(const std::string& file, const char* section, const char* key, int def) const {
    return GetFileValueInt(file.c_str(), section, key, def);
}

bool Settings::iniWrite(const std::string& file, const char* section, const char* key,
                        const std::string& value) const {
    platform::os::setLastError(0);
    return WriteFileValueString(file.c_str(), section, key, value.c_str()) != 0;
}

// Names the file a write goes to, for use in messages. When no separate write path is given, the
// resolved path itself is returned.
std::string Settings::writtenPath(const std::string& file) {
    char path[1024] = {};
    GetFilePath(file.c_str(), path, sizeof path);
    const std::filesystem::path written = platform::os::settingsWritePath(path);
    return written.empty() ? std::string(path) : written.string();
}

// A pair is stored as "default,current": "30,60" gives "60" here and "30" from pairDefault.
// Without a comma there is no pair and nothing is returned, while "30," gives an empty text, which
// callers must tell apart from nothing.
std::optional<std::string> Settings::pairCurrent(const std::string& file, const char* section,
                                                 const char* key) const {
    std::string value = iniString(file, section, key);
    size_t comma = value.find(',');
    if (value.empty() || comma == std::string::npos) {
        return std::nullopt;
    }
    return value.substr(comma + 1);
}

std::optional<std::string> Settings::pairDefault(const std::string& file, const char* section,
                                                 const char* key) const {
    std::string value = iniString(file, section, key);
    size_t comma = value.find(',');
    if (value.empty() || comma == std::string::npos) {
        return std::nullopt;
    }
    return value.substr(0, comma);
}

// Replaces what follows the first comma and keeps the default before it: "30,60" set to "45"
// becomes "30,45". A stored value without a comma is refused, since there would be no default to
// keep.
bool Settings::setPairCurrent(const std::string& file, const char* section, const char* key,
                              const std::string& current) const {
    if (current.empty()) {
        return false;
    }
    return updateValue(file, section, key,
                       [&](const std::string& stored) -> std::optional<std::string> {
                           size_t comma = stored.find(',');
                           if (stored.empty() || comma == std::string::npos) {
                               return std::nullopt;
                           }
                           std::string next = stored.substr(0, comma + 1) + current;
                           // The limit covers the whole pair, default and comma included, not just
                           // the new part.
                           if (next.size() > 255) {
                               return std::nullopt; // the value would not fit its line
                           }
                           return next;
                       });
}

// Splits "shown,position,width": "1,0,120" is a shown column at position 0, 120 wide. Both commas
// must be there, otherwise nothing is returned.
std::optional<Settings::ColumnValue>
Settings::columnValue(const std::string& file, const char* section, const char* key) const {
    std::string value = iniString(file, section, key);
    size_t first = value.find(',');
    if (value.empty() || first == std::string::npos) {
        return std::nullopt;
    }
    size_t second = value.find(',', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    ColumnValue column;
    column.shown = value[0] == '1';
    column.position = decimal(value.substr(first + 1, second - first - 1));
    column.width = decimal(value.substr(second + 1));
    return column;
}

bool Settings::setColumnValue(const std::string& file, const char* section, const char* key,
                              const ColumnValue& value) const {
    // Ample room: the flag, two commas, two ints of at most 11 characters and the NUL take 26
    // bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%s,%d,%d", value.shown ? "1" : "0", value.position,
                  value.width);
    return iniWrite(file, section, key, text);
}

bool Settings::setColumnShown(const std::string& file, const char* section, const char* key,
                              bool shown) const {
    return updateValue(file, section, key,
                       [&](const std::string& stored) -> std::optional<std::string> {
                           size_t comma = stored.find(',');
                           if (stored.empty() || comma == std::string::npos) {
                               return std::nullopt;
                           }
                           // The text from the first comma on is carried over untouched, so hiding
                           // "1,0,120" stores "0,0,120".
                           return std::string(shown ? "1" : "0") + stored.substr(comma);
                       });
}

bool Settings::setColumnWidth(const std::string& file, const char* section, const char* key,
                              int width) const {
    // A width follows the user's drag of a column: nobody is asked, the log says why it was
    // not saved (the file stays as it was).
    const bool written = updateValue(
        file, section, key, [&](const std::string& stored) -> std::optional<std::string> {
            // The shown flag and position stay as the file holds them.
            size_t first = stored.find(',');
            // Without a first comma the search must not run: npos + 1 wraps to 0 and would start
            // again at the beginning of the text.
            size_t second = first == std::string::npos ? first : stored.find(',', first + 1);
            if (stored.empty() || second == std::string::npos) {
                return std::nullopt;
            }
            char text[64];
            // Only the last field is new: "1,2,120" with a width of 90 becomes "1,2,90".
            std::snprintf(text, sizeof text, "%s,%d,%d", stored[0] == '1' ? "1" : "0",
                          decimal(stored.substr(first + 1, second - first - 1)), width);
            return std::string(text);
        });
    if (!written) {
        // Fetched before the message is put together, because the calls made for it could change
        // the last error.
        const uint32_t error = platform::os::lastError();
        platform::os::logMessage(
            platform::os::LogLevel::Warning, "engine",
            "the width of the column " + std::string(key) + " could not be saved to " +
                writtenPath(file) + ": " +
                (error ? platform::os::errorText(error) : "the file holds no such column value"));
    }
    return written;
}

std::string Settings::formatText(const std::string& format,
                                 std::initializer_list<std::string> values) {
    return formatText(format, std::vector<std::string>(values));
}

// Each %s or %d takes the next value in order, whichever of the two letters it is, and %% gives a
// single percent sign. "%s of %d" with "a" and "b" gives "a of b". Placeholders beyond the last
// value stay in the text as written, and surplus values are ignored.
std::string Settings::formatText(const std::string& format,
                                 const std::vector<std::string>& values) {
    // The values go in by plain substitution, never through a printf format: a value (and a
    // translated format) cannot make the formatter read arguments that are not there.
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char conversion = format[i + 1];
            if (conversion == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((conversion == 's' || conversion == 'd') && next != values.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// The first comma-separated field of the model's entry; an entry without a comma is returned
// whole.
std::optional<std::string> Settings::targetName(const std::string& model) const {
    if (model.empty()) {
        return std::nullopt;
    }
    std::string value = iniString(kSuiteIni, "Target", model.c_str(), 512);
    if (value.empty()) {
        return std::nullopt;
    }
    return value.substr(0, value.find(','));
}

// The second field of the same entry: "X,Y,Z" gives "Y", and so does "X,Y". An entry without a
// comma has no such field and gives nothing.
std::optional<std::string> Settings::targetDefName(const std::string& model) const {
    if (model.empty()) {
        return std::nullopt;
    }
    std::string value = iniString(kSuiteIni, "Target", model.c_str(), 512);
    size_t first = value.find(',');
    if (value.empty() || first == std::string::npos) {
        return std::nullopt;
    }
    size_t second = value.find(',', first + 1);
    return value.substr(first + 1, second == std::string::npos ? second : second - first - 1);
}

std::vector<std::string> Settings::targetModelList() const {
    std::vector<std::string> models;
    std::string keys(8192, '\0');
    // A null key asks for the names of the section's keys instead of a value. They arrive one
    // after another, each ended by a NUL, and an empty name ends the list.
    GetFileValueString(kSuiteIni, "Target", nullptr, "", keys.data(),
                       static_cast<DWORD>(keys.size()));
    for (const char* p = keys.c_str(); *p; p += std::strlen(p) + 1) {
        models.emplace_back(p);
    }
    return models;
}

// Joins the distinct target names in the order of the models: X, Y, X gives ",X,Y,". No models
// give a lone ",", while a single model without a name makes the whole result empty.
std::string Settings::targetNameList() const {
    std::string list = ",";
    for (const std::string& model : targetModelList()) {
        std::optional<std::string> name = targetName(model);
        if (!name) {
            return {};
        }
        // Commas on both sides make this a whole-name match, so "AB" is not taken as present
        // because of ",ABC,".
        if (list.find("," + *name + ",") == std::string::npos) {
            list += *name + ",";
        }
    }
    return list;
}

std::string Settings::defIniFileName(const std::string& model) const {
    std::optional<std::string> base = targetDefName(model);
    // The 7 is the length of "Def.ini", so a base of up to 252 characters passes and the finished
    // name stays within 259.
    if (!base || base->empty() || base->size() + 7 > 259) {
        return {};
    }
    return *base + "Def.ini";
}

// An unset style counts as icons, but an unknown one gives -1, which callers must not use as a
// style. The comparison is case-sensitive.
int Settings::listModifyStyle() const {
    std::string style = iniString(m_hostIni, "Display_Item_Info", "ModifyStyle");
    if (style.empty()) {
        return ENGINE_LVS_ICON;
    }
    if (style == "REPORT") {
        return ENGINE_LVS_REPORT;
    }
    if (style == "ICON") {
        return ENGINE_LVS_ICON;
    }
    if (style == "SMALLICON") {
        return ENGINE_LVS_SMALLICON;
    }
    if (style == "LIST") {
        return ENGINE_LVS_LIST;
    }
    return -1;
}

bool Settings::readCountryCode() {
    // The member is overwritten even when nothing is found, so after false it is empty and the
    // former code is gone.
    m_countryCode = iniString(m_hostIni, "Common_Info", "CountryCode", 512);
    return !m_countryCode.empty();
}

COMM_TIMING Settings::communicationSettings() const {
    auto part = [&](const char* key) {
        std::optional<std::string> value = pairCurrent(kSuiteIni, "Communication_Info", key);
        // The current half wins; a missing or empty one falls back to the default half, so "30,"
        // yields 30. With neither, the result is 0.
        if (!value || value->empty()) {
            value = pairDefault(kSuiteIni, "Communication_Info", key);
        }
        return value ? decimal(*value) : 0;
    };
    auto ms = [](int seconds) {
        // Multiplied in 64 bits because an int would overflow above 2,147,483 seconds; larger
        // values are held at INT32_MAX. 30 seconds become 30000.
        return static_cast<int32_t>(std::min<int64_t>(int64_t{seconds} * 1000, INT32_MAX));
    };
    COMM_TIMING timing;
    timing.timeoutMs = ms(part("CommunicationTimeOut"));
    timing.retryCount = part("RetryCount");
    timing.retryIntervalMs = ms(part("RetryInterval"));
    return timing;
}

} // namespace engine
