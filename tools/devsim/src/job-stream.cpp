// Splits the bytes a client sends into PJL jobs and commands.
#include "job-stream.h"

#include "text.h"

#include <algorithm>

namespace devsim {

namespace {

constexpr std::string_view kExit = "\x1b%-12345X";
constexpr std::string_view kPjl = "@PJL";
// The leading blank is part of the key, so a word that merely ends in "SIZE=" does not announce a
// payload.
constexpr std::string_view kSizeKey = " SIZE=";

// True when text is a proper beginning of word (more bytes could complete it).
bool isPrefixOf(std::string_view text, std::string_view word) {
    // Strictly shorter only: a complete word gives false here and is left to the startsWith test
    // that follows in step.
    return text.size() < word.size() && word.substr(0, text.size()) == text;
}

} // namespace

std::string echoOf(std::string_view line) {
    const size_t at = line.find(kSizeKey);
    return std::string(at == std::string_view::npos ? line : line.substr(0, at));
}

long long sizeOf(std::string_view line) {
    const size_t at = line.find(kSizeKey);
    if (at == std::string_view::npos)
        return -1;
    size_t pos = at + kSizeKey.size();
    long long value = 0;
    size_t digits = 0;
    // Twelve digits at most keep the value far from overflow. A thirteenth digit ends the loop and
    // then fails the blank test below, so the result is -1. " SIZE=12 X" gives 12, while "
    // SIZE=12x" and " SIZE=" give -1, which step treats as a command without payload.
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 12) {
        value = value * 10 + (line[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || (pos < line.size() && line[pos] != ' '))
        return -1;
    return value;
}

void JobStream::feed(std::string_view bytes, std::vector<StreamEvent>& events) {
    if (m_state == State::Failed)
        return;
    m_buffer.append(bytes);
    // One call may complete several events or none; a unit still incomplete stays in m_buffer for
    // the next call.
    while (step(events)) {
    }
}

void JobStream::finish(std::vector<StreamEvent>& events) {
    if (m_state == State::Failed)
        return;
    // Unfinished input is counted as skipped: whatever is still buffered and, inside a payload,
    // also the command line and the payload bytes already moved to m_pending.
    m_skipped += m_buffer.size();
    if (m_state == State::Payload)
        m_skipped += m_pending.line.size() + m_pending.payload.size();
    m_buffer.clear();
    flushSkipped(events);
    m_state = State::Lines;
}

void JobStream::flushSkipped(std::vector<StreamEvent>& events) {
    if (m_skipped == 0)
        return;
    StreamEvent event{StreamEvent::Kind::Skipped, {}, m_skipped, {}};
    events.push_back(std::move(event));
    m_skipped = 0;
}

// Consumes one unit from the buffer; false when more bytes are needed.
bool JobStream::step(std::vector<StreamEvent>& events) {
    if (m_buffer.empty())
        return false;

    if (m_state == State::Payload) {
        // Payload bytes are taken before any look at their content, so an exit sequence or "@PJL"
        // inside them has no effect. With 10 wanted and 4 buffered, 4 are moved and 6 stay wanted
        // for the next feed.
        const size_t take = std::min(m_payloadWanted, m_buffer.size());
        m_pending.payload.append(m_buffer, 0, take);
        m_buffer.erase(0, take);
        m_payloadWanted -= take;
        if (m_payloadWanted > 0)
            return false;
        events.push_back({StreamEvent::Kind::Command, std::move(m_pending), 0, {}});
        m_pending = Command{};
        m_state = State::Lines;
        return true;
    }

    const std::string_view view(m_buffer);
    // An exit sequence cut off by the end of the buffer waits for more bytes; an ESC that turns
    // out to begin something else falls through and is handled like any other byte.
    if (view[0] == kExit[0]) {
        if (isPrefixOf(view, kExit))
            return false;
        if (startsWith(view, kExit)) {
            flushSkipped(events);
            m_buffer.erase(0, kExit.size());
            events.push_back({StreamEvent::Kind::JobStart, {}, 0, {}});
            m_state = State::Lines;
            return true;
        }
    }

    if (m_state == State::Data) {
        // The search starts at 1 because an ESC at 0 has just been found not to open an exit
        // sequence; starting at 0 would pass over nothing and loop for ever.
        const size_t next = view.find(kExit[0], 1);
        const size_t pass = next == std::string_view::npos ? view.size() : next;
        m_skipped += pass;
        m_buffer.erase(0, pass);
        return !m_buffer.empty();
    }

    // Between lines: line ends and blanks carry nothing (and are not worth a log line).
    if (view[0] == '\r' || view[0] == '\n' || view[0] == ' ' || view[0] == '\t' ||
        view[0] == '\0') {
        m_buffer.erase(0, 1);
        return true;
    }
    if (isPrefixOf(view, kPjl))
        return false;
    if (!startsWith(view, kPjl)) {
        // Nothing is consumed yet; the next step passes the bytes over. Data lasts until an exit
        // sequence, so a "@PJL" line in between is not recognised.
        m_state = State::Data;
        return true;
    }

    const size_t lf = view.find('\n');
    if (lf == std::string_view::npos) {
        if (m_buffer.size() > kMaxLine) {
            events.push_back({StreamEvent::Kind::Error, {}, 0, "command line longer than 64 KiB"});
            m_state = State::Failed;
            m_buffer.clear();
        }
        return false;
    }
    std::string line = m_buffer.substr(0, lf);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    m_buffer.erase(0, lf + 1);
    flushSkipped(events);

    // A bare "@PJL" line is the language's no-operation: nothing to answer.
    if (trim(std::string_view(line).substr(kPjl.size())).empty())
        return true;

    Command command;
    command.echo = echoOf(line);
    const long long size = sizeOf(line);
    command.line = std::move(line);
    if (size < 0) {
        events.push_back({StreamEvent::Kind::Command, std::move(command), 0, {}});
        return true;
    }
    // The size is not negative here, so the cast keeps its value. Failed is final: later calls of
    // feed and finish return at once.
    if (static_cast<unsigned long long>(size) > kMaxPayload) {
        events.push_back({StreamEvent::Kind::Error, {}, 0, "payload larger than 16 MiB announced"});
        m_state = State::Failed;
        m_buffer.clear();
        return false;
    }
    command.hasSize = true;
    m_pending = std::move(command);
    m_payloadWanted = static_cast<size_t>(size);
    m_state = State::Payload;
    // Completed here because step returns early on an empty buffer, so a command with SIZE=0 would
    // otherwise wait until the client sent something more.
    if (m_payloadWanted == 0) {
        events.push_back({StreamEvent::Kind::Command, std::move(m_pending), 0, {}});
        m_pending = Command{};
        m_state = State::Lines;
    }
    return true;
}

} // namespace devsim
