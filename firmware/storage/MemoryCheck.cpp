// The partition check over the kernel layer's block walk: the free blocks
// stand for the free list, the allocated blocks after each free one for the
// block list that follows it, so the counts, limits and messages stay those of
// a free-list walk.
#include "storage/MemoryCheck.h"

#include <algorithm>

#include "vxworks/console.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace memcheck {

PART_ID part = nullptr;
uintptr_t memLow = 0;
uintptr_t memHigh = 0x4000000;
int32_t errors = 0;
uint32_t totalFree = 0, totalFreeNodes = 0, largestFree = 0;
uint32_t totalAlloc = 0, totalAllocNodes = 0, largestAlloc = 0;

}  // namespace memcheck

namespace {

using namespace memcheck;

void checkPtr(const void* address, const char* description)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    if (a >= memLow && a <= memHigh) {
        return;
    }
    ++errors;
    auto low = reinterpret_cast<const void*>(memLow);
    auto high = reinterpret_cast<const void*>(memHigh);
    if (description != nullptr) {
        conPrintf("%s: Pointer %8p not in memory region (%8p..%8p)\n", description, address, low, high);
    } else {
        conPrintf("Pointer %8p not in memory region (%8p..%8p)\n", address, low, high);
    }
}

struct Walk {
    const void* firstFree = nullptr;
    const void* lastFree = nullptr;
    const void* lastBlock = nullptr;
    uint32_t lastSize = 0;
    bool followingFree = false;  // inside the allocated blocks after a free one
    uint32_t blocksAfterFree = 0;
};

bool visitFree(const MEM_BLOCK_INFO& block, Walk& walk)
{
    if (totalFreeNodes >= MAX_FREE_NODES) {
        ++errors;
        conPrintf("Detected more than %d memory nodes.\n", static_cast<int>(MAX_FREE_NODES));
        return false;
    }
    checkPtr(block.address, "Node");
    ++totalFreeNodes;
    totalFree += block.size;
    largestFree = std::max(largestFree, block.size);
    if (walk.firstFree == nullptr) {
        walk.firstFree = block.address;
    }
    walk.lastFree = block.address;
    walk.followingFree = true;
    walk.blocksAfterFree = 0;
    return true;
}

void visitAllocated(const MEM_BLOCK_INFO& block, Walk& walk)
{
    if (!walk.followingFree) {
        return;
    }
    checkPtr(block.address, "Block");
    ++totalAllocNodes;
    totalAlloc += block.size;
    largestAlloc = std::max(largestAlloc, block.size);
    if (++walk.blocksAfterFree >= MAX_BLOCKS) {
        conPrintf("Detected more than %d memory blocks. Aborting.\n", static_cast<int>(MAX_BLOCKS));
        walk.followingFree = false;
    }
}

bool visitBlock(const MEM_BLOCK_INFO& block, void* context)
{
    auto& walk = *static_cast<Walk*>(context);
    if (walk.lastBlock != nullptr && block.address <= walk.lastBlock) {
        ++errors;
        conPrintf("mem list broken  current: %p, curr->prev: %p, last: %p\n", block.address, walk.lastBlock,
                  walk.lastBlock);
        return false;
    }
    walk.lastBlock = block.address;
    walk.lastSize = block.size;
    if (block.free) {
        return visitFree(block, walk);
    }
    visitAllocated(block, walk);
    return true;
}

}  // namespace

extern "C" {

int memCheckSetup(PART_ID partition, uintptr_t low, uintptr_t high)
{
    part = partition;
    memLow = low;
    memHigh = high;
    return 0;
}

int32_t memCheck(const char* label, int32_t line)
{
    if (part == nullptr) {
        part = memSysPartId;
    }
    errors = 0;
    totalFree = totalFreeNodes = largestFree = 0;
    totalAlloc = totalAllocNodes = largestAlloc = 0;
    checkPtr(part, "Memory Partition");

    // The walk holds the partition's lock throughout, so its lists stay still.
    Walk walk;
    if (memPartWalk(part, visitBlock, &walk) != OK) {
        ++errors;
        const void* expected =
            walk.lastBlock != nullptr ? static_cast<const char*>(walk.lastBlock) + walk.lastSize : nullptr;
        conPrintf("mem list broken  current: %p, curr->prev: %p, last: %p\n", expected, static_cast<void*>(nullptr),
                  walk.lastBlock);
    }
    if (walk.firstFree != nullptr) {
        checkPtr(walk.firstFree, "First node");
        checkPtr(walk.lastFree, "Last node");
    }

    if (errors != 0) {
        conPrintf("Memory check %s (%d) failed with %d error(s). Halting task.\n", label != nullptr ? label : "",
                  static_cast<int>(line), static_cast<int>(errors));
        taskSuspend(taskIdSelf());
    }
    return static_cast<int32_t>(totalFree);
}

int32_t memCheckTest()
{
    memCheckSetup(nullptr, 0, UINTPTR_MAX);
    for (int i = 0; i < 2; ++i) {
        void* block = memPartAlloc(memSysPartId, 16);
        conPrintf("Allocated 16 bytes at %p\n", block);
    }
    return memCheck("MemoryCheck.cpp", __LINE__);
}

}  // extern "C"

}  // namespace lmsx
