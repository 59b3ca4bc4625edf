// The communication dump: every block written to or read from the device, appended to
// "CommunicationDump.txt" when Devora.ini [Debug] CommandDump is set, with secrets masked.
#pragma once

#include <string_view>

#include "protocol/protocol.h"

namespace devora {

// Adds one entry (nothing when the dump is off or the block is empty). Failures drop the entry.
void writeCommunicationDump(std::string_view bytes, DumpDirection direction, DumpSecret secret);

} // namespace devora
