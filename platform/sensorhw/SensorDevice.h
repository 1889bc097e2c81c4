#pragma once
// The simulated sensor hardware: the FPGA controller behind the register
// objects (register cells, interrupt controller, I2C master, capture command,
// engine input FIFO, discrete I/O), the FPGA's memories, and the processor's
// GPIO, UART line status and DMA controller behind the board's accessor.
// Firmware reaches it only through those two doors (board/sysBus.h); the
// control interface, tests and the later device models use this class.
//
// One instance per process, created on first use and never destroyed. Every
// operation is thread-safe (one device lock); none blocks for long, and none
// takes the kernel's interrupt lock, so interrupt handlers may call them.
// Register accesses without side effects (status_1, plain cells) and reads
// of the engine's output words take no lock: status_1 is published, and
// waiting output words are moved into a lock-free ring, whenever the lock is
// released.
#include <cstdint>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sensorhw/BoardGpio.h"
#include "sensorhw/BusMemory.h"
#include "sensorhw/DiscreteIo.h"
#include "sensorhw/DmaController.h"
#include "sensorhw/EventQueue.h"
#include "sensorhw/I2cBus.h"
#include "sensorhw/InterruptController.h"

namespace sensorhw {

// A capture command written to control_1 (code 5 capture, 3 fake capture).
struct CaptureRequest {
    uint32_t code;
    bool decimate;          // level-1 decimation during the capture (bit 5)
    uint32_t imagePointer;  // fpga_image_pointer as last written
    uint32_t exposure;      // imager_exposure as last written
};

// The imager's part of a capture. Runs on the device's event thread without
// the device lock; returns the microseconds from the command to "image
// captured", or nothing for an imager that never finishes.
using CaptureHandler = std::function<std::optional<uint32_t>(const CaptureRequest&)>;

class SensorDevice : private DmaController::Bus {
public:
    // Microseconds from a capture command to "captured" without an imager model.
    static constexpr uint32_t kDefaultCaptureMicroseconds = 1000;
    // Width of the product-select strobe and of a remote-teach press.
    static constexpr uint32_t kInputPulseMicroseconds = 1000;
    // Words the engine's input FIFO holds; half of it sets "half full".
    static constexpr size_t kFifoCapacity = 1024;

    static SensorDevice& instance();

    // FPGA register window: the register objects' hooks. Reads of the status,
    // interrupt-status, I2C-data, input and result registers are computed;
    // every other address of the window reads its cell.
    uint32_t readRegister(uint32_t address);
    void writeRegister(uint32_t address, uint32_t value);
    // The processor's GPIO and UART registers, and its DCRs (chip control,
    // interrupt controller polarity and trigger, DMA); others read 0.
    uint32_t readOnChip(uint32_t address);
    void writeOnChip(uint32_t address, uint32_t value);
    uint32_t readDcr(uint32_t dcr);
    void writeDcr(uint32_t dcr, uint32_t value);
    BusMemory& memory() { return memory_; }
    // Copies bytes into or out of the memories under the device lock. The
    // imager's capture writes its frame this way, and a reader of the current
    // frame that may run beside the next capture takes its copy this way: it
    // gets one frame's bytes, and the engine's operations (which run under
    // the lock) never read a frame half written.
    void copyMemory(void* to, const void* from, size_t bytes);
    // Copies bytes to the bus address a register of the FPGA window holds
    // (offset in the window), reading the register and copying under one
    // hold of the lock: they go where the register points as they are
    // copied. false, copying nothing, when the register holds 0 or the bytes
    // there do not lie in one memory.
    bool copyToAddressIn(uint32_t registerOffset, const void* from, size_t bytes);
    // For tests of what a copy holds: called by copyToAddressIn on the copying
    // thread once it has read the register, just before it copies. nullptr: none.
    using CopyObserver = std::function<void()>;
    void setCopyObserver(CopyObserver observer);
    // For tests: runs action under the device lock when no other thread
    // holds the lock now; false, without running it, when one does.
    bool tryWithLock(const std::function<void()>& action);

    // Inputs from outside, each latching its interrupt source. Edges and
    // presses end by themselves after their width. At most
    // kMaxPendingReleases of them wait for their end at once: beyond that an
    // edge or press is refused (false) and changes nothing.
    static constexpr size_t kMaxPendingReleases = 1024;
    bool triggerEdge(uint32_t widthMicroseconds);  // sources 2 (active) and 3 (release)
    bool productSelect(uint32_t lines);            // select lines, then the strobe (source 4)
    bool remoteTeach(uint32_t widthMicroseconds);  // source 6
    void shortCircuit(bool on);                    // source 1 when it starts
    void setPinInput(int pin, bool high);          // I/O pins 0-5 as inputs
    void setSpareInput(bool high);

