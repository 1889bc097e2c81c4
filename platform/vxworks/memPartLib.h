#pragma once
// Memory partitions: a first-fit allocator over an arena given by the caller.
#include <cstddef>
#include <cstdint>

#include "vxworks/vxTypes.h"

struct mem_part;
using PART_ID = mem_part*;

struct MEM_PART_STATS {
    uint32_t numBytesFree;
    uint32_t numBlocksFree;
    uint32_t maxBlockSizeFree;
    uint32_t numBytesAlloc;
    uint32_t numBlocksAlloc;
};

// The system partition, over an arena sized like the sensor's free memory.
extern PART_ID memSysPartId;

PART_ID memPartCreate(char* pool, unsigned poolSize);
void* memPartAlloc(PART_ID part, unsigned nBytes);
// alignment is a power of two.
void* memPartAlignedAlloc(PART_ID part, unsigned nBytes, unsigned alignment);
STATUS memPartFree(PART_ID part, char* block);
// Size of the largest free block, in bytes.
int memPartFindMax(PART_ID part);
STATUS memPartInfoGet(PART_ID part, MEM_PART_STATS* stats);
// Prints the partition's figures on the caller's console.
STATUS memPartShow(PART_ID part, int type);

// One block of a partition, in address order, for diagnostics that walk it.
struct MEM_BLOCK_INFO {
    const void* address;  // start of the block's user memory
    uint32_t size;        // bytes, header included
    bool free;
};
// Calls visit for every block in address order; stops when visit returns false.
// Returns ERROR when the partition's links are inconsistent.
STATUS memPartWalk(PART_ID part, bool (*visit)(const MEM_BLOCK_INFO&, void*), void* context);
