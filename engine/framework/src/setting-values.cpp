// Setting values: the SETTING_SOURCE codes read and written for a page's controls, applying and
// resetting a page, the settings' defaults, and the value names between device values
// and the display texts of the string module.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "engine/value-names.h"
#include "lang/ids.h"
#include "platform/os/lasterror.h"
#include "platform/ui/services.h"
#include "tools/text.h"

namespace engine {
namespace {

constexpr const char* kDiscovery = "PrinterDiscovery_Info";
constexpr const char* kCommunication = "Communication_Info";
constexpr const char* kDisplay = "Display_Item_Info";
// A file named by a control is read up to this many bytes.
constexpr size_t kSourceFileMax = 65536;

struct ValueName {
    const char* value;
    int stringId;
};

// The value names: each device value and the string id of its display text. A device value is
// shown with the id of its first row (compared ignoring case); a display text is turned back into
// the device value of the first row whose string it is (compared ignoring case). So "LEGAL", the
// device's 14-inch size, and "LEGAL14" both show lang::kStringLegal14 ("Legal 14", beside "Legal
// 13" and "Legal 13.5"), lang::kStringLegal14 and the plain "Legal" of lang::kStringLegal both give
// "LEGAL", and "LEGAL14" is never given back to the device.
constexpr ValueName kValueNames[] = {
    {"ON", lang::kStringOn},
    {"OFF", lang::kStringOff},
    {"CIFS", lang::kStringWindowsShareCifs},
    {"FTP", lang::kStringFtpServer},
    {"LETTER", lang::kStringLetter},
    {"LEGAL13", lang::kStringLegal13},
    {"LEGAL135", lang::kStringLegal135},
    {"LEGAL13.5", lang::kStringLegal135},
    {"LEGAL", lang::kStringLegal14},
    {"LEGAL14", lang::kStringLegal14},
    {"LEGAL", lang::kStringLegal},
    {"A4", lang::kStringA4},
    {"PDF", lang::kStringPdf},
    {"TIFF", lang::kStringTiff},
    {"JPEG", lang::kStringJpeg},
    {"LOW", lang::kStringLow},
    {"MEDIUM", lang::kStringMedium},
    {"HIGH", lang::kStringHigh},
    {"100 dpi", lang::kStringDpi100},
    {"150 dpi", lang::kStringDpi150},
    {"200 dpi", lang::kStringDpi200},
    {"300 dpi", lang::kStringDpi300},
    {"400 dpi", lang::kStringDpi400},
    {"600 dpi", lang::kStringDpi600},
    {"G3", lang::kStringG3},
    {"G4", lang::kStringG4},
    {"RAW", lang::kStringRaw},
    {"Enable", lang::kStringEnable},
    {"Disable", lang::kStringDisable},
    {"EUC", lang::kStringEuc},
    {"Shift-JIS", lang::kStringShiftJis},
    {"UTF-8", lang::kStringUtf8},
    {"UTF-16", lang::kStringUtf16},
    {"None", lang::kStringNone},
    {"Implicit", lang::kStringImplicit},
    {"Explicit", lang::kStringExplicit},
};

const char* columnKey(int source) {
    switch (source) {
    case kSourcePrinterNameColumn:
        return "PrinterName";
    case kSourcePortNameColumn:
        return "PortName";
    default:
        return "MACAddress";
    }
}

const char* communicationKey(int source) {
    switch (source) {
    case kSourceCommTimeOut:
        return "CommunicationTimeOut";
    case kSourceRetryCount:
        return "RetryCount";
    default:
        return "RetryInterval";
    }
}

// The NUL-terminated text at offset of a file, copied with bounds: a file that ends before the
// offset gives an empty text, a text that runs to the end of the file stops there.
std::optional<std::string> fileText(const std::string& path, size_t offset) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string data(kSourceFileMax, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    if (data.empty()) {
        return std::nullopt;
    }
    if (offset >= data.size()) {
        return std::string();
    }
    size_t end = data.find('\0', offset);
    std::string text =
        data.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
    return text.substr(0, kTextMax);
}

} // namespace

std::optional<std::string> Pages::settingValue(int pageId, int index, int source, int argument) {
    if (pageId == -1 || index == -1 || source == kSourceNone) {
        return std::nullopt;
    }
    const std::string host = m_fw.m_settings.hostIni();
    switch (source) {
    case kSourceDiscoveryAddress:
        return m_fw.m_settings.iniWholeString(host, kDiscovery, "DiscoveryIPAddress");
    case kSourceLocalSubnet:
        return std::string(m_fw.m_settings.iniInt(host, kDiscovery, "LocalSubnet", 0) != 0 ? "1"
                                                                                           : "0");
    case kSourceUsb:
        return std::string(m_fw.m_settings.iniInt(host, kDiscovery, "USB", 0) != 0 ? "1" : "0");
    case kSourceDiscoveryTimeOut:
        return m_fw.m_settings.pairCurrent(host, kDiscovery, "DiscoveryTimeOut").value_or("");
    case kSourceCommTimeOut:
    case kSourceRetryCount:
    case kSourceRetryInterval:
        return m_fw.m_settings.pairCurrent(host, kCommunication, communicationKey(source))
            .value_or("");
    case kSourcePrinterNameColumn:
    case kSourcePortNameColumn:
    case kSourceMacAddressColumn: {
        auto column = m_fw.m_settings.columnValue(host, kDisplay, columnKey(source));
        if (!column) {
            return std::nullopt;
        }
        return std::string(column->shown ? "1" : "0");
    }
    case kSourceVersion:
        return m_fw.m_settings.iniString(host, "Common_Info", "Version", 512);
    case kSourceFileText296:
    case kSourceFileText312: {
        auto path = m_fw.m_pageTables.pageControlText(pageId, argument);
        if (!path || path->empty()) {
            return std::nullopt;
        }
        return fileText(*path, source == kSourceFileText296 ? 296 : 312);
    }
    case kSourceCompanyName:
        return m_fw.m_settings.iniString(Settings::kSuiteIni, "Common_Info", "CompanyName", 512);
    default:
        return std::string(); // codes without a value (12, the dialog-list sources)
    }
}

bool Pages::setSettingValue(const std::string& text, int source, int) {
    const std::string host = m_fw.m_settings.hostIni();
    if (source != kSourceDiscoveryAddress && text.empty()) {
        return true;
    }
    switch (source) {
    case kSourceDiscoveryAddress:
        return m_fw.m_settings.iniWrite(host, kDiscovery, "DiscoveryIPAddress", text);
    case kSourceLocalSubnet:
        return m_fw.m_settings.iniWrite(host, kDiscovery, "LocalSubnet", text == "1" ? "1" : "0");
    case kSourceUsb:
        return m_fw.m_settings.iniWrite(host, kDiscovery, "USB", text == "1" ? "1" : "0");
    case kSourceDiscoveryTimeOut:
        return m_fw.m_settings.setPairCurrent(host, kDiscovery, "DiscoveryTimeOut", text);
    case kSourceCommTimeOut:
    case kSourceRetryCount:
    case kSourceRetryInterval:
        return m_fw.m_settings.setPairCurrent(host, kCommunication, communicationKey(source), text);
    case kSourcePrinterNameColumn:
    case kSourcePortNameColumn:
    case kSourceMacAddressColumn:
        return m_fw.m_settings.setColumnShown(host, kDisplay, columnKey(source), text == "1");
    default:
        return true; // read-only sources
    }
}

void Pages::showSettingsNotSaved(const std::string& file) {
    // The reason is the write's, kept as the thread's last error; a file whose value cannot be
    // changed (its line missing or malformed) has none.
    const uint32_t error = platform::os::lastError();
    const std::string reason = error != platform::os::kErrorSuccess
                                   ? std::string(platform::os::errorText(error))
                                   : m_fw.m_languageModules.string(lang::kStringSettingNotInFile);
    m_fw.messageBoxText(
        lang::kStringWarning,
        Settings::formatText(m_fw.m_languageModules.string(lang::kStringSettingsNotSaved),
                             {Settings::writtenPath(file), reason}),
        platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

bool Pages::applyPage(int pageId) {
    // Every bound edit of the page and its tab pages is checked before anything is written.
    std::vector<int> pages;
    std::function<bool(int)> collect = [&](int id) {
        if (id == -1 || std::find(pages.begin(), pages.end(), id) != pages.end()) {
            return true;
        }
        Page* page = m_fw.m_pageTables.findPage(id);
        if (!page) {
            return false;
        }
        pages.push_back(id);
        for (int index : page->controls) {
            Control* c = m_fw.m_pageTables.control(index);
            for (int held : c ? controlKind(c->kind).heldPages(*c) : std::vector<int>{}) {
                if (!collect(held)) {
                    return false;
                }
            }
        }
        return true;
    };
    if (pageId == -1 || !collect(pageId)) {
        return false;
    }
    for (int id : pages) {
        for (int index : m_fw.m_pageTables.findPage(id)->controls) {
            Control* c = m_fw.m_pageTables.control(index);
            if (c && !controlKind(c->kind).checkRange(m_fw, id, *c)) {
                return false;
            }
        }
    }
    // A value that cannot be written stops the apply with the file and the reason: the page
    // stays open with what the user entered, and the file keeps what it held.
    for (int id : pages) {
        for (int index : m_fw.m_pageTables.findPage(id)->controls) {
            Control* cp = m_fw.m_pageTables.control(index);
            if (cp && !controlKind(cp->kind).applyValue(m_fw, *cp)) {
                showSettingsNotSaved(m_fw.m_settings.hostIni());
                return false;
            }
        }
    }
    return true;
}

bool Pages::resetPageToDefault(int pageId) {
    Page* page = pageId == -1 ? nullptr : m_fw.m_pageTables.findPage(pageId);
    if (!page) {
        return false;
    }
    for (int index : page->controls) {
        if (Control* c = m_fw.m_pageTables.control(index)) {
            controlKind(c->kind).resetToDefault(m_fw, *c);
        }
    }
    return true;
}

std::optional<std::string> Pages::settingDefault(int source) const {
    if (source == kSourceDiscoveryTimeOut) {
        return m_fw.m_settings.pairDefault(m_fw.m_settings.hostIni(), kDiscovery,
                                           "DiscoveryTimeOut");
    }
    if (source >= kSourceCommTimeOut && source <= kSourceRetryInterval) {
        return m_fw.m_settings.pairDefault(m_fw.m_settings.hostIni(), kCommunication,
                                           communicationKey(source));
    }
    return std::nullopt;
}

std::string Pages::displayTextToValue(const std::string& text) const {
    for (const ValueName& name : kValueNames) {
        std::string display = m_fw.m_languageModules.string(name.stringId);
        if (!display.empty() && CompareNoCase(display.c_str(), text.c_str())) {
            return name.value;
        }
    }
    return text;
}

namespace {

const ValueNameIndex<ValueName>& valueNames() {
    static const ValueNameIndex<ValueName> index(kValueNames);
    return index;
}

} // namespace

const std::array<bool, 256>& Pages::displayNameFirsts() {
    static const std::array<bool, 256> firsts = valueNames().firsts();
    return firsts;
}

std::optional<std::string> Pages::valueToDisplayText(std::string_view value) const {
    const ValueName* name = valueNames().find(value);
    if (!name) {
        return std::nullopt;
    }
    std::string display = m_fw.m_languageModules.string(name->stringId);
    if (display.empty()) {
        return std::nullopt;
    }
    return display;
}

int64_t Pages::decodeBound(int bound) {
    // Sign and magnitude: the low 31 bits are the magnitude, a set top bit makes it negative.
    const uint32_t bits = static_cast<uint32_t>(bound);
    const int64_t magnitude = bits & 0x7FFFFFFFu;
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}

std::optional<int64_t> Pages::parseSignedNumber(const std::string& text) {
    size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start >= text.size() || text.size() - start > 18) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return start ? -value : value;
}

} // namespace engine
