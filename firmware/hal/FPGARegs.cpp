// The main FPGA's register map.
#include "hal/FPGARegs.h"

#include <iterator>
#include <new>

namespace lmsx {

namespace {

enum class Access { ReadOnly, WriteOnly };
// What initFPGARegs or reInitFPGARegs writes: nothing, a value, or the shadow back.
enum class Load { None, Value, Shadow };

struct Entry {
    Load load;
    unsigned int value;
};

constexpr Entry kNone{Load::None, 0};
constexpr Entry kShadow{Load::Shadow, 0};
constexpr Entry value(unsigned int v) { return Entry{Load::Value, v}; }

struct RegisterDef {
    Reg<unsigned int> FPGARegs::*handle;
    uint32_t offset;
    Access access;
    Entry init;
    Entry afterReset;
};

constexpr Access RO = Access::ReadOnly;
constexpr Access WO = Access::WriteOnly;

// The map, in order.
const RegisterDef kMap[] = {
    {&FPGARegs::control_1, 0x004, WO, value(0), value(0)},
    {&FPGARegs::control_2, 0x008, WO, value(0), value(0)},
    {&FPGARegs::status_1, 0x00C, RO, kNone, kNone},
    {&FPGARegs::status_2, 0x010, RO, kNone, kNone},
    {&FPGARegs::interrupt_mask, 0x014, WO, value(0), kShadow},
    {&FPGARegs::interrupt_clear, 0x018, WO, value(0), kShadow},
    {&FPGARegs::interrupt_status, 0x01C, RO, kNone, kNone},
    {&FPGARegs::imager_fov_top, 0x040, WO, kNone, kShadow},
    {&FPGARegs::imager_fov_bottom, 0x044, WO, kNone, kShadow},
    {&FPGARegs::imager_fov_left, 0x048, WO, kNone, kShadow},
    {&FPGARegs::imager_fov_right, 0x04C, WO, kNone, kShadow},
    {&FPGARegs::i2c_control, 0x050, WO, kNone, kNone},
    {&FPGARegs::i2c_data, 0x054, RO, kNone, kNone},
    {&FPGARegs::imager_exposure, 0x058, WO, value(0), kShadow},
    {&FPGARegs::imager_control, 0x05C, WO, value(0x10), value(0x10)},
    {&FPGARegs::discrete_IO_control, 0x080, WO, value(0), kShadow},
    {&FPGARegs::discrete_IO_inputs, 0x084, RO, kNone, kNone},
    {&FPGARegs::image_processing_source_A, 0x100, WO, value(0), value(0)},
    {&FPGARegs::image_processing_length_A, 0x104, WO, value(0), value(0)},
    {&FPGARegs::image_processing_source_B, 0x108, WO, value(0), value(0)},
    {&FPGARegs::image_processing_length_B, 0x10C, WO, value(0), value(0)},
    {&FPGARegs::image_processing_in_fifo, 0x110, WO, kNone, kNone},
    {&FPGARegs::image_processing_rotation_dx, 0x114, WO, kNone, kNone},
    {&FPGARegs::image_processing_rotation_dy, 0x118, WO, kNone, kNone},
    {&FPGARegs::image_processing_control, 0x120, WO, value(0), value(0)},
    {&FPGARegs::image_processing_scaling, 0x124, WO, value(0x100), value(0x100)},
    {&FPGARegs::image_processing_thresholds, 0x128, WO, value(0xFF), kShadow},
    {&FPGARegs::image_processing_result, 0x12C, RO, kNone, kNone},
    {&FPGARegs::cpu_pointer, 0x140, WO, kNone, kShadow},
    {&FPGARegs::sram_pointer, 0x144, WO, kNone, kShadow},
    {&FPGARegs::fpga_image_pointer, 0x148, WO, kNone, kShadow},
    {&FPGARegs::comferr_last_output_pointer, 0x14C, WO, kNone, kShadow},
    {&FPGARegs::ntsc_pointer, 0x160, WO, kNone, kShadow},
    {&FPGARegs::ntsc_width, 0x164, WO, kNone, kShadow},
    {&FPGARegs::ntsc_height, 0x168, WO, kNone, kShadow},
    {&FPGARegs::ntsc_top, 0x16C, WO, kNone, kShadow},
    {&FPGARegs::ntsc_left, 0x170, WO, kNone, kShadow},
    {&FPGARegs::ntsc_overlay_1, 0x174, WO, kNone, kNone},
    {&FPGARegs::ntsc_overlay_2, 0x178, WO, kNone, kNone},
    {&FPGARegs::ntsc_overlay_3, 0x17C, WO, kNone, kNone},
};
static_assert(std::size(kMap) == 40);

template <typename Column>
void loadColumn(FPGARegs& regs, Column column)
{
    for (const RegisterDef& def : kMap) {
        const Entry entry = def.*column;
        Reg<unsigned int>& reg = regs.*def.handle;
        if (entry.load == Load::Value) {
            reg.Write(entry.value);
        } else if (entry.load == Load::Shadow) {
            reg.Write(reg.Read());
        }
    }
}

}  // namespace

FPGARegs::FPGARegs() : base(g_memmap_fpga_start) { declareFPGARegs(); }

FPGARegs::~FPGARegs()
{
    for (auto def = std::rbegin(kMap); def != std::rend(kMap); ++def) {
        this->*(def->handle) = nullptr;
    }
}

void FPGARegs::declareFPGARegs()
{
    for (const RegisterDef& def : kMap) {
        const uint32_t address = base + def.offset;
        RegIO<unsigned int>* reg = nullptr;
        if (def.access == Access::ReadOnly) {
            reg = new (std::nothrow) RORegIO<unsigned int>(address);
        } else {
            reg = new (std::nothrow) WORegIO<unsigned int>(address);
        }
        if (reg != nullptr) {
            this->*(def.handle) = reg;
        }
    }
}

void FPGARegs::initFPGARegs() { loadColumn(*this, &RegisterDef::init); }

void FPGARegs::reInitFPGARegs() { loadColumn(*this, &RegisterDef::afterReset); }

}  // namespace lmsx
