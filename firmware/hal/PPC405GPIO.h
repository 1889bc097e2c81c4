#pragma once
// The board object: what the processor drives on the sensor board rather
// than the FPGA: the external strobe, the input enables of the I/O pins, the
// FPGA's configuration pins and running line, the four DMA channels and the
// loading of the FPGA's configuration image. The base class gives empty
// defaults (status 1: not provided); PPC405GPIO_R8 is the current board.
//
// Status results: 0 success, 2 failure, 1 from the base class.
#include <cstdint>

#include "hal/CpApexTypes.h"
#include "vxworks/semLib.h"

namespace lmsx {

class PPC405GPIO {
public:
    // The board mutex (priority-queued, inversion safe), created at load.
    static SEM_ID m_sync_ppc405gpio;

    PPC405GPIO() = default;
    virtual ~PPC405GPIO() = default;
    PPC405GPIO(const PPC405GPIO&) = delete;
    PPC405GPIO& operator=(const PPC405GPIO&) = delete;

    virtual void powerupHead() {}
    virtual void prepareForReboot() {}
    virtual void setExternalStrobeState(bool) {}
    virtual void getExternalStrobeState(bool&) {}
    virtual void enableExternalStrobe() {}
    virtual void disableExternalStrobe() {}
    virtual void enableInputPort(pinId) {}
    virtual void disableInputPort(pinId) {}
    virtual int setOutputCurrent(unsigned int) { return 1; }
    virtual int setOutputVoltage(unsigned int) { return 1; }
    virtual void enable485Rx() {}
    virtual void enable485Tx() {}
    virtual void disable485Rx() {}
    virtual void disable485Tx() {}
    virtual int getFpgaRunningFlag() { return 0; }
    // count 32-bit words from a processor buffer to a fixed destination (the
    // FPGA's input FIFO); returns at once.
    virtual int dma2(unsigned int, unsigned int, unsigned int) { return 1; }
    // A memory-to-memory copy of bytes in 8-byte units, in chunks of 512 KiB;
    // returns once every chunk is started.
    virtual int dmaTransfer(unsigned int, unsigned int, unsigned int) { return 1; }
    // Waits until no channel is busy.
    virtual int waitDmaFinish() { return 1; }
    virtual void printDmaStatus() {}
    // Loads the FPGA's configuration image "/RamDisk0/FPGA.rbf".
    virtual int config_FPGA() { return 1; }
};

}  // namespace lmsx
