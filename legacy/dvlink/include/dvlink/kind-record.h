// For kind libraries written in C++: the slots of an operation's record, and the bytes a
// transfer record names.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>

#include "platform/os/wintypes.h"
#include "portsupport/global-memory.h"

namespace dvlink::record {

// Slot i of a record as a pointer or a number.
template <typename T> T slot(const UINT_PTR* record, int i) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(record[i]);
    else
        return static_cast<T>(record[i]);
}

// The bytes of a transfer {where, offset, length}: where is a live global memory block (the
// range must lie inside it; the block stays locked while locked holds it) or else the address of
// the data. Null for a range outside the block.
inline const unsigned char*
transferBytes(UINT_PTR where, UINT_PTR offset, UINT_PTR length,
              std::optional<portsupport::gmem::Locked<unsigned char>>& locked) {
    HANDLE block = reinterpret_cast<HANDLE>(where);
    if (!portsupport::gmem::isLive(block))
        return where ? reinterpret_cast<const unsigned char*>(where) + offset : nullptr;
    const std::size_t size = portsupport::gmem::globalSize(block);
    if (offset > size || length > size - offset)
        return nullptr;
    locked.emplace(block);
    return *locked ? locked->get() + offset : nullptr;
}

} // namespace dvlink::record
