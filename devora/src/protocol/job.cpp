// Job frames and command lines.
#include <cstdarg>
#include <cstdio>

#include "protocol/protocol.h"

namespace devora {

namespace {
// Builds the byte strings of jobs. Each job function starts a JobBuilder, which opens with the
// exit sequence, adds command lines formatted by formatText and closes with finish. Tags become CR
// LF only when a command is added, while payload bytes go in untouched, so the SIZE written before
// them still counts them exactly.
constexpr std::string_view kTag = "<CR><LF>";
} // namespace

std::string expandCrLfTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t tag = text.find(kTag, pos);
        if (tag == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, tag - pos));
        out.append("\r\n");
        pos = tag + kTag.size();
    }
    return out;
}

std::string expandCallerJob(std::string_view job) {
    size_t nul = job.find('\0');
    if (nul == std::string_view::npos) {
        return expandCrLfTags(job);
    }
    std::string out = expandCrLfTags(job.substr(0, nul));
    out.append(job.substr(nul));
    return out;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up the list it is given, so it runs on a copy and args stays fresh
    // for the real write.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte holds the NUL that vsnprintf writes at the end, and the second resize
        // drops it: a five-character text needs six bytes, then shrinks to five.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

JobBuilder& JobBuilder::command(std::string_view templateLine) {
    m_bytes.append(expandCrLfTags(templateLine));
    return *this;
}

JobBuilder& JobBuilder::payload(std::string_view bytes) {
    m_bytes.append(bytes);
    return *this;
}

std::string JobBuilder::finish(int exitCount) {
    for (int i = 0; i < exitCount; ++i) {
        m_bytes.append(kUel);
    }
    // Moves the bytes out, so the builder is spent: it no longer holds its opening exit sequence
    // and must not be used for another job.
    return std::move(m_bytes);
}

std::string resourceReadJob(const std::vector<std::string_view>& locations) {
    JobBuilder job;
    for (std::string_view location : locations) {
        // A view need not end in a NUL, which %s requires, so it is copied into a string that
        // lives until formatText returns.
        job.command(formatText(kReadTemplate, std::string(location).c_str()));
    }
    return job.finish();
}

std::string resourceWriteJob(std::string_view location, std::string_view payload) {
    JobBuilder job;
    job.command(formatText(kWriteTemplate, std::string(location).c_str(), payload.size()));
    job.payload(payload);
    return job.finish();
}

std::string commandJob(const std::vector<std::string>& commands) {
    JobBuilder job;
    for (const std::string& command : commands) {
        job.command(command);
    }
    return job.finish();
}

std::string densityDownloadJob(std::string_view data) {
    JobBuilder job;
    job.command(formatText("@PJL QORRESOURCEWRITE LOCATION=\"%s\" SIZE=%zu DISPLAY=\"%s\"<CR><LF>",
                           "ScanToPrint Color Adjustment Data Download", data.size(),
                           "Adjusting Copy Density"));
    job.payload(data);
    return job.finish(2);
}

} // namespace devora
