/*
 * Hands out annotation buffers from fixed per-frame blocks and takes them back by use count. A
 * claim looks for the block already bound to the frame, else binds a free one, and pushes an entry
 * on that block's stack; a release lowers the count and pops entries from the top once they reach
 * zero. One semaphore guards the creation of the pool and another the blocks; the Block helpers
 * take no lock and rely on their caller holding it.
 */
#include "tools/inspection/AnnotationPool.h"

#include <cstdio>
#include <new>

#include "runtime/portstead/MutexHold.h"

namespace lmsx {

AnnotationPool* AnnotationPool::instance = nullptr;
SEM_ID AnnotationPool::mySingletonLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID AnnotationPool::myInstanceLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

AnnotationPool* AnnotationPool::getInstance()
{
    // Taken on each call, so two tasks arriving first cannot both see null and build two pools.
    MutexHold lock(mySingletonLock);
    if (instance == nullptr) {
        instance = new AnnotationPool();
    }
    return instance;
}

AnnotationPool::AnnotationPool()
{
    for (int i = 0; i < NUM_BLOCKS; ++i) {
        m_blocks[i].memory = new (std::nothrow) char[BLOCK_SIZE];
        // A failed block keeps its null pointer and the pool goes on with the others.
        if (m_blocks[i].memory == nullptr) {
            std::printf("AnnotationPool: Error allocating memory for block %d\n", i);
        }
        m_blocks[i].entries.reserve(10);
    }
    printSummary("init");
}

unsigned AnnotationPool::Block::getFreeSpace() const
{
    if (memory == nullptr) {
        return 0;
    }
    if (entries.empty()) {
        return BLOCK_SIZE;
    }
    const BlockEntry& last = entries.back();
    // Entries lie end to end, so the top one tells it all: after claims of 1000 and 500 bytes the
    // next start is 1500 and 148500 bytes are left.
    return static_cast<unsigned>(memory + BLOCK_SIZE - (last.pointer + last.size));
}

char* AnnotationPool::Block::claim(unsigned size)
{
    if (memory == nullptr || size > getFreeSpace()) {
        return nullptr;
    }
    char* start = entries.empty() ? memory : entries.back().pointer + entries.back().size;
    entries.push_back(BlockEntry{start, size, 1});
    return start;
}

char* AnnotationPool::claimNewBuffer(unsigned size, unsigned frame)
{
    MutexHold lock(myInstanceLock);
    const int wanted = static_cast<int>(frame);
    Block* match = nullptr;
    Block* freeBlock = nullptr;
    for (Block& b : m_blocks) {
        if (b.frame == wanted) {
            match = &b;
        } else if (b.frame == FREE_FRAME && b.memory != nullptr && freeBlock == nullptr) {
            // A block whose memory was never allocated can hold nothing:
            // choosing it would fail every new frame's claim.
            freeBlock = &b;
        }
    }
    // A bound block that is full is not helped out by a second one, so a frame has one block at
    // most.
    Block* block = match;
    if (block == nullptr) {
        if (freeBlock == nullptr) {
            std::printf(
                "AnnotationPool Error: All blocks in use and none match the requested frame "
                "number.\n");
            return nullptr;
        }
        block = freeBlock;
        block->frame = wanted;
    }
    char* buffer = block->claim(size);
    // A block bound only for a claim that failed would stay bound to that
    // frame for good; give it back.
    if (buffer == nullptr && block->entries.empty()) {
        block->frame = FREE_FRAME;
    }
    printSummary("take");
    return buffer;
}

char* AnnotationPool::getExistingBuffer(char* buffer)
{
    MutexHold lock(myInstanceLock);
    if (buffer == nullptr) {
        return nullptr;
    }
    for (Block& b : m_blocks) {
        for (BlockEntry& e : b.entries) {
            if (e.pointer == buffer) {
                ++e.useCount;
                printSummary("incr");
                return buffer;
            }
        }
    }
    return nullptr;
}

bool AnnotationPool::releaseBuffer(char* buffer)
{
    MutexHold lock(myInstanceLock);
    if (buffer == nullptr) {
        return false;
    }
    for (Block& b : m_blocks) {
        for (size_t i = 0; i < b.entries.size(); ++i) {
            BlockEntry& e = b.entries[i];
            if (e.pointer != buffer || e.useCount <= 0) {
                continue;
            }
            --e.useCount;
            // Entries released below a held one wait for the top to go. If A and then B were
            // claimed and A is released first, its space stays taken; releasing B then pops both
            // and frees the block.
            if (i + 1 == b.entries.size()) {
                while (!b.entries.empty() && b.entries.back().useCount == 0) {
                    b.entries.pop_back();
                }
                if (b.entries.empty()) {
                    b.frame = FREE_FRAME;
                }
            }
            printSummary("decr");
            return true;
        }
    }
    return false;
}

void AnnotationPool::printSummary(const char*) const {}

int AnnotationPool::blockFrame(int i) const
{
    MutexHold lock(myInstanceLock);
    return (i >= 0 && i < NUM_BLOCKS) ? m_blocks[i].frame : FREE_FRAME;
}

unsigned AnnotationPool::blockFreeSpace(int i) const
{
    MutexHold lock(myInstanceLock);
    return (i >= 0 && i < NUM_BLOCKS) ? m_blocks[i].getFreeSpace() : 0;
}

}  // namespace lmsx
