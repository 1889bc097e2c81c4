#pragma once
// The simulated board's address map: where the processor sees its own memory,
// the FPGA's memories and register window, and its on-chip GPIO, UARTs and
// device control registers (DCRs). Addresses are 32-bit bus addresses, as on
// the sensor; host pointers never leave the model.
#include <cstdint>

namespace sensorhw {

// Processor memory that the firmware hands to the FPGA or the DMA controller.
// The FPGA takes processor addresses masked to 26 bits, so the arena lies
// below 64 MiB; it starts above 0 so that no buffer has the address 0.
constexpr uint32_t kCpuArenaBase = 0x00100000;
constexpr uint32_t kCpuArenaEnd = 0x04000000;

// The FPGA's memories. The FPGA masks SDRAM addresses to 25 bits and SRAM
// addresses to 19, so those bits of both bases are clear.
constexpr uint32_t kFpgaSdramBase = 0x60000000;
constexpr uint32_t kFpgaSdramSize = 32u << 20;
constexpr uint32_t kFpgaSramBase = 0x68000000;
constexpr uint32_t kFpgaSramSize = 512u << 10;

// The FPGA's register window: the controller registers, the comferr location
// window at 0x400 and the white-balance window at 0x8000-0x8FFF.
constexpr uint32_t kFpgaRegisterBase = 0x70000000;
constexpr uint32_t kFpgaRegisterSize = 0x9000;

// Offsets of the controller registers the device acts on.
namespace fpga {
constexpr uint32_t kControl1 = 0x04;
constexpr uint32_t kStatus1 = 0x0C;
constexpr uint32_t kStatus2 = 0x10;
constexpr uint32_t kInterruptMask = 0x14;
constexpr uint32_t kInterruptClear = 0x18;
constexpr uint32_t kInterruptStatus = 0x1C;
constexpr uint32_t kI2cControl = 0x50;
constexpr uint32_t kI2cData = 0x54;
constexpr uint32_t kImagerControl = 0x5C;
constexpr uint32_t kDiscreteIoControl = 0x80;
constexpr uint32_t kDiscreteIoInputs = 0x84;
constexpr uint32_t kImageProcessingSourceA = 0x100;
constexpr uint32_t kImageProcessingLengthA = 0x104;
constexpr uint32_t kImageProcessingSourceB = 0x108;
constexpr uint32_t kImageProcessingLengthB = 0x10C;
constexpr uint32_t kImageProcessingInFifo = 0x110;
constexpr uint32_t kImageProcessingRotationDx = 0x114;
constexpr uint32_t kImageProcessingRotationDy = 0x118;
constexpr uint32_t kImageProcessingControl = 0x120;
constexpr uint32_t kImageProcessingScaling = 0x124;
constexpr uint32_t kImageProcessingThresholds = 0x128;
constexpr uint32_t kImageProcessingResult = 0x12C;
// The simulation's own extension of the correlator (no registers of the
// sensor's map). kCorrelationRuns: pairs of positions for the next
// correlation start (bits 0-15) and the bytes from one pair to the next
// (bits 16-23); 0: the one pair of the map's protocol, its words to the
// output FIFO. kCorrelationRows: rows of such pairs for that start (bits
// 0-15) and the bytes from one row to the next (bits 16-31), their words
// row after row; 0 or 1 row: the one row. Each start takes both counts.
constexpr uint32_t kCorrelationRuns = 0x130;
constexpr uint32_t kCorrelationRows = 0x134;
constexpr uint32_t kCpuPointer = 0x140;
constexpr uint32_t kComferrLastOutputPointer = 0x14C;
constexpr uint32_t kComferrLocations = 0x400;    // 128 locations x 2 words
constexpr uint32_t kWhiteBalanceWindow = 0x8000;  // 4 cells x 256 words
constexpr uint32_t kFpgaImagePointer = 0x148;
constexpr uint32_t kImagerExposure = 0x58;
}  // namespace fpga

// The processor's on-chip peripherals (PowerPC 405).
constexpr uint32_t kGpio0Or = 0xEF600700;   // output register
constexpr uint32_t kGpio0Tcr = 0xEF600704;  // three-state control: a set bit drives the line
constexpr uint32_t kGpio0Odr = 0xEF600718;  // open drain
constexpr uint32_t kGpio0Ir = 0xEF60071C;   // input register
constexpr uint32_t kUart0Base = 0xEF600300;
constexpr uint32_t kUart1Base = 0xEF600400;  // the Kestrel camera-head link
constexpr uint32_t kUartRegisters = 8;
constexpr uint32_t kUartLineStatus = 5;  // register offset of the line status

// Device control registers (DCR numbers of the PowerPC 405GP).
namespace dcr {
constexpr uint32_t kCpc0Cr0 = 0xB1;
constexpr uint32_t kUic0Pr = 0xC4;  // interrupt polarity
constexpr uint32_t kUic0Tr = 0xC5;  // interrupt trigger (edge or level)
// DMA channel k: control at kDma0Cr0 + 8k, then count, destination, source.
constexpr uint32_t kDma0Cr0 = 0x100;
constexpr uint32_t kDmaChannelStride = 8;
constexpr uint32_t kDmaCount = 1;
constexpr uint32_t kDmaDestination = 2;
constexpr uint32_t kDmaSource = 3;
constexpr uint32_t kDmaSr = 0x120;
constexpr uint32_t kDmaChannels = 4;
}  // namespace dcr

// The largest configuration image the FPGA takes, in bytes (its raw
// binary bitstream).
constexpr uint32_t kFpgaConfigurationMaxBytes = 1u << 20;

// The processor interrupt line of the FPGA controller.
constexpr int kFpgaInterruptLine = 19;

}  // namespace sensorhw
