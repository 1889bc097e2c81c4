// The board's buses, backed by the simulated hardware.
#include "board/sysBus.h"

#include "board/EthernetModel.h"

#include "sensorhw/SensorDevice.h"

using sensorhw::SensorDevice;
namespace dcr = sensorhw::dcr;

namespace {

// Forwards the firmware's register and memory calls to the simulated hardware. Each call lands in
// the SensorDevice singleton, except that Ethernet registers go to EthernetModel, chosen by
// register number in the sysDcr pair and by address in the sysPlb pair. The named register calls
// are built on sysDcrInLong and sysDcrOutLong, so they share that routing. No lock is taken here,
// so a Get followed by a Set is two separate accesses.
SensorDevice& device() { return SensorDevice::instance(); }

// Channels lie one stride apart and which is the offset inside a channel, 0 being its control
// register. Channel 2's source is kDma0Cr0 + 2 * kDmaChannelStride + kDmaSource.
uint32_t dmaDcr(int channel, uint32_t which) { return dcr::kDma0Cr0 + channel * dcr::kDmaChannelStride + which; }

}  // namespace

// Plain variables for the firmware to read. The functions below do not consult them, so changing
// one does not alter where an access goes.
uint32_t g_memmap_fpga_start = sensorhw::kFpgaRegisterBase;
uint32_t g_memmap_fpga_sdram_start = sensorhw::kFpgaSdramBase;
uint32_t g_memmap_fpga_sdram_size = sensorhw::kFpgaSdramSize;
uint32_t g_memmap_fpga_sram_start = sensorhw::kFpgaSramBase;
uint32_t g_memmap_fpga_sram_size = sensorhw::kFpgaSramSize;

// Keeps the low eight bits of what the device returns: 0x1A5 reads as 0xA5.
uint8_t sysInByte(uint32_t address) { return static_cast<uint8_t>(device().readOnChip(address)); }
void sysOutByte(uint32_t address, uint8_t value) { device().writeOnChip(address, value); }
uint32_t sysInLong(uint32_t address) { return device().readOnChip(address); }
void sysOutLong(uint32_t address, uint32_t value) { device().writeOnChip(address, value); }

