#pragma once
// Memory for encoded tool annotations, kept together per acquired image:
// twelve blocks of 150000 bytes, each bound to one frame number while it
// holds buffers of that frame. Buffers are stacked in a block, each with a
// use count, and their space comes back in stack order only. Allocated once,
// at first use; every operation holds the pool's lock, so any task may call.
#include <cstdint>
#include <vector>

#include "vxworks/semLib.h"

namespace lmsx {

class AnnotationPool {
public:
    static constexpr int NUM_BLOCKS = 12;
    static constexpr unsigned BLOCK_SIZE = 150000;
    static constexpr int FREE_FRAME = -1;

    // Created on first use; never deleted.
    static AnnotationPool* getInstance();

    // A new buffer of `size` bytes with use count 1, stacked in the block of
    // that frame (a free block with memory is bound to the frame first). Null
    // when every such block is bound to another frame (with a console line)
    // or the block has no room; a block bound for this claim alone is freed
    // again then.
    char* claimNewBuffer(unsigned size, unsigned frame);
    // Adds one holder; null for a buffer the pool does not know.
    char* getExistingBuffer(char* buffer);
    // Removes one holder and reclaims what the stack order allows; a block
    // left without buffers is free again. False when no block held a
    // releasable entry for the buffer (also for null).
    bool releaseBuffer(char* buffer);
    // A diagnostic hook; prints nothing.
    void printSummary(const char* tag) const;

    // Frame of block i (FREE_FRAME when free) and its space left; for the
    // service console and tests.
    int blockFrame(int i) const;
    unsigned blockFreeSpace(int i) const;

    AnnotationPool(const AnnotationPool&) = delete;
    AnnotationPool& operator=(const AnnotationPool&) = delete;

private:
    struct BlockEntry {
        char* pointer;
        unsigned size;
        int useCount;
    };
    struct Block {
        int frame = FREE_FRAME;
        char* memory = nullptr;
        std::vector<BlockEntry> entries;
        unsigned getFreeSpace() const;
        char* claim(unsigned size);
    };

    AnnotationPool();
    ~AnnotationPool() = default;

    static AnnotationPool* instance;
    static SEM_ID mySingletonLock;
    static SEM_ID myInstanceLock;

    Block m_blocks[NUM_BLOCKS];
};

}  // namespace lmsx
