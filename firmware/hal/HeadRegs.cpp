// The Kestrel camera head's link: designs, tables, pixel switches and
// reprogramming.
#include "hal/HeadRegs.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "board/sysBus.h"
#include "hal/CpApex.h"
#include "hal/HardwareDeadline.h"
#include "hal/PPC405GPIO_Kestrel.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/TrackingTimer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

constexpr uint32_t kHeadInterface = 0x4000;  // control_1: clear while a design is clocked in

// Handles of HeadRegs and the head registers behind them.
constexpr int kFocusLed = 0;
constexpr int kExposure = 1;
constexpr int kFixedPattern = 2;
constexpr int kExposureHigh = 7;
constexpr int kProcessing = 8;
constexpr int kLvdsOutput = 9;
constexpr struct {
    int handle;
    unsigned int reg;
} kHeadRegisters[] = {{kFocusLed, 0},     {kExposure, 1},    {kFixedPattern, 3},
                      {kExposureHigh, 9}, {kProcessing, 10}, {kLvdsOutput, 16}};

constexpr uint8_t kQuery = 0x25;
constexpr uint8_t kIdentification = 0x08;
constexpr uint8_t kTableByte = 0xFF;
constexpr uint8_t kFpgaWrite = 0x05;
constexpr uint8_t kFirstTable = 12;
constexpr uint8_t kLattice = 0xF5;
constexpr size_t kHeadReadBlock = 80;
// Pending input beyond this is a link that keeps talking.
constexpr int kMaxDiscard = 4096;
constexpr unsigned int kLatticeSettleMs = 1000;

using headlink::kHoldingRegisterEmpty;
using headlink::kTransmitterEmpty;

bool endsWith(const char* path, const char* ending)
{
    const size_t length = std::strlen(path);
    return length >= 3 && std::strcmp(path + length - 3, ending) == 0;
}

bool knownTable(unsigned int index, const char* operation)
{
    if (index < HeadRegs::kTables) {
        return true;
    }
    conPrintf("HeadRegs::%s() - no table %u.\n", operation, index);
    return false;
}

int pending(int fd)
{
    int count = 0;
    return ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&count)) == 0 ? count : -1;
}

}  // namespace

HeadRegs::HeadRegs() : fid(-1), rx_ring(0), apex(nullptr)
{
    fid = getSccFid();
    rx_ring = getReadRingBufId(fid);
    clearRxBuf();
    for (const auto& r : kHeadRegisters) {
        regs[r.handle] = new FpgaRegIO<unsigned int>(r.reg, fid);
    }
    regs[kProcessing].Write(0);
    apex = CpApex::Instance();
}

HeadRegs::~HeadRegs()
{
    if (fid >= 0) {
        ioClose(fid);
    }
    for (int handle = 9; handle >= 0; --handle) {
        regs[handle] = nullptr;
    }
}

int HeadRegs::getSccFid()
{
    const int fd = ioOpen(kLinkDevice, O_RDWR, 0);
    if (fd < 0) {
        conPrintf("can't open /tyCo/1\n");
        return -1;
    }
    return fd;
}

int HeadRegs::getReadRingBufId(int fd)
{
    if (fd < 0 || pending(fd) < 0) {
        conPrintf("Error: getReadRingBufId pFdEntry = NULL\n");
        return 0;
    }
    return fd;
}

void HeadRegs::clearRxBuf()
{
    if (rx_ring == 0) {
        conPrintf("Error:  Ring Id is NULL\n");
        return;
    }
    char scrap[64];
    int discarded = 0;
    int count = pending(rx_ring);
    while (count > 0 && discarded < kMaxDiscard) {
        const int got = ioRead(rx_ring, scrap, static_cast<size_t>(count) < sizeof scrap ? count : sizeof scrap);
        if (got <= 0) {
            break;
        }
        discarded += got;
        count = pending(rx_ring);
    }
    if (pending(rx_ring) != 0) {
        conPrintf("Unable to flush input buffer.\n");
    }
}

int HeadRegs::send(const uint8_t* bytes, size_t count, uint8_t lineStatusBit)
{
    return headlink::sendBytes(fid, bytes, count, lineStatusBit, false, "HeadRegs");
}

int HeadRegs::readByte(uint8_t& byte)
{
    HardwareDeadline deadline = HardwareDeadline::milliseconds(kAnswerTimeoutMs);
    for (;;) {
        if (pending(fid) > 0) {
            char c = 0;
            if (ioRead(fid, &c, 1) == 1) {
                byte = static_cast<uint8_t>(c);
                return 1;
            }
            return -1;
        }
        if (deadline.expired()) {
            return -1;
        }
        taskDelay(0);
    }
}

int HeadRegs::readImagerType(ImagerIDinFpga& id)
{
    clearRxBuf();
    const uint8_t query[2] = {kQuery, kIdentification};
    if (send(query, sizeof query, kHoldingRegisterEmpty) != 0) {
        return -1;
    }
    uint8_t high = 0;
    uint8_t low = 0;
    if (readByte(high) != 1 || readByte(low) != 1) {
        conPrintf("HeadRegs::readImagerType() - the head did not answer.\n");
        return -1;
    }
    id.id = static_cast<uint32_t>(high) << 8 | low;
    return 1;
}

