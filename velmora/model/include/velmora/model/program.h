// The program-wide values of the menu-setting program and the context every part reads them
// from: the build, the values that start-up fixes (title, user code, printer, port, port flags)
// and the problems found in the INI files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/profile.h"
#include "velmora/model/build-profile.h"

namespace velmora::model {

// The port kind of the printer (PortFlags).
using PortFlags = uint32_t;
inline constexpr PortFlags kPortFlagLocal = 0x20000000;
inline constexpr PortFlags kPortFlagLpt = 0x10;
inline constexpr PortFlags kPortFlagUsb1 = 0x100;
inline constexpr PortFlags kPortFlagUsb2 = 0x200;
inline constexpr PortFlags kPortFlagNetwork = 0x10000001;
inline constexpr PortFlags kPortFlagRaw9100 = 0x4;

// The program-wide values, set once at start-up.
class ProgramInfo {
public:
    virtual ~ProgramInfo() = default;

    std::string getTitle() const { return m_title; }
    void setTitle(std::string text) { m_title = std::move(text); }
    std::string getUserCode() const { return m_userCode; }
    void setUserCode(std::string text) { m_userCode = std::move(text); }
    std::string getPrinterModel() const { return m_printerModel; }
    void setPrinterModel(std::string text) { m_printerModel = std::move(text); }
    std::string getPrinterName() const { return m_printerName; }
    void setPrinterName(std::string text) { m_printerName = std::move(text); }
    std::string getPortName() const { return m_portName; }
    void setPortName(std::string text) { m_portName = std::move(text); }
    PortFlags getPortFlags() const { return m_portFlags; }
    void setPortFlags(PortFlags flags) { m_portFlags = flags; }

private:
    std::string m_title;
    std::string m_userCode;
    std::string m_printerModel;
    std::string m_printerName;
    std::string m_portName;
    PortFlags m_portFlags = 0;
};

// A problem found in an INI file: the line is skipped and the program goes on.
struct Diagnostic {
    std::string file; // the file's name
    size_t line = 0;  // 1-based; 0 when the problem has no line of its own
    std::string message;
    bool operator==(const Diagnostic&) const = default;
};

class ProgramContext {
public:
    explicit ProgramContext(const BuildProfile& build) : m_build(build) {}
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    const BuildProfile& build() const { return m_build; }
    ProgramInfo& info() { return m_info; }
    const ProgramInfo& info() const { return m_info; }

    // Records a problem once (a file read again reports nothing new) and logs it as a warning.
    void report(Diagnostic diagnostic) const;
    std::vector<Diagnostic> diagnostics() const;

    // Reports every malformed line of an INI file once (file: a full path).
    void checkIniFile(const std::string& path) const;
    // The same for the malformed lines of a file already read.
    void reportIniProblems(const std::string& path,
                           const std::vector<platform::os::ProfileLineProblem>& problems) const;

private:
    const BuildProfile& m_build;
    ProgramInfo m_info;
    mutable std::mutex m_mutex;
    mutable std::vector<Diagnostic> m_diagnostics;
    mutable std::set<std::tuple<std::string, size_t, std::string>> m_seen;
};

} // namespace velmora::model
