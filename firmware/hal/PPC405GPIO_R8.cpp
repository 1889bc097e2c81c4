// The R8 board object: strobe, input enables, DMA and FPGA configuration.
#include "hal/PPC405GPIO_R8.h"

#include <fcntl.h>

#include "board/sysBus.h"
#include "hal/CpApex.h"
#include "hal/HardwareDeadline.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// GPIO lines of the R8 board.
constexpr uint32_t kR8FpgaRunning = 0x20000000;
// The index is the pin number, so the order matters: pin 2 switches 0x00001000.
constexpr uint32_t kInputEnables[] = {0x00040000, 0x00002000, 0x00001000, 0x00000800};
constexpr uint32_t kDclk = 0x00020000;
constexpr uint32_t kNConfig = 0x00010000;
constexpr uint32_t kData0 = 0x00008000;
constexpr uint32_t kInitDone = 0x00000400;
constexpr uint32_t kConfDone = 0x00000200;
constexpr uint32_t kNStatus = 0x00000100;
constexpr uint32_t kStrobe = 0x00000080;
constexpr uint32_t kRebootLines = 0x00043880;  // the input enables and the strobe

// Chip control and GPIO set-up at construction.
constexpr uint32_t kCr0Clear = 0x08000000;
// These bits are the four input enables, DCLK, nCONFIG, DATA0 and the strobe. kTcrRelease clears
// the bits of the four lines that are only read: running flag, INIT_DONE, CONF_DONE and nSTATUS. A
// line added to the board needs its bit in the matching mask.
constexpr uint32_t kTcrDrive = 0x0007B880;
constexpr uint32_t kTcrRelease = 0xDFFFF8FF;
constexpr uint32_t kOdrPushPull = 0xDFF8407F;

// DMA
constexpr uint32_t kChannelEnable = 0x80000000;
// Channel 0's bit. Channel k uses it shifted right by k, so channel 3 shows as 0x100, and
// kStatusBusyBits covers all four.
constexpr uint32_t kChannelBusy = 0x800;
constexpr uint32_t kStatusBusyBits = 0x00000F00;
// Shifted right by k, this gives channel k's bit in each of the upper seven hex digits: channel 1
// clears 0x44444440.
constexpr uint32_t kChannelStatusClear = 0x88888880;
constexpr uint32_t kChannelRestart = 0x08000000;
constexpr uint32_t kFifoControl = 0x89C003C0;  // 32-bit units, source incremented, destination fixed
constexpr uint32_t kCopyControl = 0x8FC003C0;  // 64-bit units, both incremented
constexpr uint32_t kChunkBytes = 0x80000;
// One full chunk in 8-byte units: 0x80000 / 8 = 0x10000. Change it together with kChunkBytes.
constexpr uint32_t kChunkUnits = 0x10000;
constexpr int kChannels = 4;

using DcrGet = uint32_t (*)();
using DcrSet = void (*)(uint32_t);
// Each channel has its own registers and accessor functions, so these tables turn a channel number
// into the right call. All five must keep channel order.
constexpr DcrGet kControlGet[kChannels] = {sysDcrDmacr0Get, sysDcrDmacr1Get, sysDcrDmacr2Get, sysDcrDmacr3Get};
constexpr DcrSet kControlSet[kChannels] = {sysDcrDmacr0Set, sysDcrDmacr1Set, sysDcrDmacr2Set, sysDcrDmacr3Set};
constexpr DcrSet kDestinationSet[kChannels] = {sysDcrDmada0Set, sysDcrDmada1Set, sysDcrDmada2Set, sysDcrDmada3Set};
constexpr DcrSet kSourceSet[kChannels] = {sysDcrDmasa0Set, sysDcrDmasa1Set, sysDcrDmasa2Set, sysDcrDmasa3Set};
constexpr DcrSet kCountSet[kChannels] = {sysDcrDmact0Set, sysDcrDmact1Set, sysDcrDmact2Set, sysDcrDmact3Set};

// The configuration pulses: the sensor counts 40,000 loops, well above the
// FPGA's minimum nCONFIG pulse and its time to become ready.
constexpr unsigned int kConfigPulseUs = 400;
constexpr size_t kReadBlock = 80;

