#pragma once
// The register map of the main FPGA: forty registers at fixed offsets from
// the FPGA's base address (g_memmap_fpga_start), write-only ones with their
// shadows and read-only ones read afresh. Base class of the controller
// driver CpApex, whose operations give the bits their meanings; this class
// fixes the map, the initial values and what an FPGA reset restores.
//
// Register objects take no lock: CpApex serialises every use of the map.
#include <cstdint>

#include "hal/RegIO.h"

namespace lmsx {

class FPGARegs {
public:
    // Declares the register objects at base = g_memmap_fpga_start.
    FPGARegs();
    // Deletes the register objects, last handle first.
    virtual ~FPGARegs();
    FPGARegs(const FPGARegs&) = delete;
    FPGARegs& operator=(const FPGARegs&) = delete;

    // One object per handle, in map order; an object already present is
    // replaced. A failed allocation leaves that handle as it was.
    void declareFPGARegs();
    // Writes the initial values in map order (null handles skipped).
    void initFPGARegs();
    // After an FPGA reset, in map order: control_1 and control_2 get 0,
    // imager_control 0x10, scaling 0x100, the engine's sources, lengths and
    // control 0; the mask, clear, window, exposure, discrete I/O, threshold,
    // pointer and NTSC registers get their shadows back; the I2C, FIFO,
    // rotation and overlay registers are left as the reset left them.
    void reInitFPGARegs();

    // Registers of the map (offsets from base).
    Reg<unsigned int> control_1;                    // 0x004 WO
    Reg<unsigned int> control_2;                    // 0x008 WO
    Reg<unsigned int> status_1;                     // 0x00C RO
    Reg<unsigned int> status_2;                     // 0x010 RO
    Reg<unsigned int> interrupt_mask;               // 0x014 WO
    Reg<unsigned int> interrupt_clear;              // 0x018 WO
    Reg<unsigned int> interrupt_status;             // 0x01C RO
    Reg<unsigned int> imager_fov_top;               // 0x040 WO
    Reg<unsigned int> imager_fov_bottom;            // 0x044 WO
    Reg<unsigned int> imager_fov_left;              // 0x048 WO
    Reg<unsigned int> imager_fov_right;             // 0x04C WO
    Reg<unsigned int> i2c_control;                  // 0x050 WO
    Reg<unsigned int> i2c_data;                     // 0x054 RO
    Reg<unsigned int> imager_exposure;              // 0x058 WO
    Reg<unsigned int> imager_control;               // 0x05C WO
    Reg<unsigned int> discrete_IO_control;          // 0x080 WO
    Reg<unsigned int> discrete_IO_inputs;           // 0x084 RO
    Reg<unsigned int> image_processing_source_A;    // 0x100 WO
    Reg<unsigned int> image_processing_length_A;    // 0x104 WO
    Reg<unsigned int> image_processing_source_B;    // 0x108 WO
    Reg<unsigned int> image_processing_length_B;    // 0x10C WO
    Reg<unsigned int> image_processing_in_fifo;     // 0x110 WO
    Reg<unsigned int> image_processing_rotation_dx; // 0x114 WO
    Reg<unsigned int> image_processing_rotation_dy; // 0x118 WO
    Reg<unsigned int> image_processing_control;     // 0x120 WO
    Reg<unsigned int> image_processing_scaling;     // 0x124 WO
    Reg<unsigned int> image_processing_thresholds;  // 0x128 WO
    Reg<unsigned int> image_processing_result;      // 0x12C RO
    Reg<unsigned int> cpu_pointer;                  // 0x140 WO
    Reg<unsigned int> sram_pointer;                 // 0x144 WO
    Reg<unsigned int> fpga_image_pointer;           // 0x148 WO
    Reg<unsigned int> comferr_last_output_pointer;  // 0x14C WO
    Reg<unsigned int> ntsc_pointer;                 // 0x160 WO
    Reg<unsigned int> ntsc_width;                   // 0x164 WO
    Reg<unsigned int> ntsc_height;                  // 0x168 WO
    Reg<unsigned int> ntsc_top;                     // 0x16C WO
    Reg<unsigned int> ntsc_left;                    // 0x170 WO
    Reg<unsigned int> ntsc_overlay_1;               // 0x174 WO
    Reg<unsigned int> ntsc_overlay_2;               // 0x178 WO
    Reg<unsigned int> ntsc_overlay_3;               // 0x17C WO

    uint32_t base;
};

}  // namespace lmsx
