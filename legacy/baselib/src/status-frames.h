// The binary status frames of older printers and the test of which reply form a buffer holds:
// bytes in, blocks out, no I/O.
#pragma once

#include <string_view>

#include "portsupport/shared.h"

namespace baselib {

// STATUS_REPLY_PJL, STATUS_REPLY_BINARY or STATUS_REPLY_NONE, by which form starts first.
int responseKind(std::string_view data);

// Parses the frames "<", two bytes, a length byte L and L bytes: a code frame
// (3C 1D 13 03 44 hi lo) gives one block of kind 1 with the code hi * 256 + lo; an item frame
// (3C 1D 11 L items) gives one block of kind 2 with the code of its first three-byte "A" item,
// and each "C" item counts one page. Other frames are skipped whole; a frame that does not fit
// in the rest ends the parse. Every block is online and has its code as its only entry.
portsupport::shared::ParsedStatusReply parseStatusFrames(std::string_view data);

} // namespace baselib
