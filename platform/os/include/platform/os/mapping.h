// Named shared memory blocks, in place of named file mappings: a 0600 file in the per-user
// runtime folder, mmap'ed. Every holder keeps a shared presence lock on the file; an opener that
// finds itself alone zero-fills and re-sizes the block, so a block dies with its last user as a
// mapping does, even when that user crashed; the last holder to close it empties its file.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

class PLATFORM_API SharedMapping {
public:
    // Opens (or creates) the block of that name with the given size. existed (when given) is
    // true when another holder had it open, in which case its contents are kept; otherwise the
    // block is new and zero-filled; the last error is kErrorAlreadyExists or 0 accordingly. An
    // existing block smaller than size is grown (zero-filled at its end). Null on failure with
    // the last error set.
    static std::unique_ptr<SharedMapping> open(std::string_view name, std::size_t size,
                                               bool* existed = nullptr);
    virtual ~SharedMapping();
    virtual void* data() const = 0;
    virtual std::size_t size() const = 0;
};

} // namespace platform::os
