#pragma once
// The Kestrel camera head's link: the serial device "/tyCo/1" for register
// writes, queries and bulk data, the head supply line, and the main FPGA's
// clock and data lines that load the head FPGA's design. Each Kestrel imager
// driver holds one; its users hold the imager mutex around every call. The
// head supply line is changed under the board mutex (PPC405GPIO), as the
// board's other lines of the same register are.
//
// Every wait on the link is bounded: an answer that does not come within
// kAnswerTimeoutMs, or a UART that does not empty (HeadLinkRegIO.h), makes
// the operation fail. Result values: configHead, writeToHead and
// headReprogramLattice 1 success, 0 failure; readImagerType 1, or -1 when
// no answer came; the table operations 0, or 2 on a time-out.
#include <cstddef>
#include <cstdint>

#include "hal/CpApexTypes.h"
#include "hal/HeadLinkRegIO.h"

namespace lmsx {

class CpApex;

class HeadRegs {
public:
    static constexpr const char* kLinkDevice = "/tyCo/1";
    static constexpr uint32_t kAnswerTimeoutMs = 100;
    // The head's Lattice device takes at most this many bytes of design.
    static constexpr uint32_t kLatticeMaxBytes = 256 * 1024;
    // System error of a reprogramming file refused (empty or too large).
    static constexpr int32_t kSystemErrorRefusedFile = 240;
    static constexpr unsigned int kTables = 4;
    static constexpr unsigned int kTableEntries = 256;

    // Head register 10: processing control.
    static constexpr unsigned int kTableLoading = 0x02;
    static constexpr unsigned int kWhiteBalanceOn = 0x04;
    static constexpr unsigned int kFilterBadPixelsOn = 0x08;
    static constexpr unsigned int kTableReadMode = 0x10;
    static constexpr unsigned int kTableReadRestart = 0x20;
    static constexpr unsigned int kSmoothPixelsOn = 0x40;

    // Opens the link, discards its pending input, creates the head register
    // objects (handles 0, 1, 2, 7, 8, 9 = registers 0, 1, 3, 9, 10, 16) and
    // writes 0 to register 10.
    HeadRegs();
    ~HeadRegs();
    HeadRegs(const HeadRegs&) = delete;
    HeadRegs& operator=(const HeadRegs&) = delete;

    // "/tyCo/1" opened for reading and writing, or -1.
    int getSccFid();
    // fd when it is an open serial device (its input can be discarded), else 0.
    int getReadRingBufId(int fd);
    void clearRxBuf();
    // The head's 16-bit identification word (boot identification or design
    // version).
    int readImagerType(ImagerIDinFpga& id);
    // Loads the head FPGA's design from an ".rbf" or ".bit" file.
    int configHead(const char* path);
    // Head supply off about 100 ms, then on with 200 ms to settle.
    void powerUpHead();
    void powerDownHead();
    int writeToHead(const char* path);
    void writeRbfByte(unsigned int byte);
    void writeBitByte(unsigned int byte);
    // One 256-entry table, index 0 to 3 (others are refused with 2).
    int headLoadWhiteBalanceLut(unsigned int index, const unsigned char* table);
    int headReadWhiteBalanceLut(unsigned int index, unsigned char* table);
    void headEnableWhiteBalance();
    void headDisableWhiteBalance();
    void headEnableFilterBadPixels();
    void headDisableFilterBadPixels();
    void headEnableSmoothPixels();
    void headDisableSmoothPixels();
    void headEnableFixedPattern();
    void headDisableFixedPattern();
    // Sends the file to the head's Lattice device. A file that is empty or
    // larger than kLatticeMaxBytes is refused with system error
    // kSystemErrorRefusedFile before anything reaches the head.
    int headReprogramLattice(const char* path);
    // Brings the head up with its LVDS output enabled.
    void headEnableLvds();

    // Sends a frame on the link and waits for the line status bit.
    int send(const uint8_t* bytes, size_t count, uint8_t lineStatusBit);
    // One answer byte within kAnswerTimeoutMs: 1, or -1.
    int readByte(uint8_t& byte);

    Reg<unsigned int> regs[10];
    int fid;
    int rx_ring;
    CpApex* apex;

private:
    void changeProcessing(unsigned int bits, bool set);
    void headInterface(bool on);
    void setHeadSupply(bool on);
    void fixedPattern(bool on);
};

}  // namespace lmsx
