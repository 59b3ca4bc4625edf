// The PJL status reply parser: bytes in, status blocks out. No I/O and no rating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace portsupport::detail {

struct ParsedStatusEntry {
    uint32_t index; // 1 for the block's status
    uint32_t code;
    std::string text;
    bool hasText = false;
};

// One complete status block: its first entry is the status, the others follow in order.
struct ParsedStatusBlock {
    uint32_t kind;   // STATUS_KIND_*
    uint32_t online; // 1 for ONLINE=TRUE
    std::vector<ParsedStatusEntry> entries;
};

struct ParsedStatusReply {
    std::vector<ParsedStatusBlock> blocks;
    int pages = 0; // "@PJL USTATUS PAGE" lines
};

// Bounds of one parse: further blocks are not built, further entries of a block are dropped.
struct StatusParseLimits {
    std::size_t maxBlocks = 256;
    std::size_t maxEntries = 256;
};

// Parses the reply. Malformed blocks are left out; the result holds at most limits.maxBlocks
// blocks of at most limits.maxEntries entries.
ParsedStatusReply parseStatusReply(std::string_view data, const StatusParseLimits& limits = {});

} // namespace portsupport::detail