    // The inputs register and what the firmware drives, with the time base of the last change.
    ObservedState inputs();
    ObservedState outputs();
    ObservedState leds();
    ObservedState strobe();
    // The time base now (counts since it was last set).
    static uint64_t timeBase();
    // Images captured since power-on: capture commands (code 5) that reached
    // "captured". Fake captures (code 3) take no image and do not count.
    uint64_t captures();

    // Interrupt sources as the FPGA's own logic raises them.
    void raiseInterrupt(int source);
    uint32_t interruptPending();
    uint32_t interruptMask();

    // The lines a camera head on the Kestrel link sees: called with control_1
    // and the GPIO output register after every write to either, under the
    // device lock (the observer may call the device again, but must not wait
    // for another thread that does). nullptr: none.
    using HeadLineObserver = std::function<void(uint32_t control1, uint32_t gpioOutput)>;
    void setHeadLineObserver(HeadLineObserver observer);
    // status_1 bit 22: clear while the camera head's LVDS link is locked
    // (locked at power-on and after reset()).
    void setLvdsLocked(bool locked);

    // The simulated hardware's settings and faults.
    void setCaptureHandler(CaptureHandler handler);  // nullptr: the default capture
    void setImagerId(uint32_t id);                   // status_1 bits 16-18
    void setLedLayout(DiscreteIo::LedLayout layout); // the board's LED bits (R8's at power-on)
    void setImagerSerialBusy(bool busy);             // status_1 bit 19
    void setNtscAutoloadInhibited(bool inhibited);   // status_2 bit 0 (the oldest platform's FPGA)
    void setI2cResponsive(bool responsive);          // false: steps never report done
    void addI2cDevice(uint8_t address, bool wideRegisters);
    std::optional<uint16_t> i2cPeek(uint8_t address, uint8_t reg);
    bool i2cPoke(uint8_t address, uint8_t reg, uint16_t value);
    void setDmaStalled(bool stalled);
    std::vector<DmaController::Transfer> dmaTransfers();
    void setFpgaConfigurationRejected(bool rejected);
    void setUartStuck(bool stuck);
    bool fpgaConfigured();
    std::vector<uint8_t> fpgaConfigurationBytes();
    // Words waiting in the engine's input FIFO (written since the last FIFO
    // reset and not yet read by the engine), in order.
    std::vector<uint32_t> fifoWords();
    // Whether status_1 reports the chamfer, decimation and filter assists
    // (bits 13, 12, 11); the engine computes its operations either way.
    void setHardwareAssists(bool present);
    // A hung engine: operations started from now on neither run nor complete.
    void setEngineStalled(bool stalled);
    // Factor on the time from a capture command to "captured" (1.0: real
    // time), for tests that take many captures without timing them; a
    // capture already started keeps its time.
    void setTimeScale(double scale);
    // The last value written to a DCR that only records (polarity, trigger, others).
    uint32_t dcrValue(uint32_t dcr);

    // Power-on state: registers, memories, inputs, outputs, settings and
    // faults as at start, pending events dropped. Not from an event action
    // or a capture handler.
    void reset();

private:
    SensorDevice();

    // How long a read of the interrupt status during a capture gives up the processor.
    static constexpr std::chrono::microseconds kBusyReadPause{100};
    uint32_t interruptStatus();

    uint8_t* host(uint32_t address, size_t bytes) override;
    void writeWord(uint32_t address, uint32_t value) override;

    // The last correlation's parse of its span words: reused when the words
    // restored are exactly those and would parse alike.
    struct SpanParse {
        std::vector<uint32_t> spans;  // last marks cleared
        size_t streamBytes = 0;       // length B in bytes when parsed
        size_t used = 0;              // template bytes the spans take
        size_t extent = 0;            // image bytes they reach from source A
        bool ranDry = false;          // ended by an empty FIFO
        bool matchesReplay = false;   // the replay holds exactly these words
    };
    // Holds the device lock; releasing the outermost hold publishes status_1.
    class Hold {
    public:
        explicit Hold(SensorDevice& device);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        SensorDevice& device_;
    };

