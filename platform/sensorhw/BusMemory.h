#pragma once
// The memories on the simulated bus, as host buffers: the processor-memory
// arena for buffers handed to the FPGA or the DMA controller, the FPGA's SDRAM
// (32 MiB) and SRAM (512 KiB), and the FPGA's register window. Each is
// reserved once and backed only where touched; all start zeroed.
#include <cstddef>
#include <cstdint>

#include "vxworks/memPartLib.h"

namespace sensorhw {

class BusMemory {
public:
    BusMemory();
    ~BusMemory();
    BusMemory(const BusMemory&) = delete;
    BusMemory& operator=(const BusMemory&) = delete;

    // Host memory of the bytes [address, address + bytes), or nullptr when
    // that range does not lie wholly inside one memory.
    uint8_t* host(uint32_t address, size_t bytes) const;
    // Bus address of a host pointer into one of the memories; 0 for any
    // other pointer.
    uint32_t busAddress(const void* pointer) const;

    // A 32-byte aligned buffer from the processor-memory arena (thread-safe);
    // nullptr when the arena is exhausted.
    void* allocate(size_t bytes);
    // false for a pointer that is not an allocated arena buffer.
    bool release(void* buffer);

    // Zeroes the FPGA's SDRAM, SRAM and register window (a power cycle).
    void clearFpgaMemories();

private:
    struct Region {
        uint32_t base;
        uint32_t size;
        uint8_t* memory;
    };
    static Region map(uint32_t base, uint32_t size);
    static void unmap(Region& region);

    Region arena_;
    Region sdram_;
    Region sram_;
    Region registers_;
    PART_ID arenaPartition_;
};

}  // namespace sensorhw