// The memory access layer's registers belong to the Ethernet model.
uint32_t sysDcrInLong(uint32_t number)
{
    // The same test as in sysDcrOutLong, so a read reaches the model that took the write.
    return board::EthernetModel::isMalDcr(number) ? board::EthernetModel::instance().readMal(number)
                                                  : device().readDcr(number);
}
void sysDcrOutLong(uint32_t number, uint32_t value)
{
    // The early return keeps a write meant for the Ethernet model from also reaching the device.
    if (board::EthernetModel::isMalDcr(number)) {
        board::EthernetModel::instance().writeMal(number, value);
        return;
    }
    device().writeDcr(number, value);
}
uint32_t sysDcrCr0Get() { return sysDcrInLong(dcr::kCpc0Cr0); }
void sysDcrCr0Set(uint32_t value) { sysDcrOutLong(dcr::kCpc0Cr0, value); }
uint32_t sysDcrUicprGet() { return sysDcrInLong(dcr::kUic0Pr); }
void sysDcrUicprSet(uint32_t value) { sysDcrOutLong(dcr::kUic0Pr, value); }
uint32_t sysDcrUictrGet() { return sysDcrInLong(dcr::kUic0Tr); }
void sysDcrUictrSet(uint32_t value) { sysDcrOutLong(dcr::kUic0Tr, value); }
uint32_t sysDcrDmasrGet() { return sysDcrInLong(dcr::kDmaSr); }
void sysDcrDmasrSet(uint32_t value) { sysDcrOutLong(dcr::kDmaSr, value); }
uint32_t sysDcrDmacr0Get() { return sysDcrInLong(dmaDcr(0, 0)); }
uint32_t sysDcrDmacr1Get() { return sysDcrInLong(dmaDcr(1, 0)); }
uint32_t sysDcrDmacr2Get() { return sysDcrInLong(dmaDcr(2, 0)); }
uint32_t sysDcrDmacr3Get() { return sysDcrInLong(dmaDcr(3, 0)); }
void sysDcrDmacr0Set(uint32_t value) { sysDcrOutLong(dmaDcr(0, 0), value); }
void sysDcrDmacr1Set(uint32_t value) { sysDcrOutLong(dmaDcr(1, 0), value); }
void sysDcrDmacr2Set(uint32_t value) { sysDcrOutLong(dmaDcr(2, 0), value); }
void sysDcrDmacr3Set(uint32_t value) { sysDcrOutLong(dmaDcr(3, 0), value); }
// Destination and source are bus addresses in 32 bits, not host pointers; sysBusAddress gives them
// for a DMA buffer.
void sysDcrDmada0Set(uint32_t value) { sysDcrOutLong(dmaDcr(0, dcr::kDmaDestination), value); }
void sysDcrDmada1Set(uint32_t value) { sysDcrOutLong(dmaDcr(1, dcr::kDmaDestination), value); }
void sysDcrDmada2Set(uint32_t value) { sysDcrOutLong(dmaDcr(2, dcr::kDmaDestination), value); }
void sysDcrDmada3Set(uint32_t value) { sysDcrOutLong(dmaDcr(3, dcr::kDmaDestination), value); }
void sysDcrDmasa0Set(uint32_t value) { sysDcrOutLong(dmaDcr(0, dcr::kDmaSource), value); }
void sysDcrDmasa1Set(uint32_t value) { sysDcrOutLong(dmaDcr(1, dcr::kDmaSource), value); }
void sysDcrDmasa2Set(uint32_t value) { sysDcrOutLong(dmaDcr(2, dcr::kDmaSource), value); }
void sysDcrDmasa3Set(uint32_t value) { sysDcrOutLong(dmaDcr(3, dcr::kDmaSource), value); }
// The count is passed on unscaled.
void sysDcrDmact0Set(uint32_t value) { sysDcrOutLong(dmaDcr(0, dcr::kDmaCount), value); }
void sysDcrDmact1Set(uint32_t value) { sysDcrOutLong(dmaDcr(1, dcr::kDmaCount), value); }
void sysDcrDmact2Set(uint32_t value) { sysDcrOutLong(dmaDcr(2, dcr::kDmaCount), value); }
void sysDcrDmact3Set(uint32_t value) { sysDcrOutLong(dmaDcr(3, dcr::kDmaCount), value); }

// The address goes to the device as given; g_memmap_fpga_start is not added here.
uint32_t sysFpgaRegRead(uint32_t address) { return device().readRegister(address); }
void sysFpgaRegWrite(uint32_t address, uint32_t value) { device().writeRegister(address, value); }

// The buffer belongs to the device's arena, so it goes back through cacheDmaFree and not through
// free.
void* cacheDmaMalloc(size_t bytes) { return device().memory().allocate(bytes); }
STATUS cacheDmaFree(void* buffer) { return device().memory().release(buffer) ? OK : ERROR; }
// The result 0 stands for no address, so check it before giving it to a DMA channel.
uint32_t sysBusAddress(const void* pointer) { return device().memory().busAddress(pointer); }
// The way back from sysBusAddress. The length is needed because the whole range is checked, not
// just its first byte.
void* sysBusToHost(uint32_t address, size_t bytes) { return device().memory().host(address, bytes); }
void sysBusCopyFrame(void* to, const void* from, size_t bytes) { device().copyMemory(to, from, bytes); }

// The arguments are ignored, so even a null address or a zero length gives OK.
STATUS cacheFlush(CACHE_TYPE, void*, size_t) { return OK; }
STATUS cacheInvalidate(CACHE_TYPE, void*, size_t) { return OK; }

// EMAC0's registers on the local bus belong to the Ethernet model.
uint32_t sysPlbInLong(uint32_t address)
{
    // 0xEF600800 goes to the Ethernet model, while 0xEF600700 falls through to sysInLong. Calling
    // sysInLong directly skips this test, so EMAC0 must be read through here.
    if (board::EthernetModel::isEmacAddress(address)) {
        return board::EthernetModel::instance().readEmac(address);
    }
    return sysInLong(address);
}

void sysPlbOutLong(uint32_t address, uint32_t value)
{
    if (board::EthernetModel::isEmacAddress(address)) {
        board::EthernetModel::instance().writeEmac(address, value);
        return;
    }
    sysOutLong(address, value);
}
