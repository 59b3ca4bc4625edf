// Code that portsupport and the legacy driver-support library (baselib) compile in from one
// source (static target portsupport_shared): the PJL status parser, the building and freeing of
// status record lists, and the software-settings key. The exports the two libraries share
// outright (portsupport/common.h, StatusBufferFree) come with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/wintypes.h"
#include "portsupport/status.h"

namespace portsupport::shared {

// One code of a status block: the first entry of a block is its status, the others follow in
// order.
struct ParsedStatusEntry {
    uint32_t index; // 1 for the block's status
    uint32_t code;
    std::string text;
    bool hasText = false;
};

struct ParsedStatusBlock {
    uint32_t kind;   // STATUS_KIND_* (binary frames: 1 code frame, 2 item frame)
    uint32_t online; // 1 for ONLINE=TRUE
    std::vector<ParsedStatusEntry> entries;
};

struct ParsedStatusReply {
    std::vector<ParsedStatusBlock> blocks;
    int pages = 0; // "@PJL USTATUS PAGE" lines
};

// How one parse goes. Further blocks than maxBlocks are not built, further entries of a block
// than maxEntries are dropped.
struct StatusParseOptions {
    std::size_t maxBlocks = 256;
    std::size_t maxEntries = 256;
    // A block's online value is the last ONLINE value read so far in the reply (0 before any),
    // not only its own ONLINE line.
    bool onlineCarriesOver = false;
    // A bare code line after ONLINE that is not exactly five digits, or that comes before the
    // block's status, drops the block (otherwise the first is passed over and the second
    // becomes the status).
    bool strictBareCodes = false;
};

// Parses a PJL status reply: bytes in, blocks out, no I/O. Malformed blocks are left out; the
// work is linear in the reply's length.
ParsedStatusReply parseStatusReply(std::string_view data, const StatusParseOptions& options = {});

// How blocks become STATUS_BUFFER records.
struct StatusRecordOptions {
    // The level stored beside a code (nothing: 0). Called with the code and the block's online
    // value.
    std::function<std::optional<uint32_t>(uint32_t code, uint32_t online)> level;
    // A block whose status has no display text gets a null display and a record of
    // sizeof(STATUS_BUFFER) bytes (otherwise an empty text behind the fields).
    bool nullDisplayWhenNone = false;
};

// Builds one record per block, in order, each a fixed zero-filled global memory block with its
// texts behind its fields. A block whose record cannot be allocated is left out; an entry that
// cannot be allocated ends its record's entries. *built receives the number of records. Null
// when none was built.
STATUS_BUFFER* buildStatusRecords(const std::vector<ParsedStatusBlock>& blocks,
                                  const StatusRecordOptions& options, int* built);

// Frees every record of a list with its entries (a null list is left alone).
void freeStatusRecords(STATUS_BUFFER* list);

// The software-settings key Software\<company>\<driver>[\<key1>\<key2 or "0.0">|\<key2>], the
// driver being the printer's driver name, or "Common" without a printer. Nothing, with the last
// error set, when the printer's driver is unknown or a part would not stay one key.
std::optional<std::string> softwareSettingsKey(std::string_view company, const char* printer,
                                               const char* key1, const char* key2);

// The software settings behind Get/SetSoftwareDataFromRegistory: the value of the key above in
// the machine's registry store, read into data (size in and out; a null buffer asks for the
// size, a buffer too small gets nothing and the size needed with kErrorMoreData; the key is only
// read, never created), or written with a registry type (REG_SZ, REG_DWORD, ...), creating the
// key. The last error is the store's code.
BOOL readSoftwareSetting(std::string_view company, const char* printer, const char* key1,
                         const char* key2, const char* valueName, void* data, DWORD* size);
BOOL writeSoftwareSetting(std::string_view company, const char* printer, const char* key1,
                          const char* key2, const char* valueName, DWORD type, const void* data,
                          DWORD size);

} // namespace portsupport::shared
