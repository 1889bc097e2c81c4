#pragma once
// The board's buses as the firmware reaches them: the processor's on-chip
// registers by physical address (GPIO, UARTs), its device control registers
// (chip control, interrupt controller, DMA), the FPGA's register window and
// memories, and memory the DMA controller and the FPGA can reach. Every
// access goes to the simulated hardware (sensorhw); firmware never forms a
// host pointer from a bus address itself.
#include <cstddef>
#include <cstdint>

#include "sensorhw/BusMap.h"
#include "vxworks/vxTypes.h"

// On-chip registers by physical address (GPIO at 0xEF600700, 0xEF600704,
// 0xEF600718, 0xEF60071C; UARTs at 0xEF600300 and 0xEF600400). Other
// addresses read 0 and ignore writes.
uint8_t sysInByte(uint32_t address);
void sysOutByte(uint32_t address, uint8_t value);
uint32_t sysInLong(uint32_t address);
void sysOutLong(uint32_t address, uint32_t value);

// The processor local bus by physical address: EMAC0's registers
// (0xEF600800-0xEF60086F) go to the Ethernet model, others as sysInLong.
uint32_t sysPlbInLong(uint32_t address);
void sysPlbOutLong(uint32_t address, uint32_t value);

// Device control registers of the PowerPC 405 (the memory access layer's,
// 0x180-0x1E0, go to the Ethernet model).
uint32_t sysDcrInLong(uint32_t dcr);
void sysDcrOutLong(uint32_t dcr, uint32_t value);
uint32_t sysDcrCr0Get();
void sysDcrCr0Set(uint32_t value);
uint32_t sysDcrUicprGet();
void sysDcrUicprSet(uint32_t value);
uint32_t sysDcrUictrGet();
void sysDcrUictrSet(uint32_t value);
uint32_t sysDcrDmasrGet();
void sysDcrDmasrSet(uint32_t value);
uint32_t sysDcrDmacr0Get();
uint32_t sysDcrDmacr1Get();
uint32_t sysDcrDmacr2Get();
uint32_t sysDcrDmacr3Get();
void sysDcrDmacr0Set(uint32_t value);
void sysDcrDmacr1Set(uint32_t value);
void sysDcrDmacr2Set(uint32_t value);
void sysDcrDmacr3Set(uint32_t value);
void sysDcrDmada0Set(uint32_t value);
void sysDcrDmada1Set(uint32_t value);
void sysDcrDmada2Set(uint32_t value);
void sysDcrDmada3Set(uint32_t value);
void sysDcrDmasa0Set(uint32_t value);
void sysDcrDmasa1Set(uint32_t value);
void sysDcrDmasa2Set(uint32_t value);
void sysDcrDmasa3Set(uint32_t value);
void sysDcrDmact0Set(uint32_t value);
void sysDcrDmact1Set(uint32_t value);
void sysDcrDmact2Set(uint32_t value);
void sysDcrDmact3Set(uint32_t value);

// The FPGA's memory map: its register window and its SDRAM and SRAM, as bus
// addresses.
extern uint32_t g_memmap_fpga_start;
extern uint32_t g_memmap_fpga_sdram_start;
extern uint32_t g_memmap_fpga_sdram_size;
extern uint32_t g_memmap_fpga_sram_start;
extern uint32_t g_memmap_fpga_sram_size;

// The FPGA's controller registers, for the register objects: a read of a
// status register is a fresh hardware read, a write goes to the hardware.
uint32_t sysFpgaRegRead(uint32_t address);
void sysFpgaRegWrite(uint32_t address, uint32_t value);

// The largest FPGA configuration image the board's FPGA takes, in bytes.
constexpr uint32_t FPGA_CONFIG_MAX_BYTES = sensorhw::kFpgaConfigurationMaxBytes;

// Memory the DMA controller and the FPGA can reach: 32-byte aligned buffers
// from the processor-memory arena (26-bit bus addresses). cacheDmaMalloc
// gives nullptr when the arena is exhausted; cacheDmaFree gives ERROR for
// anything else than such a buffer.
void* cacheDmaMalloc(size_t bytes);
STATUS cacheDmaFree(void* buffer);
// Bus address of a pointer into DMA memory or the FPGA's memories; 0 for any
// other pointer.
uint32_t sysBusAddress(const void* pointer);
// Host memory of bytes at a bus address, or nullptr when the range does not
// lie wholly in one memory (processor arena, FPGA SDRAM, SRAM or register
// window).
void* sysBusToHost(uint32_t address, size_t bytes);
// A copy of an image that the imager's capture may be writing at the same
// time (the processor's copy of the current frame, the FPGA's SDRAM): it
// waits for a capture's write under way, so it holds one frame's bytes.
// For readers of the current frame that may run beside the next capture.
void sysBusCopyFrame(void* to, const void* from, size_t bytes);

// The data cache: the simulated processor shares memory coherently with the
// FPGA, so flushing and invalidating succeed without doing anything.
enum CACHE_TYPE { INSTRUCTION_CACHE = 0, DATA_CACHE = 1 };
STATUS cacheFlush(CACHE_TYPE cache, void* address, size_t bytes);
STATUS cacheInvalidate(CACHE_TYPE cache, void* address, size_t bytes);
