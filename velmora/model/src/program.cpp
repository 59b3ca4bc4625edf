// The program's context: its build and the problems found in its INI files.
#include "velmora/model/program.h"

#include <filesystem>

#include "platform/os/log.h"
#include "platform/os/profile.h"

namespace velmora::model {

// Logs and stores a problem once per combination of file, line and message. The lock spans the
// check and the append, so two threads reporting the same problem cannot both add it.
void ProgramContext::report(Diagnostic diagnostic) const {
    std::lock_guard lock(m_mutex);
    if (!m_seen.emplace(diagnostic.file, diagnostic.line, diagnostic.message).second) {
        return;
    }
    std::string text = diagnostic.file;
    // A line of zero or less means that no line is known: the text reads "a.ini: ..." instead of
    // "a.ini:12: ...".
    if (diagnostic.line > 0) {
        text += ":" + std::to_string(diagnostic.line);
    }
    platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                             text + ": " + diagnostic.message);
    m_diagnostics.push_back(std::move(diagnostic));
}

std::vector<Diagnostic> ProgramContext::diagnostics() const {
    // The copy is made under the lock, so callers can walk it while other threads report.
    std::lock_guard lock(m_mutex);
    return m_diagnostics;
}

void ProgramContext::checkIniFile(const std::string& path) const {
    if (path.empty()) {
        return;
    }
    reportIniProblems(path, platform::os::profileMalformedLines(path));
}

void ProgramContext::reportIniProblems(
    const std::string& path, const std::vector<platform::os::ProfileLineProblem>& problems) const {
    // The folder is dropped, so report() tells files apart by bare name.
    const std::string name = std::filesystem::path(path).filename().string();
    for (const platform::os::ProfileLineProblem& problem : problems) {
        report({name, problem.line,
                "line skipped, it is neither a section, an entry nor a "
                "comment: " +
                    problem.text});
    }
}

} // namespace velmora::model
