// Holds the Tools lock of an engine data block while the shell reads it, as the engine holds it
// while it writes the block.
#pragma once

#include "tools/memory.h"

namespace shell {

class BlockLock {
public:
    explicit BlockLock(const void* block) : m_block(const_cast<void*>(block)) {
        m_held = m_block != nullptr && GlobalAreaEntry(m_block) != 0;
    }
    ~BlockLock() {
        if (m_held) {
            GlobalAreaLeave(m_block);
        }
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    void* m_block;
    bool m_held = false;
};

} // namespace shell
