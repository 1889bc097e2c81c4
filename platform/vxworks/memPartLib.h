#pragma once
// Memory partitions: a first-fit allocator over an arena given by the caller.
#include <cstddef>
#include <cstdint>

#include "vxworks/vxTypes.h"

struct mem_part;
using PART_ID = mem_part*;

// Bytes count whole blocks, headers included, so free and allocated bytes add
// up to the partition's size; maxBlockSizeFree is the largest request that
// memPartAlloc would meet now.
struct MEM_PART_STATS {
    uint32_t numBytesFree;
    uint32_t numBlocksFree;
    uint32_t maxBlockSizeFree;
    uint32_t numBytesAlloc;
    uint32_t numBlocksAlloc;
};

// The system partition, over an arena sized like the sensor's free memory
// (32 MiB, reserved at load and backed only where touched).
extern PART_ID memSysPartId;

// Bytes that the process's C heap holds for callers now, at most 2^32 - 1.
// On the sensor new and malloc draw from the system partition; here they
// draw from the C library's heap, which memSysPartId's figures do not see, so
// a figure of the system memory in use adds this to the partition's.
uint32_t memSysHeapBytesUsed();

// Null when the pool cannot hold a block. Partitions are never deleted.
PART_ID memPartCreate(char* pool, unsigned poolSize);
void* memPartAlloc(PART_ID part, unsigned nBytes);
// alignment is a power of two.
void* memPartAlignedAlloc(PART_ID part, unsigned nBytes, unsigned alignment);
// ERROR, changing nothing, for a block that is not one of the partition's
// allocated blocks (a second free, a pointer into a block, a damaged header).
STATUS memPartFree(PART_ID part, char* block);
// The largest request that would succeed now (the largest free block less its header), in bytes.
int memPartFindMax(PART_ID part);
STATUS memPartInfoGet(PART_ID part, MEM_PART_STATS* stats);
// Prints the partition's figures on the caller's console; type 1 adds the free blocks.
STATUS memPartShow(PART_ID part, int type);

// One block of a partition, in address order, for diagnostics that walk it.
// A block that is not intact (memPartWalkLists only) is where the blocks stop
// holding together: its header is damaged or does not link back to the block
// before it, so address and prevBlock are known, size and free are not.
struct MEM_BLOCK_INFO {
    const void* address;    // start of the block's user memory
    uint32_t size;          // bytes, header included
    bool free;
    const void* prevBlock;  // user memory of the block its header names as the one before (null: none)
    bool intact = true;
};
// Calls visit for every block in address order; stops visiting when visit
// returns false, but still checks the rest. Returns ERROR when the
// partition's links are inconsistent. visit runs with the partition locked
// and must not allocate from it or free to it.
STATUS memPartWalk(PART_ID part, bool (*visit)(const MEM_BLOCK_INFO&, void*), void* context);

// One node of a partition's free list. The node lies in its block's user
// memory, so nodes are named by that address. When intact is false the link
// that named this node leads outside the arena or to a damaged header: only
// address is known and the walk ends there.
struct MEM_FREE_NODE_INFO {
    const void* address;
    const void* prevNode;  // the node's link back (null: none)
    uint32_t size;         // bytes of its block, header included
    bool free;             // its block's free flag
    bool intact;
};
// Both lists under one hold of the partition's lock, for a check that judges
// them itself: the blocks in address order as memPartWalk (visitBlock may be
// null), ending with a block that is not intact where they stop holding
// together, then the free list from its head, node by node, however it
// disagrees with the blocks (visitNode false stops it), and the node the list
// records as its last in *tail. ERROR when the blocks do not hold together
// (the free list is still visited) or a free-list link cannot be followed;
// the list's own agreement with the blocks is left to the visitor.
STATUS memPartWalkLists(PART_ID part, bool (*visitBlock)(const MEM_BLOCK_INFO&, void*),
                        bool (*visitNode)(const MEM_FREE_NODE_INFO&, void*), void* context, const void** tail);
