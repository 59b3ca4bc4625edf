// The handle block's layout and its copy.
#include "handle.h"

#include <cstring>

namespace dvlink {

namespace gmem = portsupport::gmem;

// With 64-bit pointers the header is 40 bytes, so names of 5 and 4 characters end at 40 + 6 + 5 =
// 51 and the inner area starts at 56.
std::size_t innerOffsetFor(std::size_t printerLength, std::size_t portLength) {
    const std::size_t end = sizeof(HandleHeader) + printerLength + 1 + portLength + 1;
    return (end + kInnerAlignment - 1) / kInnerAlignment * kInnerAlignment;
}

void* copyHandleBlock(const Device& device) {
    const HandleHeader& h = device.header();
    const std::size_t bytes = std::size_t(h.innerOffset) + h.innerSize;
    // Null here reaches the caller of code 20 as DVLINK_NO_MEMORY, like a failed allocation.
    if (h.innerOffset == 0)
        return nullptr;
    void* copy = gmem::globalAlloc(gmem::kZeroInit, bytes);
    if (copy)
        std::memcpy(copy, &h, bytes);
    return copy;
}

} // namespace dvlink