void setGpioBits(uint32_t mask, bool set)
{
    // Read-modify-write on a register shared by the strobe, input enables and FPGA lines. Two
    // tasks interleaving here would lose one change, so it has to run with m_sync_ppc405gpio held.
    const uint32_t value = sysInLong(ppc405::kGpio0Or);
    sysOutLong(ppc405::kGpio0Or, set ? value | mask : value & ~mask);
}

// Enable bits of the four channels, shown as their busy bits (0x800 >> k).
uint32_t enabledChannels()
{
    // Uses the same layout as the status word's busy bits so the two can be compared: channels 0
    // and 2 enabled give 0x800 | 0x200 = 0xA00.
    uint32_t word = 0;
    for (int k = 0; k < kChannels; ++k) {
        if (kControlGet[k]() & kChannelEnable) {
            word |= kChannelBusy >> k;
        }
    }
    return word;
}

}  // namespace

PPC405GPIO_R8::PPC405GPIO_R8(const char* fpgaImage) : m_fpgaImage(fpgaImage)
{
    // Other bits of the register keep the value they already had; only the set and clear masks
    // change.
    sysDcrCr0Set((sysDcrCr0Get() | ppc405::kCr0Set) & ~kCr0Clear);
    sysOutLong(ppc405::kGpio0Tcr, (sysInLong(ppc405::kGpio0Tcr) | kTcrDrive) & kTcrRelease);
    sysOutLong(ppc405::kGpio0Odr, sysInLong(ppc405::kGpio0Odr) & kOdrPushPull);
}

void PPC405GPIO_R8::prepareForReboot() { sysOutLong(ppc405::kGpio0Or, sysInLong(ppc405::kGpio0Or) & ~kRebootLines); }

void PPC405GPIO_R8::setStrobe(bool on)
{
    // While the strobe is disabled the line is left alone, and only strobe_state remembers what
    // was asked for. The callers here hold the mutex, since this method takes none.
    if (strobe_enabled) {
        setGpioBits(kStrobe, on);
    }
}

void PPC405GPIO_R8::setExternalStrobeState(bool on)
{
    MutexHold hold(m_sync_ppc405gpio);
    strobe_state = on;
    setStrobe(on);
}

void PPC405GPIO_R8::getExternalStrobeState(bool& on)
{
    MutexHold hold(m_sync_ppc405gpio);
    // Reports what the line shows, not the stored request: a strobe switched on while disabled
    // reads as off.
    on = strobe_state && strobe_enabled;
}

void PPC405GPIO_R8::enableExternalStrobe()
{
    MutexHold hold(m_sync_ppc405gpio);
    // The flag goes up first because setStrobe ignores calls while it is false; then the
    // remembered state reaches the line.
    strobe_enabled = true;
    setStrobe(strobe_state);
}

void PPC405GPIO_R8::disableExternalStrobe()
{
    MutexHold hold(m_sync_ppc405gpio);
    // The line must go low before the flag is cleared, or setStrobe would skip the write and leave
    // the strobe lit. strobe_state is kept for the next enable.
    setStrobe(false);
    strobe_enabled = false;
}

void PPC405GPIO_R8::enableInputPort(pinId pin)
{
    if (pin < 0 || pin > 3) {
        return;
    }
    MutexHold hold(m_sync_ppc405gpio);
    setGpioBits(kInputEnables[pin], true);
}

void PPC405GPIO_R8::disableInputPort(pinId pin)
{
    if (pin < 0 || pin > 3) {
        return;
    }
    MutexHold hold(m_sync_ppc405gpio);
    setGpioBits(kInputEnables[pin], false);
}

int PPC405GPIO_R8::getFpgaRunningFlag() { return (sysInLong(ppc405::kGpio0Ir) & kR8FpgaRunning) != 0 ? 1 : 0; }

void PPC405GPIO_R8::set_DCLK(bool high) { setGpioBits(kDclk, high); }
void PPC405GPIO_R8::set_nCONFIG(bool high) { setGpioBits(kNConfig, high); }
void PPC405GPIO_R8::set_DATA0(bool high) { setGpioBits(kData0, high); }
int PPC405GPIO_R8::get_INIT_DONE() { return (sysInLong(ppc405::kGpio0Ir) & kInitDone) != 0 ? 1 : 0; }
int PPC405GPIO_R8::get_CONF_DONE() { return (sysInLong(ppc405::kGpio0Ir) & kConfDone) != 0 ? 1 : 0; }
int PPC405GPIO_R8::get_nSTATUS() { return (sysInLong(ppc405::kGpio0Ir) & kNStatus) != 0 ? 1 : 0; }

