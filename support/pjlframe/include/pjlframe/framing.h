// The framing every PJL job of the suite shares: the Universal Exit Language sequence,
// ESC "%-12345X", opens a job and closes it, and a job of command lines ends them with CR LF
// before its closing sequence.
#pragma once

#include <string>
#include <string_view>

namespace pjlframe {

// The exit sequence that opens and closes every job.
inline constexpr std::string_view kExitSequence = "\x1b%-12345X";
// The end of a command line.
inline constexpr std::string_view kLineEnd = "\r\n";

// The job of a command text (one line, or lines joined by CR LF): the exit sequence, the text,
// CR LF, the exit sequence.
inline std::string commandJob(std::string_view commandText) {
    std::string job;
    job.reserve(2 * kExitSequence.size() + commandText.size() + kLineEnd.size());
    job.append(kExitSequence).append(commandText).append(kLineEnd).append(kExitSequence);
    return job;
}

} // namespace pjlframe
