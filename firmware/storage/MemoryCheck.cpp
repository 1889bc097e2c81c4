// The partition check over the kernel layer's walks: its free list node by
// node, and its blocks in address order, where the allocated blocks after a
// free one stand for the block list that follows that free block and the free
// block that ends them is looked up in the free list. The walk's own data is
// read under the partition's lock; the lookups then run over what it recorded.
#include "storage/MemoryCheck.h"

#include <algorithm>
#include <vector>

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
    // The blocks in address order.
    const void* lastBlock = nullptr;
    bool followingFree = false;  // inside the allocated blocks after a free one
    uint32_t blocksAfterFree = 0;
    std::vector<const void*> lookups;  // free blocks that end the blocks after a free one
    // The free list.
    const void* head = nullptr;
    std::vector<const void*> nodes;  // in list order, at most MAX_FREE_NODES
    bool listBegun = false;
    bool listStopped = false;     // more nodes than MAX_FREE_NODES
    bool listUnreadable = false;  // a link that cannot be followed
    bool blocksBroken = false;    // the blocks stopped holding together
};

void tooManyNodes()
{
    ++errors;
    conPrintf("Detected more than %d memory nodes.\n", static_cast<int>(MAX_FREE_NODES));
}

bool visitNode(const MEM_FREE_NODE_INFO& node, void* context)
{
    auto& walk = *static_cast<Walk*>(context);
    if (!walk.listBegun) {
        walk.head = node.address;
        walk.listBegun = true;
    }
    if (!node.intact) {
        checkPtr(node.address, "Node");
        ++errors;
        walk.listUnreadable = true;
        return false;
    }
    if (walk.nodes.size() >= MAX_FREE_NODES) {
        tooManyNodes();
        walk.listStopped = true;
        return false;
    }
    checkPtr(node.address, "Node");
    // The first node links back to none.
    const void* before = walk.nodes.empty() ? nullptr : walk.nodes.back();
    if (node.prevNode != before) {
        ++errors;
    }
    if (!node.free) {
        ++errors;
        conPrintf(" Node %p: Marked as used.\n", node.address);
    }
    ++totalFreeNodes;
    totalFree += node.size;
    largestFree = std::max(largestFree, node.size);
    walk.nodes.push_back(node.address);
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
    if (!block.intact || block.prevBlock != walk.lastBlock) {
        ++errors;
        conPrintf("mem list broken  current: %p, curr->prev: %p, last: %p\n", block.address, block.prevBlock,
                  walk.lastBlock);
        walk.blocksBroken = true;
        return false;
    }
    walk.lastBlock = block.address;
    if (!block.free) {
        visitAllocated(block, walk);
        return true;
    }
    if (walk.followingFree) {
        walk.lookups.push_back(block.address);
    }
    walk.followingFree = true;
    walk.blocksAfterFree = 0;
    return true;
}

// Looks a free block up in the free list as recorded, testing every node on the way.
void existsFreeNode(const void* block, const Walk& walk)
{
    checkPtr(part, "Memory Partition");
    checkPtr(walk.head, "First node");
    for (const void* node : walk.nodes) {
        checkPtr(node, "existsFreeNode() Free node");
        if (node == block) {
            return;
        }
    }
    if (walk.listStopped) {
        tooManyNodes();
    }
    conPrintf("Free block %p not found in free node list.\n", block);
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
    walk.nodes.reserve(MAX_FREE_NODES);
    const void* tail = nullptr;
    // A break in the blocks is the block visitor's to report; the free list
    // is walked all the same.
    if (memPartWalkLists(part, visitBlock, visitNode, &walk, &tail) != OK && !walk.blocksBroken &&
        !walk.listUnreadable && !walk.listStopped) {
        // More nodes than blocks: the list runs in a circle, which a walk
        // that follows it only leaves at its limit.
        tooManyNodes();
        walk.listStopped = true;
    }
    checkPtr(walk.head, "First node");
    checkPtr(tail, "Last node");
    const void* last = walk.nodes.empty() ? nullptr : walk.nodes.back();
    if (!walk.listUnreadable && last != tail) {
        ++errors;
        conPrintf("List header last pointer %p does not point to last node %p\n", tail, last);
    }
    for (const void* block : walk.lookups) {
        existsFreeNode(block, walk);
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