int PPC405GPIO_R8::freeChannel()
{
    // Polls with the caller's mutex held, so strobe and input calls wait until a channel is found
    // or the reads run out.
    for (int reads = 0; reads < kChannelPolls; ++reads) {
        const uint32_t status = sysDcrDmasrGet();
        for (int k = 0; k < kChannels; ++k) {
            // A channel counts as free only when its busy bit and its enable bit are both clear.
            // The lowest number wins.
            if ((status & (kChannelBusy >> k)) == 0 && (kControlGet[k]() & kChannelEnable) == 0) {
                return k;
            }
        }
    }
    conPrintf("PPC405GPIO::dmaTransfer() - No DMA channel available.\n");
    return -1;
}

void PPC405GPIO_R8::startChannel(int k, uint32_t control, uint32_t destination, uint32_t source, uint32_t count,
                                 bool report)
{
    // Programs the channel once, and a second time if the status shows its restart bit after the
    // first start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        kDestinationSet[k](destination);
        kSourceSet[k](source);
        kCountSet[k](count);
        // Old status is cleared before the start, so the restart bit read below belongs to this
        // attempt.
        sysDcrDmasrSet(kChannelStatusClear >> k);
        // The control word carries the enable bit and starts the channel, so it must come after
        // addresses, count and status.
        kControlSet[k](control);
        const uint32_t status = sysDcrDmasrGet();
        if (report && attempt == 1) {
            conPrintf("PPC405GPIO::dmaTransfer() - status  = 0x%08X\n\n", status);
        }
        if ((status & (kChannelRestart >> k)) == 0) {
            return;
        }
        if (report && attempt == 0) {
            conPrintf("\nPPC405GPIO::dmaTransfer() - status  = 0x%08X\n", status);
        }
    }
}

int PPC405GPIO_R8::dma2(unsigned int destination, unsigned int source, unsigned int count)
{
    MutexHold hold(m_sync_ppc405gpio);
    const int k = freeChannel();
    if (k < 0) {
        return 2;
    }
    // Here count is in 32-bit units and the destination comes first; dmaTransfer takes bytes and
    // the source first. The call returns with the channel still running.
    startChannel(k, kFifoControl, destination, source, count);
    return 0;
}

int PPC405GPIO_R8::dmaTransfer(unsigned int source, unsigned int destination, unsigned int bytes)
{
    MutexHold hold(m_sync_ppc405gpio);
    while (bytes > 0) {
        // The last chunk is rounded up to whole 8-byte units, so 13 bytes move as 2 units, or 16
        // bytes; both buffers must allow for that. For 600,000 bytes the loop starts 65,536 units,
        // then 75,712 bytes as 9,464 units.
        const uint32_t units = bytes > kChunkBytes ? kChunkUnits : (bytes + 7) / 8;
        const int k = freeChannel();
        if (k < 0) {
            return 2;
        }
        // Chunks may run on several channels at once. A return of 0 means all were started;
        // waitDmaFinish tells when they are done.
        startChannel(k, kCopyControl, destination, source, units, m_reportRestarts);
        source += kChunkBytes;
        destination += kChunkBytes;
        bytes = bytes > kChunkBytes ? bytes - kChunkBytes : 0;
    }
    return 0;
}

int PPC405GPIO_R8::waitDmaFinish()
{
    // Only reads: the board mutex stays free for the strobe meanwhile.
    HardwareDeadline deadline = HardwareDeadline::milliseconds(kDmaFinishTimeoutMs);
    for (;;) {
        const uint32_t status = sysDcrDmasrGet();
        const uint32_t enabled = enabledChannels();
        // Waits for all four channels, including transfers started by other callers. This test
        // precedes the deadline check, so a finish seen on the last read still counts as success.
        if ((status & kStatusBusyBits) == 0 && enabled == 0) {
            return 0;
        }
        if (deadline.expired()) {
            conPrintf("PPC405GPIO::dmaTransfer() failed. (dma_status = 0x%08X, dma_control_rd = 0x%08X)\n", status,
                      enabled);
            return 2;
        }
    }
}

