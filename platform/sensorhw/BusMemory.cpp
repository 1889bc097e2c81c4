// Host buffers behind the simulated bus memories.
#include "sensorhw/BusMemory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sensorhw/BusMap.h"

namespace sensorhw {

namespace {

// Backs each simulated memory with one anonymous host mapping and translates between bus addresses
// and host pointers by the offset from a region's base. The constructor maps the four regions and
// then lays a memory partition over the arena, on which allocate and release work. The
// translations only read the regions, which stay at the same host addresses until the destructor
// runs.
constexpr unsigned kArenaAlignment = 32;

// The offset is compared with size - bytes because address + bytes could wrap in 32 bits. The test
// bytes <= size has to come first, or that subtraction would wrap itself.
bool inside(uint32_t address, size_t bytes, uint32_t base, uint32_t size)
{
    return address >= base && bytes <= size && address - base <= size - bytes;
}

}  // namespace

BusMemory::BusMemory()
    : arena_(map(kCpuArenaBase, kCpuArenaEnd - kCpuArenaBase)),
      sdram_(map(kFpgaSdramBase, kFpgaSdramSize)),
      sram_(map(kFpgaSramBase, kFpgaSramSize)),
      registers_(map(kFpgaRegisterBase, kFpgaRegisterSize)),
      arenaPartition_(memPartCreate(reinterpret_cast<char*>(arena_.memory), arena_.size))
{
    if (arenaPartition_ == nullptr) {
        std::fprintf(stderr, "sensorhw: the processor-memory arena could not be set up\n");
        std::abort();
    }
}

BusMemory::~BusMemory()
{
    unmap(registers_);
    unmap(sram_);
    unmap(sdram_);
    unmap(arena_);
}

BusMemory::Region BusMemory::map(uint32_t base, uint32_t size)
{
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "sensorhw: cannot reserve %u bytes of bus memory\n", size);
        std::abort();
    }
    return Region{base, size, static_cast<uint8_t*>(memory)};
}

void BusMemory::unmap(Region& region)
{
    munmap(region.memory, region.size);
    region.memory = nullptr;
}

uint8_t* BusMemory::host(uint32_t address, size_t bytes) const
{
    for (const Region* region : {&arena_, &sdram_, &sram_, &registers_}) {
        if (inside(address, bytes, region->base, region->size)) {
            return region->memory + (address - region->base);
        }
    }
    return nullptr;
}

uint32_t BusMemory::busAddress(const void* pointer) const
{
    auto p = reinterpret_cast<uintptr_t>(pointer);
    for (const Region* region : {&arena_, &sdram_, &sram_, &registers_}) {
        auto start = reinterpret_cast<uintptr_t>(region->memory);
        if (p >= start && p - start < region->size) {
            return region->base + static_cast<uint32_t>(p - start);
        }
    }
    return 0;
}

void* BusMemory::allocate(size_t bytes)
{
    // The upper bound also keeps the cast to unsigned below from cutting a huge size down to a
    // small one.
    if (bytes == 0 || bytes > arena_.size) {
        return nullptr;
    }
    return memPartAlignedAlloc(arenaPartition_, static_cast<unsigned>(bytes), kArenaAlignment);
}

bool BusMemory::release(void* buffer)
{
    // The range test keeps foreign pointers away from memPartFree; an SDRAM pointer has a bus
    // address too, but not one in the arena.
    return buffer != nullptr && busAddress(buffer) >= arena_.base && busAddress(buffer) < arena_.base + arena_.size &&
           memPartFree(arenaPartition_, static_cast<char*>(buffer)) == OK;
}

void BusMemory::clearFpgaMemories()
{
    // Dropping the pages of a private anonymous mapping reads them back as zeroes.
    for (Region* region : {&sdram_, &sram_, &registers_}) {
        if (madvise(region->memory, region->size, MADV_DONTNEED) != 0) {
            std::memset(region->memory, 0, region->size);
        }
    }
}

}  // namespace sensorhw
