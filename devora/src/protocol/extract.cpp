// Cutting the answer of each command line of a job out of the device's reply.
#include "protocol/protocol.h"

namespace devora {

namespace {

constexpr std::string_view kPjl = "@PJL";

// The first echo of line in reply: the line followed by a line end, by the end of the reply, or,
// for a write command matched without its size part, by the blank that starts that part.
size_t findEcho(std::string_view reply, std::string_view line, bool sized) {
    size_t from = 0;
    while (from < reply.size()) {
        size_t at = reply.find(line, from);
        if (at == std::string_view::npos) {
            return at;
        }
        size_t after = at + line.size();
        if (after >= reply.size()) {
            return at;
        }
        char next = reply[after];
        if (next == '\r' || next == '\n' || (sized && next == ' ')) {
            return at;
        }
        from = at + 1;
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

} // namespace

std::string extractAnswers(std::string_view job, std::string_view reply) {
    std::string result;
    size_t pos = job.find(kPjl);
    while (pos != std::string_view::npos) {
        size_t cr = job.find('\r', pos);
        if (cr == std::string_view::npos) {
            break;
        }
        std::string_view line = job.substr(pos, cr - pos);
        bool sized = false;
        size_t size = line.find("SIZE");
        if (size != std::string_view::npos) {
            line = line.substr(0, size == 0 ? 0 : size - 1);
            sized = true;
        }
        if (!line.empty()) {
            size_t at = findEcho(reply, line, sized);
            if (at == std::string_view::npos) {
                return {}; // a command the reply does not answer: the reply is incomplete
            }
            size_t start = answerStart(reply, at + line.size());
            size_t end = reply.find(kPjl, at + 1);
            if (end == std::string_view::npos) {
                end = reply.size();
            }
            // Every answer ends with the form feed; one without it was cut off.
            if (start >= end || reply[end - 1] != '\f') {
                return {};
            }
            result.append(reply.substr(start, end - start));
        }
        pos = job.find(kPjl, pos + 1);
    }
    return result;
}

} // namespace devora