    // A register cell's value; cells are only ever reached atomically, as the
    // lock-free accesses write them.
    uint32_t cell(uint32_t offset);
    // Words in the input FIFO, restored ones included.
    size_t fifoSize() const;
    // Puts restored words back into fifo_ for a user other than the correlator.
    void unstashReplay();
    void clearFifo();
    // The span words of the next correlation run, read out of the FIFO.
    const SpanParse& parseSpans();
    std::atomic_ref<uint32_t> atomicCell(uint32_t offset);
    uint32_t status1() const;
    // Whether output words wait, in the ring or the queue; lock-free.
    bool outputWaiting() const;
    // Puts an engine output word out (under the lock): into the ring while
    // it has room and nothing waits before it, else into the queue.
    void emitResult(uint32_t word);
    // The next engine output word, 0 when none waits.
    uint32_t takeResult();
    // Moves waiting output words into the ring while it has room (under the lock).
    void refillResults();
    void dropResults();
    void writeControl1(uint32_t value);
    void startCapture(uint32_t code, bool decimate);
    void resetFpgaLocked();
    // Raises an input and its source, and after the width lowers it and
    // raises releaseSource (negative: none); false while the releases are at their cap.
    bool pulseInput(uint32_t bit, int source, int releaseSource, uint32_t widthMicroseconds);
    // The image-processing engine (SensorDeviceEngine.cpp): an operation
    // started by a control write, and input-FIFO words it consumes. Both
    // complete synchronously and raise source 19 when the operation ends;
    // the board's "FPGA running" lines are high from the start to the end.
    void startEngine(uint32_t control);
    void engineFifoWord(uint32_t word);
    void finishEngine();
    uint8_t* sdram(uint32_t word, size_t bytes);
    // The image at source B with length B as its row pitch, its rows reaching
    // to the end of SDRAM; null pixels when it lies outside.
    struct EngineImage {
        const uint8_t* pixels;
        size_t pitch;
        int32_t rows;
    };
    EngineImage sourceImage();
    // The window of a pyramid level that the gradient filters read: source B
    // its first pixel, length B its size, length A half the columns the
    // level has beside it; null pixels when it leaves SDRAM.
    struct EngineWindow {
        const uint8_t* pixels;
        size_t pitch;
        int32_t width;
        int32_t height;
    };
    EngineWindow levelWindow();
    uint8_t* processorMemory(uint32_t word, size_t bytes);
    void decimate();
    void filterOrDistance(uint32_t control);
    void sobelPair();
    void distanceBackward();
    void bayer(uint32_t control);
    void rotationLine(uint32_t first, uint32_t second);
    void comferr(uint32_t control);
    // One pair's words to the output FIFO, or with runs (the run-count
    // register's value at the start) several pairs' to processor memory,
    // on the rows the row register's value (rowWord) names.
    void correlate(uint32_t runs, uint32_t rowWord);
    void regionSegment(uint32_t first, uint32_t second);
    void blobSegment(uint32_t word);
    void loadPointList();
    void samplePointList();

    std::recursive_mutex mutex_;
    int holdDepth_ = 0;  // under mutex_
    std::atomic<uint32_t> status_{0};
    BusMemory memory_;
    uint32_t* registers_;  // the register window's cells
    InterruptController interrupts_;
    I2cBus i2c_;
    DmaController dma_;
    BoardGpio gpio_;
    DiscreteIo io_;
    std::deque<uint32_t> fifo_;
    // The span words the correlator read since the last FIFO restore or
    // reset: a restore pulse puts them back at the FIFO's head, so a template
    // loaded once serves every run, and the FIFO is empty after the last.
    // Restored words stay here, ahead of fifo_, until the correlator reads
    // them again or another user of the FIFO needs them in it.
    std::vector<uint32_t> fifoReplay_;
    bool replayRestored_ = false;
    SpanParse spanParse_;
    std::vector<uint32_t> runWords_;  // a multi-pair correlation's words
    std::vector<uint32_t> dcrs_;
    CaptureHandler captureHandler_;
    HeadLineObserver headLines_;
    CopyObserver copyObserver_;
    bool lvdsLocked_ = true;
    bool captureBusy_ = false;
    uint64_t captures_ = 0;
    double timeScale_ = 1.0;
    uint32_t imagerId_ = 0;
    bool imagerSerialBusy_ = false;
    std::atomic<bool> ntscAutoloadInhibited_{false};
    bool i2cResponsive_ = true;
    bool hardwareAssists_ = false;
    bool engineStalled_ = false;
    // The engine operation that consumes FIFO words (0: none) and its state.
    uint32_t engineOperation_ = 0;
    uint32_t engineOutput_ = 0;  // bus address of the next output byte
    uint32_t copyRemaining_ = 0; // words a FIFO copy still takes
    uint32_t segmentIndex_ = 0;  // the blob engine's segment within its batch
    std::optional<uint32_t> pendingWord_;
    std::deque<uint32_t> results_;  // engine output words not yet in the ring (status_1 bit 14)
    std::atomic<bool> resultsQueued_{false};  // !results_.empty(), for the lock-free readers
    // The ring the output words are read from: resultHead_ counts the words
    // read, resultTail_ those put in (only under the lock).
    static constexpr size_t kResultRing = 1024;
    std::array<std::atomic<uint32_t>, kResultRing> resultRing_{};
    std::atomic<uint64_t> resultHead_{0};
    std::atomic<uint64_t> resultTail_{0};
    uint64_t regionSums_[4] = {};   // the statistics classes of the region engine
    std::vector<std::pair<int32_t, int32_t>> pointList_;  // line/arc positions, 14-bit fixed point
    std::vector<uint8_t> bayerScratch_;  // a Bayer step's output that would overlap its mosaic
    uint64_t generation_ = 0;  // counts resets: events of an earlier state are dropped
    size_t pendingReleases_ = 0;  // posted input releases of this generation
    EventQueue events_;        // last: its thread ends first
};

}  // namespace sensorhw