void HeadRegs::headInterface(bool on)
{
    MutexHold hold(CpApex::m_sync_cpapex);
    const unsigned int value = apex->control_1.Read();
    apex->control_1.Write(on ? value | kHeadInterface : value & ~kHeadInterface);
}

void HeadRegs::setHeadSupply(bool on)
{
    // The board object changes other lines of this register under its mutex; a
    // change between our read and write would be undone, or would undo ours.
    MutexHold hold(PPC405GPIO::m_sync_ppc405gpio);
    const uint32_t value = sysInLong(ppc405::kGpio0Or);
    const uint32_t supply = PPC405GPIO_Kestrel::kHeadSupply;
    sysOutLong(ppc405::kGpio0Or, on ? value | supply : value & ~supply);
}

void HeadRegs::powerUpHead()
{
    setHeadSupply(false);
    taskDelay(sysClkRateGet() / 10 + 1);
    setHeadSupply(true);
    taskDelay(sysClkRateGet() / 5 + 1);
}

void HeadRegs::powerDownHead()
{
    setHeadSupply(false);
    taskDelay(sysClkRateGet() / 10 + 1);
}

int HeadRegs::configHead(const char* path)
{
    clearRxBuf();
    headInterface(false);
    apex->setClkLine(false);
    apex->setDataLine(false);
    powerUpHead();
    const int result = writeToHead(path);
    apex->setClkLine(false);
    apex->setDataLine(false);
    headInterface(true);
    return result;
}

void HeadRegs::writeRbfByte(unsigned int byte)
{
    for (int bit = 0; bit < 8; ++bit) {
        apex->setClkLine(false);
        apex->setDataLine(((byte >> bit) & 1) != 0);
        apex->setClkLine(true);
    }
}

void HeadRegs::writeBitByte(unsigned int byte)
{
    for (int bit = 7; bit >= 0; --bit) {
        apex->setClkLine(false);
        apex->setDataLine(((byte >> bit) & 1) != 0);
        apex->setClkLine(true);
    }
}

int HeadRegs::writeToHead(const char* path)
{
    conPrintf("Loading sensor head FPGA file %s\n", path);
    const bool rbf = endsWith(path, "rbf");
    if (!rbf && !endsWith(path, "bit")) {
        conPrintf("The type of %s is NOT supported !!!\n", path);
        return 0;
    }
    const int fd = ioOpen(path, O_RDONLY, 0);
    if (fd < 0) {
        conPrintf("File %s doesn't exist !!!\n", path);
        return 0;
    }
    // A bit-stream file starts with a header; the design begins at its first
    // 0xFF.
    bool started = rbf;
    char block[kHeadReadBlock];
    for (;;) {
        const int got = ioRead(fd, block, sizeof block);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            conPrintf("HeadRegs::writeToHead(%s): File read error, errno = #%x\n", path, errno);
            ioClose(fd);
            return 0;
        }
        for (int i = 0; i < got; ++i) {
            const auto byte = static_cast<uint8_t>(block[i]);
            if (rbf) {
                writeRbfByte(byte);
                continue;
            }
            started = started || byte == 0xFF;
            if (started) {
                writeBitByte(byte);
            }
        }
    }
    ioClose(fd);
    return 1;
}

void HeadRegs::changeProcessing(unsigned int bits, bool set)
{
    if (regs[kProcessing].get() == nullptr) {
        return;
    }
    const unsigned int value = regs[kProcessing].Read();
    regs[kProcessing].Write(set ? value | bits : value & ~bits);
}

int HeadRegs::headLoadWhiteBalanceLut(unsigned int index, const unsigned char* table)
{
    if (!knownTable(index, "headLoadWhiteBalanceLut")) {
        return 2;
    }
    changeProcessing(kTableLoading, true);
    const uint8_t start[3] = {kFpgaWrite, static_cast<uint8_t>(kFirstTable + index), 0x00};
    int result = send(start, sizeof start, kHoldingRegisterEmpty);
    for (unsigned int entry = 0; entry < kTableEntries && result == 0; entry += 4) {
        result = send(table + entry, 4, kHoldingRegisterEmpty);
    }
    changeProcessing(kTableLoading, false);
    if (headlink::waitLineStatus(kTransmitterEmpty, "HeadRegs") != 0) {
        result = 2;
    }
    CpApex::sleep_us(100);
    return result;
}

