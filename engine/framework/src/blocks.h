// Tracked blocks for everything the engine hands to the shell: zero-filled Tools blocks, texts
// of 512 bytes, and a lock held while a block is filled.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "engine/protocol.h"
#include "engine/records.h"
#include "tools/memory.h"

namespace engine::detail {

// count zero-filled T in one tracked block; nullptr for 0 or no memory.
template <typename T> T* allocBlock(size_t count = 1) {
    if (count == 0 || sizeof(T) * count > 0xFFFFFFFFu) {
        return nullptr;
    }
    return static_cast<T*>(GlobalAllocEx(GMEM_ZEROINIT, static_cast<DWORD>(sizeof(T) * count)));
}

inline void freeBlock(void* block) {
    if (block) {
        GlobalFreeExEx(block);
    }
}

using engine::cutText;

// Copies text (cut to the block) into a 512-byte text block.
inline void putText(char* block, std::string_view text) {
    std::string_view cut = cutText(text);
    std::memset(block, 0, ENGINE_TEXT_SIZE);
    if (!cut.empty()) { // an empty view may have no bytes at all
        std::memcpy(block, cut.data(), cut.size());
    }
}

// The same into a text block still zero-filled as allocated: only the text is written.
inline void putFreshText(char* block, std::string_view text) {
    std::string_view cut = cutText(text);
    if (!cut.empty()) {
        std::memcpy(block, cut.data(), cut.size());
    }
}

// Holds a block's Tools lock while it is filled.
class BlockLock {
public:
    explicit BlockLock(void* block) : m_block(block), m_held(block && GlobalAreaEntry(block)) {}
    ~BlockLock() { unlock(); }
    void unlock() {
        if (m_held) {
            GlobalAreaLeave(m_block);
            m_held = false;
        }
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    void* m_block;
    bool m_held;
};

} // namespace engine::detail
