// Splits the bytes a client sends into PJL jobs and commands. No I/O: bytes in, events out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// One "@PJL" command line as received, with the payload its SIZE parameter announced.
struct Command {
    std::string line;    // the line without its line end
    std::string echo;    // what the device echoes: the line, cut before " SIZE=" when it has one
    std::string payload; // exactly SIZE bytes, whatever they hold
    bool hasSize = false;
};

struct StreamEvent {
    enum class Kind {
        JobStart, // a Universal Exit Language sequence opened a job
        Command,  // a complete command (and its payload)
        Skipped,  // bytes that were neither PJL nor a frame (print data, stray bytes)
        Error,    // the stream cannot be followed any further (too long a line or payload)
    };
    Kind kind;
    Command command;
    size_t bytes = 0;    // Skipped: how many bytes were passed over
    std::string message; // Error: what went wrong
};

// The framing parser of one connection. A job begins with ESC "%-12345X"; "@PJL" lines follow,
// each ended by LF (CR LF as sent by the suite); a line with " SIZE=<n>" is followed by n bytes
// of payload, read whole before the command counts as complete; anything else up to the next
// exit sequence is passed over. "@PJL" lines before the first exit sequence are accepted too.
class JobStream {
public:
    static constexpr size_t kMaxLine = 64 * 1024;
    static constexpr size_t kMaxPayload = 16 * 1024 * 1024;

    // Takes the next bytes of the connection and appends what they complete to events.
    void feed(std::string_view bytes, std::vector<StreamEvent>& events);
    // The connection ended: reports bytes that can no longer become a command.
    void finish(std::vector<StreamEvent>& events);

private:
    enum class State { Lines, Payload, Data, Failed };

    bool step(std::vector<StreamEvent>& events);
    void flushSkipped(std::vector<StreamEvent>& events);

    State m_state = State::Lines;
    std::string m_buffer;
    size_t m_skipped = 0;
    size_t m_payloadWanted = 0;
    Command m_pending;
};

// The text of a command line before " SIZE=", and the size it announces (-1 when none or not a
// decimal number).
std::string echoOf(std::string_view line);
long long sizeOf(std::string_view line);

} // namespace devsim