int HeadRegs::headReadWhiteBalanceLut(unsigned int index, unsigned char* table)
{
    if (!knownTable(index, "headReadWhiteBalanceLut")) {
        return 2;
    }
    changeProcessing(kTableReadRestart, true);
    changeProcessing(kTableReadRestart, false);
    changeProcessing(kTableReadMode, true);
    int result = 0;
    const uint8_t query[2] = {kQuery, kTableByte};
    // The head answers all four tables in turn, whichever is wanted.
    for (unsigned int t = 0; t < kTables && result == 0; ++t) {
        for (unsigned int e = 0; e < kTableEntries; ++e) {
            clearRxBuf();
            uint8_t ignored = 0;
            uint8_t entry = 0;
            if (send(query, sizeof query, kHoldingRegisterEmpty) != 0 || readByte(ignored) != 1 ||
                readByte(entry) != 1) {
                conPrintf("HeadRegs::headReadWhiteBalanceLut() - the head did not answer.\n");
                result = 2;
                break;
            }
            if (t == index) {
                table[e] = entry;
            }
        }
    }
    changeProcessing(kTableReadMode, false);
    return result;
}

void HeadRegs::headEnableWhiteBalance() { changeProcessing(kWhiteBalanceOn, true); }
void HeadRegs::headDisableWhiteBalance() { changeProcessing(kWhiteBalanceOn, false); }
void HeadRegs::headEnableFilterBadPixels() { changeProcessing(kFilterBadPixelsOn, true); }
void HeadRegs::headDisableFilterBadPixels() { changeProcessing(kFilterBadPixelsOn, false); }
void HeadRegs::headEnableSmoothPixels() { changeProcessing(kSmoothPixelsOn, true); }
void HeadRegs::headDisableSmoothPixels() { changeProcessing(kSmoothPixelsOn, false); }

void HeadRegs::fixedPattern(bool on)
{
    const uint8_t frame[4] = {kFpgaWrite, 0x03, 0x00, static_cast<uint8_t>(on ? 1 : 0)};
    send(frame, sizeof frame, kTransmitterEmpty);
    CpApex::sleep_us(headlink::kSettleMicroseconds);
}

void HeadRegs::headEnableFixedPattern()
{
    conPrintf("HeadRegs::headEnableFixedPattern()\n");
    fixedPattern(true);
}

void HeadRegs::headDisableFixedPattern()
{
    conPrintf("HeadRegs::headDisableFixedPattern()\n");
    fixedPattern(false);
}

int HeadRegs::headReprogramLattice(const char* path)
{
    conPrintf("\nLoading FPGA file %s begins.\n", path);
    TrackingTimer timer;
    timer.RestartTimer();
    const int fd = ioOpen(path, O_RDONLY, 0);
    if (fd < 0) {
        conPrintf("File %s doesn't exist !!!\n", path);
        return 0;
    }
    // The file comes from the updater unchecked: at least refuse one the
    // head's device cannot hold, before the head is touched.
    const int size = pending(fd);
    if (size <= 0 || static_cast<uint32_t>(size) > kLatticeMaxBytes) {
        conPrintf("HeadRegs::reprogramLattice(%s): %d bytes refused, the head "
                  "takes 1 to %u.\n",
                  path, size, kLatticeMaxBytes);
        ioClose(fd);
        SystemError::Instance()->set_system_error(kSystemErrorRefusedFile);
        return 0;
    }
    regs[kExposure].Write(0xFFFF);
    regs[kExposureHigh].Write(0xFFFF);
    char block[kHeadReadBlock];
    uint32_t total = 0;
    for (;;) {
        const int got = ioRead(fd, block, sizeof block);
        if (got == 0) {
            break;
        }
        total += got > 0 ? static_cast<uint32_t>(got) : 0;
        if (got < 0 || total > kLatticeMaxBytes) {
            conPrintf("HeadRegs::reprogramLattice(%s): File read error, errno = #%x\n", path, errno);
            ioClose(fd);
            return 0;
        }
        for (int i = 0; i < got; i += 2) {
            const uint8_t frame[4] = {kLattice, 0x01, static_cast<uint8_t>(block[i]),
                                      static_cast<uint8_t>(i + 1 < got ? block[i + 1] : 0)};
            if (send(frame, sizeof frame, kHoldingRegisterEmpty) != 0) {
                ioClose(fd);
                return 0;
            }
        }
    }
    ioClose(fd);
    const uint8_t end[4] = {kLattice, 0x00, 0x00, 0x00};
    if (send(end, sizeof end, kHoldingRegisterEmpty) != 0 ||
        headlink::waitLineStatus(kTransmitterEmpty, "HeadRegs") != 0) {
        return 0;
    }
    CpApex::sleep_ms(kLatticeSettleMs);
    timer.StopTimer();
    conPrintf("Reprogramming Lattice head used %10.1f (ms)\n", timer.GetAsMilliSeconds());
    conPrintf("Loading FPGA file %s done.\n", path);
    return 1;
}

void HeadRegs::headEnableLvds()
{
    headInterface(false);
    CpApex::sleep_ms(1);
    headInterface(true);
    CpApex::sleep_ms(1);
    powerUpHead();
    CpApex::sleep_ms(1);
    regs[kLvdsOutput].Write(0xFF);
    headlink::waitLineStatus(kTransmitterEmpty, "HeadRegs");
    CpApex::sleep_ms(1);
}

}  // namespace lmsx