void PPC405GPIO_R8::printDmaStatus()
{
    conPrintf("\n");
    conPrintf(" sysDcrDmasrGet() = 0x%08X\n", sysDcrDmasrGet());
    conPrintf("sysDcrDmacr0Get() = 0x%08X\n", sysDcrDmacr0Get());
    conPrintf("sysDcrDmacr1Get() = 0x%08X\n", sysDcrDmacr1Get());
    conPrintf("sysDcrDmacr2Get() = 0x%08X\n", sysDcrDmacr2Get());
    conPrintf("sysDcrDmacr3Get() = 0x%08X\n", sysDcrDmacr3Get());
    conPrintf("\n");
}

bool PPC405GPIO_R8::clockImage(int fd)
{
    char block[kReadBlock];
    size_t total = 0;
    for (;;) {
        // A short read is fine: only bytesRead bytes are clocked out, and 0 marks the end of the
        // file.
        const int bytesRead = ioRead(fd, block, sizeof block);
        if (bytesRead == 0) {
            return true;
        }
        total += bytesRead > 0 ? static_cast<size_t>(bytesRead) : 0;
        // A file that grew past what the FPGA takes since it was measured is a read error too.
        if (bytesRead < 0 || total > FPGA_CONFIG_MAX_BYTES) {
            conPrintf("bytesRead == ERROR.\n");
            return false;
        }
        for (int i = 0; i < bytesRead; ++i) {
            const auto byte = static_cast<uint8_t>(block[i]);
            for (int bit = 0; bit < 8; ++bit) {
                // DATA0 changes while DCLK is low and is taken on the rising edge, so these three
                // steps must keep their order. Byte 0x05 goes out as 1, 0, 1 and five zeros.
                set_DCLK(false);
                set_DATA0(((byte >> bit) & 1) != 0);
                set_DCLK(true);
            }
        }
    }
}

int PPC405GPIO_R8::config_FPGA()
{
    // Held through the whole load, because every clock edge rewrites the output register that the
    // strobe shares. Strobe calls block meanwhile.
    MutexHold hold(m_sync_ppc405gpio);
    const int fd = ioOpen(m_fpgaImage, O_RDONLY, 0);
    if (fd < 0) {
        conPrintf("FPGA Configuration '%s' Not Found...\n", m_fpgaImage);
        return 2;
    }
    // The image is loaded unchecked otherwise: at least refuse one the FPGA
    // cannot take, before touching its configuration.
    int size = 0;
    // The size <= 0 test comes before the cast, so a negative size cannot turn into a large
    // unsigned one.
    if (ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&size)) != 0 || size <= 0 ||
        static_cast<uint32_t>(size) > FPGA_CONFIG_MAX_BYTES) {
        conPrintf("FPGA Configuration '%s' refused: %d bytes, the FPGA takes 1 to %u.\n", m_fpgaImage, size,
                  FPGA_CONFIG_MAX_BYTES);
        ioClose(fd);
        SystemError::Instance()->set_system_error(kSystemErrorRefusedImage);
        return 2;
    }
    conPrintf("Configuring FPGA Using '%s'.\n", m_fpgaImage);
    set_DCLK(false);
    // The low pulse on nCONFIG drops the FPGA's present configuration; from here on a failure
    // leaves it unconfigured. The second sleep gives it time to become ready for data.
    set_nCONFIG(false);
    set_DATA0(false);
    CpApex::sleep_us(kConfigPulseUs);
    set_nCONFIG(true);
    CpApex::sleep_us(kConfigPulseUs);

    int result = clockImage(fd) ? 0 : 2;
    // Both lines return to low whether or not the image was read to its end.
    set_DCLK(false);
    set_DATA0(false);
    ioClose(fd);

    HardwareDeadline deadline = HardwareDeadline::milliseconds(kInitDoneTimeoutMs);
    while (get_INIT_DONE() == 0 && !deadline.expired()) {
    }
    // INIT_DONE is read again, so a rise just as the deadline passes still counts. All three lines
    // must be high; a read error keeps result at 2 even then.
    if (get_INIT_DONE() == 0 || get_CONF_DONE() == 0 || get_nSTATUS() == 0) {
        conPrintf("FPGA configuration failed.\n");
        return 2;
    }
    // Only a good configuration uses the image up: a failed one leaves it
    // for the next attempt.
    if (result == 0) {
        ioRemove(m_fpgaImage);
    }
    return result;
}

}  // namespace lmsx
