// PJL jobs and replies of the menu-setting program, as functions of text in and text out (no
// I/O): the job frame, the completeness of a reply, the entries of a reply, the answers of a
// job's commands by command index, and the parser of variable entries into value lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pjlframe/framing.h"

namespace velmora::device::pjl {

// The Universal Exit Language that opens and closes every job.
inline constexpr std::string_view kUel = pjlframe::kExitSequence;
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr char kFormFeed = '\f';
inline constexpr char kOptionMark = '\t';
inline constexpr char kRawBlockMark = '\x05';
inline constexpr std::string_view kExecuteLine = "@PJL DEFAULT QORNETSETTING=EXECUTE";

// The job: the exit sequence, the command text, CR LF, the exit sequence.
std::string buildPjlJob(std::string_view commandText);

// True when the text can stand in one PJL line: it holds no CR or LF, which would end the line
// and start another command, and no ESC, which would leave the job's language. Commands of the
// definition file and values of the user pass this test before they are put into a job.
bool isLineText(std::string_view text);
// True when every line of a command text (its lines joined by CR LF) is line text.
bool isCommandText(std::string_view commandText);

// The text a reply to the command text must hold: its last command line (from its last "@");
// the whole text when it begins with CR LF.
std::string replyKey(std::string_view commandText);

// A reply is complete when it is not empty, holds the key and ends with a form feed.
bool isCompleteReply(std::string_view reply, std::string_view key);

// One entry of a reply: a line with the TAB-marked option lines under it (with their line ends),
// or the text of a raw block (between the 0x05 mark and the next form feed).
struct ReplyEntry {
    std::string text;
    bool raw = false;
};

// The entries of a reply, in order. The first begins right after the key's first occurrence
// (at the reply's start without one), every later one at the key's next occurrence (past its
// line end) or where the previous one ended. The walk ends with the entry that a form feed or
// the reply's end follows, and never reads past the reply.
std::vector<ReplyEntry> replyEntries(std::string_view reply, std::string_view key);

// The answer of each command of a job, by command index: the text after the command's echoed
// line up to the next form feed. The echoes are looked for in command order, each after the
// previous one; a command whose echo is missing gets an empty answer.
std::vector<std::string> commandAnswers(std::string_view reply,
                                        const std::vector<std::string>& commands);

// Parses an entry into a name and a value list. Mode -1 (or an entry without "="): the value is
// the entry's first line, the name is left alone. Otherwise the name is the text before the
// first "="; with no blank after the "=", the value is the rest of the entry; with a blank
// ("NAME=VALUE [n KIND]" and TAB-marked option lines), the value list: the current value, then
// the other options, joined by ",".
void parseVariableReply(std::string_view entry, std::string& name, std::string& value, int mode);

} // namespace velmora::device::pjl
