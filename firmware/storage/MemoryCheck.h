#pragma once
// Consistency check of a memory partition, called from the target shell while
// hunting heap damage: walks the partition's free list and the blocks after
// each free block, checks that every address lies within the configured
// bounds, that the list's links hold together and name free blocks only, and
// that every free block met is on the list; halts the calling task when
// anything is wrong.
// One check runs at a time (the state below is module-wide).
#include <cstdint>

#include "vxworks/memPartLib.h"

namespace lmsx {

namespace memcheck {

extern PART_ID part;         // partition to examine; null: the system partition
extern uintptr_t memLow;     // lowest address a block may have
extern uintptr_t memHigh;    // highest address a block may have (64 MiB at start)
extern int32_t errors;       // errors found by the last check
extern uint32_t totalFree, totalFreeNodes, largestFree;     // free blocks of the last check
extern uint32_t totalAlloc, totalAllocNodes, largestAlloc;  // allocated blocks visited after a free one

// Free blocks visited before the check gives up, and allocated blocks after each free one.
constexpr uint32_t MAX_FREE_NODES = 2500;
constexpr uint32_t MAX_BLOCKS = 25000;

}  // namespace memcheck

// Shell commands with C names.
extern "C" {
// Sets the partition to check (null: the system partition) and the address bounds. Gives 0.
int memCheckSetup(PART_ID partition, uintptr_t low, uintptr_t high);
// Checks the partition while holding its lock; gives the free bytes found.
// On errors it prints the label and line and suspends the calling task.
int32_t memCheck(const char* label, int32_t line);
// Checks the system partition with unlimited bounds after two 16-byte allocations.
int32_t memCheckTest();
}

}  // namespace lmsx
