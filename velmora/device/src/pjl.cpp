// PJL jobs and replies: framing, completeness, entries, answers by command, variable entries.
#include "velmora/device/pjl.h"

namespace velmora::device::pjl {

std::string buildPjlJob(std::string_view commandText) {
    return pjlframe::commandJob(commandText);
}

// An escape is refused along with line breaks because it could end the surrounding job early;
// empty text passes.
bool isLineText(std::string_view text) {
    return text.find_first_of("\r\n\x1b") == std::string_view::npos;
}

bool isCommandText(std::string_view commandText) {
    // A CR or LF counts only as part of a CR LF pair between two lines.
    for (size_t i = 0; i < commandText.size(); ++i) {
        const char c = commandText[i];
        const bool pairedCr = c == '\r' && i + 1 < commandText.size() && commandText[i + 1] == '\n';
        const bool pairedLf = c == '\n' && i > 0 && commandText[i - 1] == '\r';
        // An escape fails anywhere. "A\r\nB" passes because each half of the pair vouches for the
        // other, while "A\nB" fails at the LF and "A\r\r\nB" at the first CR.
        if (c == '\x1b' || ((c == '\r' || c == '\n') && !pairedCr && !pairedLf)) {
            return false;
        }
    }
    return true;
}

// Text that opens with CR LF is its own key, whole. Otherwise the key runs from the last '@', so
// "@PJL A\r\n@PJL B" gives "@PJL B" and a job of several lines is matched by its last command.
// Without an '@' the key is empty, which isCompleteReply finds in every non-empty reply.
std::string replyKey(std::string_view commandText) {
    if (commandText.substr(0, 2) == kCrLf) {
        return std::string(commandText);
    }
    const size_t at = commandText.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(commandText.substr(at));
}

// The form feed counts only as the very last byte, and the key must have arrived too, so form
// feeds after the earlier answers of a longer job do not end the wait. The empty test has to
// precede back().
bool isCompleteReply(std::string_view reply, std::string_view key) {
    return !reply.empty() && reply.find(key) != std::string_view::npos && reply.back() == kFormFeed;
}

std::vector<ReplyEntry> replyEntries(std::string_view reply, std::string_view key) {
    std::vector<ReplyEntry> entries;
    if (reply.empty()) {
        return entries;
    }
    size_t position = 0;
    bool first = true;
    // Every pass moves forward, so a reply of n characters has fewer than n entries.
    while (position <= reply.size() && entries.size() <= reply.size()) {
        size_t start;
        const size_t found = key.empty() ? std::string_view::npos : reply.find(key, position);
        if (first) {
            // The first entry starts right behind the key. A caller whose key lacks the CR LF
            // therefore gets the line break after the echo as an entry of its own, "\r\n", ahead
            // of the answer. Without any echo the whole reply is read from its start.
            start = found == std::string_view::npos ? 0 : found + key.size();
        } else {
            start = found == std::string_view::npos ? position : found + key.size() + 2;
        }
        first = false;
        if (start > reply.size()) {
            break;
        }
        const size_t formFeed = reply.find(kFormFeed, start);
        const size_t mark = reply.find(kRawBlockMark, start);
        // The mark must come before the next form feed, or it belongs to a later answer. Whatever
        // stands between the start and the mark is dropped.
        if (mark != std::string_view::npos &&
            (formFeed == std::string_view::npos || mark < formFeed)) {
            const size_t end = formFeed == std::string_view::npos ? reply.size() : formFeed;
            entries.push_back({std::string(reply.substr(mark + 1, end - mark - 1)), true});
            // For a block without a form feed this lands past the end of the reply and stops the
            // loop.
            position = end + 1;
            continue;
        }
        // Plain text without a CR LF yields no entry.
        size_t lineEnd = reply.find(kCrLf, start);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        while (true) {
            const size_t next = lineEnd + 2;
            // The end of the reply reads as '\0', so it closes the list just as a form feed does.
            // Plain entries behind that form feed are not read.
            const char after = next < reply.size() ? reply[next] : '\0';
            if (after == kFormFeed || after == '\0') {
                entries.push_back({std::string(reply.substr(start, next - start)), false});
                return entries;
            }
            // Lines that begin with the option mark stay with the line above them: a variable and
            // its two option lines make one entry of three lines.
            if (after == kOptionMark) {
                lineEnd = reply.find(kCrLf, next);
                if (lineEnd == std::string_view::npos) {
                    entries.push_back({std::string(reply.substr(start)), false});
                    return entries;
                }
                continue;
            }
            entries.push_back({std::string(reply.substr(start, next - start)), false});
            position = next;
            break;
        }
    }
    return entries;
}

// Gives exactly one answer for each command, in the same order, so that callers can index both
// lists alike. A command whose echo is absent gets an empty answer.
std::vector<std::string> commandAnswers(std::string_view reply,
                                        const std::vector<std::string>& commands) {
    std::vector<std::string> answers;
    answers.reserve(commands.size());
    size_t from = 0;
    for (const std::string& command : commands) {
        const std::string echo = command + std::string(kCrLf);
        const size_t at = reply.find(echo, from);
        if (at == std::string_view::npos) {
            answers.emplace_back();
            // The search position stays where it was, so one missing echo does not cost the later
            // commands their answers.
            continue;
        }
        const size_t start = at + echo.size();
        const size_t end = reply.find(kFormFeed, start);
        answers.emplace_back(
            reply.substr(start, end == std::string_view::npos ? end : end - start));
        // Searching on from behind this answer lets a command that occurs twice get its own second
        // answer.
        from = end == std::string_view::npos ? reply.size() : end + 1;
    }
    return answers;
}

void parseVariableReply(std::string_view entry, std::string& name, std::string& value, int mode) {
    const size_t eq = entry.find('=');
    const size_t firstEnd = entry.find(kCrLf);
    if (mode == -1 || eq == std::string_view::npos) {
        value = firstEnd == std::string_view::npos ? std::string()
                                                   : std::string(entry.substr(0, firstEnd));
        return;
    }
    name = std::string(entry.substr(0, eq));
    const std::string_view line =
        entry.substr(0, firstEnd == std::string_view::npos ? entry.size() : firstEnd);
    const size_t blank = line.find(' ', eq + 1);
    if (blank == std::string_view::npos) {
        value = std::string(entry.substr(eq + 1));
        return;
    }
    const std::string current(entry.substr(eq + 1, blank - eq - 1));
    std::vector<std::string> options;
    size_t pos = firstEnd == std::string_view::npos ? entry.size() : firstEnd + 2;
    if (pos >= entry.size() || entry[pos] != kOptionMark) {
        // This leaves a trailing comma: "COPIES=2 [3 RANGE]" without option lines gives "2,".
        options.emplace_back(); // no option lines: one empty element
    }
    while (pos < entry.size() && entry[pos] == kOptionMark) {
        const size_t end = entry.find(kCrLf, pos);
        options.emplace_back(
            entry.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1));
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 2;
    }
    std::string list = current;
    bool skipped = false;
    for (const std::string& option : options) {
        // Only the first option equal to the current value is left out, since that value already
        // leads the list: ON with the options OFF and ON gives "ON,OFF".
        if (!skipped && option == current) {
            skipped = true;
            continue;
        }
        list += ",";
        list += option;
    }
    value = list;
}

} // namespace velmora::device::pjl
