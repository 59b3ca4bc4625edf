// Cutting the answer of each command line of a job out of the device's reply.
#include <algorithm>

#include "protocol/protocol.h"

namespace devora {

namespace {

constexpr std::string_view kPjl = "@PJL";
constexpr std::string_view kSizeKey = " SIZE=";

// One command line of a job as the device answers it.
struct CommandLine {
    std::string_view echo; // the line as echoed: cut before " SIZE=" for a sized command
    bool sized = false;    // the device may echo it with its size part
};

// The value of the decimal digits after " SIZE=" at sizeAt, or nothing when there are none.
std::optional<size_t> sizeValue(std::string_view line, size_t sizeAt) {
    size_t pos = sizeAt + kSizeKey.size();
    size_t value = 0;
    size_t digits = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 12) {
        value = value * 10 + static_cast<size_t>(line[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || (pos < line.size() && line[pos] != ' ')) {
        return std::nullopt;
    }
    return value;
}

// The command lines of a job in order. A line runs from "@PJL" to the next CR; the payload that
// a " SIZE=n" line announces (after the line's CR LF) is passed over whole, so that bytes of a
// table or a list are never taken for commands. A bare "@PJL" line is the language's no-operation
// and gets no answer.
std::vector<CommandLine> commandLines(std::string_view job) {
    std::vector<CommandLine> lines;
    size_t pos = job.find(kPjl);
    while (pos != std::string_view::npos) {
        size_t cr = job.find('\r', pos);
        if (cr == std::string_view::npos) {
            break;
        }
        std::string_view line = job.substr(pos, cr - pos);
        size_t next = cr + 1;
        if (next < job.size() && job[next] == '\n') {
            ++next;
        }
        CommandLine command{line};
        size_t sizeAt = line.find(kSizeKey);
        if (sizeAt != std::string_view::npos) {
            command.echo = line.substr(0, sizeAt);
            command.sized = true;
            if (auto payload = sizeValue(line, sizeAt)) {
                next = *payload > job.size() - next ? job.size() : next + *payload;
            }
        }
        if (command.echo.find_first_not_of(' ', kPjl.size()) != std::string_view::npos) {
            lines.push_back(command);
        }
        pos = job.find(kPjl, next);
    }
    return lines;
}

// True when a device line may start at pos: the start of the reply, or right after a line end
// or the form feed that ends the answer before it.
bool atLineStart(std::string_view reply, size_t pos) {
    return pos == 0 || reply[pos - 1] == '\n' || reply[pos - 1] == '\f';
}

// The first echo of command at or after from that is not taken yet: the line at the start of a
// device line, followed by a line end, by the end of the reply, or, for a sized command, by the
// blank that starts its size part.
size_t findEcho(std::string_view reply, const CommandLine& command,
                const std::vector<size_t>& taken) {
    size_t at = reply.find(command.echo);
    while (at != std::string_view::npos) {
        size_t after = at + command.echo.size();
        bool ends = after >= reply.size() || reply[after] == '\r' || reply[after] == '\n' ||
                    (command.sized && reply[after] == ' ');
        if (ends && atLineStart(reply, at) &&
            std::find(taken.begin(), taken.end(), at) == taken.end()) {
            return at;
        }
        at = reply.find(command.echo, at + 1);
    }
    return std::string_view::npos;
}

// Where the answer after an echo starts: past the end of the echoed line.
size_t answerStart(std::string_view reply, size_t echoEnd) {
    size_t end = reply.find_first_of("\r\n", echoEnd);
    if (end == std::string_view::npos) {
        return reply.size();
    }
    if (reply[end] == '\r' && end + 1 < reply.size() && reply[end + 1] == '\n') {
        return end + 2;
    }
    return end + 1;
}

// Where the device's next answer begins after from: a "@PJL" at the start of a device line (the
// next echo, or a status the device sends of its own), or the end of the reply. A "@PJL" inside
// a line (a name in a list, say) begins nothing.
size_t nextDeviceAnswer(std::string_view reply, size_t from) {
    size_t at = reply.find(kPjl, from);
    while (at != std::string_view::npos && !atLineStart(reply, at)) {
        at = reply.find(kPjl, at + 1);
    }
    return at == std::string_view::npos ? reply.size() : at;
}

} // namespace

std::string extractAnswers(std::string_view job, std::string_view reply) {
    std::string result;
    std::vector<size_t> taken;
    for (const CommandLine& command : commandLines(job)) {
        size_t at = findEcho(reply, command, taken);
        if (at == std::string_view::npos) {
            return {}; // a command the reply does not answer: the reply is incomplete
        }
        taken.push_back(at);
        size_t start = answerStart(reply, at + command.echo.size());
        // Every answer ends with the form feed before the next answer; one without it was cut
        // off.
        std::string_view region = reply.substr(start, nextDeviceAnswer(reply, start) - start);
        size_t formFeed = region.rfind('\f');
        if (formFeed == std::string_view::npos) {
            return {};
        }
        result.append(region.substr(0, formFeed + 1));
    }
    return result;
}

} // namespace devora
