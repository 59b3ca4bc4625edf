// The names of a port's shared objects: the block, its mutex and its holder table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lmshare {

struct ObjectNames {
    std::string port;    // the port name as the caller gave it
    std::string key;     // the port's key the names are built from (portKey)
    std::string block;   // the shared block
    std::string mutex;   // the lock that serialises every access to the block
    std::string holders; // the table of the handles that hold the block
};

// The key a port's names are built from: the text up to the first "," (a printer that lists
// several ports uses the first) as its canonical port key (no "IP_" in front, no final ":"), so
// every spelling of one port names one block. The block and its mutex are keyed alike, so every
// opener of one block takes the same lock.
std::string portKey(std::string_view port);

// The object names of a port, or nothing when the key is empty, longer than
// LMSHARE_MAX_PORT_NAME or holds control characters. The port part is escaped, so no port text
// can name a file outside the runtime folder.
std::optional<ObjectNames> objectNamesForPort(std::string_view port);

} // namespace lmshare
