// The simulated sensor hardware.
#include "sensorhw/SensorDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "sensorhw/BusMap.h"
#include "vxworks/timeBase.h"

namespace sensorhw {

namespace {

constexpr uint32_t kDcrCount = 1024;  // DCR numbers are 10 bits

// control_1
constexpr uint32_t kCaptureCodeMask = 0x7;
constexpr uint32_t kCaptureDecimate = 0x20;
constexpr uint32_t kFpgaReset = 0x80000000;
constexpr uint32_t kCaptureCode = 5;
constexpr uint32_t kFakeCaptureCode = 3;

// status_1
constexpr uint32_t kCaptureBusy = 1u << 0;
constexpr uint32_t kFifoHalfFull = 1u << 10;
constexpr uint32_t kFifoNotEmpty = 1u << 15;
constexpr int kImagerIdShift = 16;
// Three bits above the shift: id 5 shows as 0x50000, and id 9 is cut to 1.
constexpr uint32_t kImagerIdMask = 0x7;
constexpr uint32_t kImagerSerialBusy = 1u << 19;
constexpr uint32_t kOutputReady = 1u << 14;
constexpr uint32_t kAssistsPresent = 0x7u << 11;  // filter, decimation, chamfer
// Inverse sense: the bit is set while lvdsLocked_ is false.
constexpr uint32_t kLvdsUnlocked = 1u << 22;
// status_2
constexpr uint32_t kNtscAutoloadInhibited = 1u << 0;

// image_processing_control pulses
constexpr uint32_t kFifoRestore = 0x10;
constexpr uint32_t kFifoReset = 0x20;

// I2C master
constexpr uint32_t kI2cAcknowledge = 0x01;
constexpr int kI2cDoneSource = 16;

// Interrupt sources of the inputs and the capture.
constexpr int kCapturedSource = 0;
constexpr int kShortCircuitSource = 1;
constexpr int kTriggerActiveSource = 2;
constexpr int kTriggerReleaseSource = 3;
// Negative, so that pulseInput() can tell an input without a release interrupt from a real source
// number.
constexpr int kNoSource = -1;
constexpr int kProductSelectSource = 4;
constexpr int kRemoteTeachSource = 6;
constexpr int kImagerIdleSource = 20;

bool inRegisterWindow(uint32_t address)
{
    // The base is compared first because the unsigned subtraction would wrap for a lower address.
    // Unaligned addresses are refused, so that an offset divided by 4 names exactly one cell.
    return address >= kFpgaRegisterBase && address - kFpgaRegisterBase < kFpgaRegisterSize &&
           (address & 3) == 0;
}

}  // namespace

// The language runs a function-local static's initializer once, even when several threads make the
// first call together.
SensorDevice& SensorDevice::instance()
{
    // Never destroyed: kernel threads may reach the device while the process exits.
    static SensorDevice* device = new SensorDevice();
    return *device;
}

// registers_ is computed from memory_, so memory_ must stay declared ahead of it in the class:
// members are initialized in declaration order.
SensorDevice::SensorDevice()
    : registers_(reinterpret_cast<uint32_t*>(memory_.host(kFpgaRegisterBase, kFpgaRegisterSize))),
      dma_(*this),
      dcrs_(kDcrCount, 0)
{
    // No Hold has ended yet, so the first status_1 is published here.
    status_.store(status1());
}

SensorDevice::Hold::Hold(SensorDevice& device) : device_(device)
{
    // The mutex comes first because holdDepth_ is itself guarded by it.
    device_.mutex_.lock();
    ++device_.holdDepth_;
}

SensorDevice::Hold::~Hold()
{
    // Holds nest: productSelect() keeps one while pulseInput() takes another, and the inner end
    // only brings the depth from 2 to 1. Publishing at the outermost end means that lock-free
    // readers do not see the state between the two steps.
    if (--device_.holdDepth_ == 0) {
        if (!device_.results_.empty()) {
            device_.refillResults();
        }
        // Stored before the unlock; afterwards another thread could publish a newer status first
        // and have it overwritten by this older one.
        device_.status_.store(device_.status1(), std::memory_order_release);
    }
    device_.mutex_.unlock();
}

uint64_t SensorDevice::timeBase()
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. Upper 1 and lower 2 give 0x100000002.
    return static_cast<uint64_t>(upper) << 32 | lower;
}

uint32_t SensorDevice::cell(uint32_t offset) { return atomicCell(offset).load(std::memory_order_relaxed); }

std::atomic_ref<uint32_t> SensorDevice::atomicCell(uint32_t offset)
{
    // Offsets count bytes and cells are words: offset 8 is registers_[2].
    return std::atomic_ref<uint32_t>(registers_[offset / 4]);
}

// fifoReplay_ also keeps words that the correlator has already read. They count as waiting only
// after a restore pulse has set replayRestored_.
size_t SensorDevice::fifoSize() const { return fifo_.size() + (replayRestored_ ? fifoReplay_.size() : 0); }

void SensorDevice::unstashReplay()
{
    if (replayRestored_) {
        // The restored words go in front because they are ahead of whatever was written to the
        // FIFO since. Once they have moved, the replay is empty and the kept span parse no longer
        // matches it.
        fifo_.insert(fifo_.begin(), fifoReplay_.begin(), fifoReplay_.end());
        fifoReplay_.clear();
        replayRestored_ = false;
        spanParse_.matchesReplay = false;
    }
}

// The replay is dropped as well, so a restore pulse after a reset brings nothing back.
void SensorDevice::clearFifo()
{
    fifo_.clear();
    fifoReplay_.clear();
    replayRestored_ = false;
    spanParse_.matchesReplay = false;
}

uint32_t SensorDevice::status1() const
{
    // Computed afresh from the members, which are guarded by the lock. Lock-free readers get the
    // copy in status_ instead of calling this.
    uint32_t status = (imagerId_ & kImagerIdMask) << kImagerIdShift;
    status |= captureBusy_ ? kCaptureBusy : 0;
    status |= imagerSerialBusy_ ? kImagerSerialBusy : 0;
    status |= fifoSize() == 0 ? 0 : kFifoNotEmpty;
    // With a capacity of 1024 the bit is set from 512 words on, restored words included.
    status |= fifoSize() >= kFifoCapacity / 2 ? kFifoHalfFull : 0;
    status |= hardwareAssists_ ? kAssistsPresent : 0;
    status |= outputWaiting() ? kOutputReady : 0;
    status |= lvdsLocked_ ? 0 : kLvdsUnlocked;
    return status;
}

bool SensorDevice::outputWaiting() const
{
    // A full ring is not needed for the second test: readers can empty the ring while words still
    // wait in the queue, and those count as output too.
    return resultHead_.load(std::memory_order_acquire) != resultTail_.load(std::memory_order_acquire) ||
           resultsQueued_.load(std::memory_order_acquire);
}

void SensorDevice::emitResult(uint32_t word)
{
    const uint64_t tail = resultTail_.load(std::memory_order_relaxed);
    // Once a word is queued, later ones must queue behind it even if readers have made room in the
    // ring; otherwise they would overtake it.
    if (results_.empty() && tail - resultHead_.load(std::memory_order_acquire) < kResultRing) {
        resultRing_[tail % kResultRing].store(word, std::memory_order_relaxed);
        // The slot is written before the release store of the tail, so a reader that sees the new
        // tail also sees the word.
        resultTail_.store(tail + 1, std::memory_order_release);
    } else {
        results_.push_back(word);
        resultsQueued_.store(true, std::memory_order_release);
    }
}

void SensorDevice::refillResults()
{
    uint64_t tail = resultTail_.load(std::memory_order_relaxed);
    const uint64_t head = resultHead_.load(std::memory_order_acquire);
    // The head is loaded once. Readers can only advance it meanwhile, so an old value makes the
    // room look smaller than it is and no unread slot is overwritten.
    while (!results_.empty() && tail - head < kResultRing) {
        resultRing_[tail % kResultRing].store(results_.front(), std::memory_order_relaxed);
        results_.pop_front();
        ++tail;
    }
    // One store publishes the whole batch after its slots are filled.
    resultTail_.store(tail, std::memory_order_release);
    resultsQueued_.store(!results_.empty(), std::memory_order_release);
}

void SensorDevice::dropResults()
{
    results_.clear();
    resultsQueued_.store(false, std::memory_order_release);
    // Moving the head up to the tail empties the ring without touching its slots. A takeResult()
    // that loaded the old head then fails its exchange and starts again.
    resultHead_.store(resultTail_.load(std::memory_order_relaxed), std::memory_order_release);
}

uint32_t SensorDevice::takeResult()
{
    for (;;) {
        uint64_t head = resultHead_.load(std::memory_order_acquire);
        // An empty ring does not prove that no output is left: words beyond its 1024 slots wait in
        // results_, which needs the lock.
        if (head == resultTail_.load(std::memory_order_acquire)) {
            Hold lock(*this);
            refillResults();
            if (resultHead_.load() == resultTail_.load()) {
                return 0;
            }
            // Start over instead of taking a word here, because another reader may claim the
            // refilled words without the lock.
            continue;
        }
        // Read before the claim: the slot is refilled only after the head passed it.
        const uint32_t word = resultRing_[head % kResultRing].load(std::memory_order_relaxed);
        // The exchange succeeds for one reader per head value, so no word is delivered twice. It
        // can also fail without a rival, which the loop covers by loading the head again.
        if (resultHead_.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            return word;
        }
    }
}

uint32_t SensorDevice::readRegister(uint32_t address)
{
    if (!inRegisterWindow(address)) {
        return 0;
    }
    const uint32_t offset = address - kFpgaRegisterBase;
    switch (offset) {
    case fpga::kStatus1:
        // The output bit follows the ring, which readers empty without the lock.
        return (status_.load(std::memory_order_acquire) & ~kOutputReady) | (outputWaiting() ? kOutputReady : 0);
    case fpga::kStatus2:
        return ntscAutoloadInhibited_.load(std::memory_order_acquire) ? kNtscAutoloadInhibited : 0;
    case fpga::kImageProcessingResult:
        // Each read takes the next output word; none left reads 0.
        return takeResult();
    case fpga::kInterruptStatus:
        return interruptStatus();
    case fpga::kI2cData:
    case fpga::kDiscreteIoInputs:
        break;
    default:
        return cell(offset);
    }
    // The remaining two registers are computed from i2c_ and io_, which are guarded by the lock.
    Hold lock(*this);
    switch (offset) {
    case fpga::kI2cData:
        return i2c_.data();
    default:
        return io_.inputs().value;
    }
}

uint32_t SensorDevice::interruptStatus()
{
    uint32_t pending = 0;
    bool capturing = false;
    {
        // The block ends this hold before the pause below. Sleeping with the lock would keep the
        // event thread from completing the capture that the caller is polling for.
        Hold lock(*this);
        pending = interrupts_.pending();
        capturing = captureBusy_;
    }
    // The firmware polls this register in a loop while a capture runs, as on
    // the board, where the FPGA works beside the processor. Here the capture
    // runs on an ordinary thread, which a real-time task spinning on the
    // register starves on a loaded machine: a read during a capture gives the
    // processor up for a moment.
    if (capturing) {
        std::this_thread::sleep_for(kBusyReadPause);
    }
    // This is the value from before the pause; a source latched during it shows on the next read.
    return pending;
}

namespace {

// Writes that act beyond their register's cell.
bool writeActs(uint32_t offset, uint32_t value)
{
    // writeRegister() takes the lock just for what is listed here. A register given a side effect
    // needs an entry here as well as a case there, or its write merely stores the cell.
    switch (offset) {
    case fpga::kControl1:
    case fpga::kInterruptMask:
    case fpga::kInterruptClear:
    case fpga::kI2cControl:
    case fpga::kDiscreteIoControl:
    case fpga::kImageProcessingInFifo:
        return true;
    case fpga::kImageProcessingControl:
        return value != 0;  // 0 ends a pulse and starts nothing
    default:
        return false;
    }
}

}  // namespace

void SensorDevice::writeRegister(uint32_t address, uint32_t value)
{
    if (!inRegisterWindow(address)) {
        return;
    }
    const uint32_t offset = address - kFpgaRegisterBase;
    if (!writeActs(offset, value)) {
        atomicCell(offset).store(value, std::memory_order_relaxed);
        return;
    }
    Hold lock(*this);
    // control_1 stores its own cell, because writeControl1() must first read the previous value to
    // find which bits changed.
    if (offset == fpga::kControl1) {
        writeControl1(value);
        return;
    }
    atomicCell(offset).store(value, std::memory_order_relaxed);
    switch (offset) {
    case fpga::kInterruptMask:
        interrupts_.writeMask(value);
        break;
    case fpga::kInterruptClear:
        interrupts_.writeClear(value);
        break;
    case fpga::kI2cControl:
        // The old done flag is cleared before the command runs. In the other order, a write that
        // acknowledges and starts a step at once would wipe out the new step's completion.
        if (value & kI2cAcknowledge) {
            interrupts_.acknowledge(kI2cDoneSource);
        }
        // command() stands first so that it runs even when the master is set unresponsive; only
        // the completion interrupt is withheld.
        if (i2c_.command(value) && i2cResponsive_) {
            interrupts_.raise(kI2cDoneSource);
        }
        break;
    case fpga::kDiscreteIoControl:
        io_.writeControl(value, timeBase());
        break;
    case fpga::kImageProcessingInFifo:
        // A running operation takes the word directly. Otherwise it waits in the FIFO, and a word
        // written to a full FIFO is dropped without a sign to the writer.
        if (engineOperation_ != 0) {
            engineFifoWord(value);
        } else if (fifoSize() < kFifoCapacity) {
            fifo_.push_back(value);
        }
        break;
    case fpga::kImageProcessingControl:
        // Reset wins over restore: 0x30 empties the FIFO and restores nothing. A value with
        // neither bit is passed whole to the engine as its operation.
        if (value & kFifoReset) {
            clearFifo();
        } else if (value & kFifoRestore) {
            // Restoring twice brings the words back once.
            replayRestored_ = !fifoReplay_.empty();
        } else if (value != 0) {
            startEngine(value);
        }
        break;
    default:
        break;
    }
}

void SensorDevice::writeControl1(uint32_t value)
{
    const uint32_t previous = cell(fpga::kControl1);
    atomicCell(fpga::kControl1).store(value, std::memory_order_relaxed);
    // The observer is told before the write acts, so it sees the lines of a reset or capture
    // command ahead of its effects.
    if (headLines_) {
        headLines_(value, gpio_.read(kGpio0Or));
    }
    // Only the rising bit resets, so writes that leave it set do not reset again. The return means
    // that a capture code in the same write starts nothing.
    if ((value & kFpgaReset) && !(previous & kFpgaReset)) {
        resetFpgaLocked();
        return;
    }
    // The capture code is pulsed: it acts on the write that sets it.
    const uint32_t code = value & kCaptureCodeMask;
    // A change from 0 to 5 starts a capture, while 5 to 5 or 5 to 3 does not: the code must go
    // back to 0 in between. Writing 0x25 after 0 starts a capture with decimation.
    if ((previous & kCaptureCodeMask) == 0 && (code == kCaptureCode || code == kFakeCaptureCode)) {
        startCapture(code, (value & kCaptureDecimate) != 0);
    }
}

void SensorDevice::startCapture(uint32_t code, bool decimate)
{
    // A command during a capture is ignored, not queued.
    if (captureBusy_) {
        return;
    }
    captureBusy_ = true;
    // The request, handler and time scale are copied now, under the lock. The event runs later
    // without it, and changes to the registers or settings after the command do not affect this
    // capture.
    const CaptureRequest request{code, decimate, cell(fpga::kFpgaImagePointer), cell(fpga::kImagerExposure)};
    const CaptureHandler handler = captureHandler_;
    const uint64_t generation = generation_;
    const double scale = timeScale_;
    events_.post(0, [this, request, handler, generation, scale] {
        std::optional<uint32_t> duration = kDefaultCaptureMicroseconds;
        if (handler) {
            duration = handler(request);
        }
        if (!duration) {
            // Nothing more is posted, so captureBusy_ stays set and further capture commands are
            // ignored until a reset.
            return;
        }
        // A duration of 1000 at scale 0.25 gives 250 microseconds.
        const auto scaled = static_cast<uint32_t>(std::llround(static_cast<double>(*duration) * scale));
        events_.post(scaled, [this, generation, code = request.code] {
            Hold lock(*this);
            // A reset since the command has already cleared the busy flag, and perhaps a newer
            // capture has set it again; this old completion must not touch either.
            if (generation != generation_) {
                return;
            }
            captures_ += code == kCaptureCode ? 1 : 0;
            captureBusy_ = false;
            // Both sources latch in the hold that clears the busy flag, so a reader under the lock
            // cannot see one change without the other.
            interrupts_.raise(kCapturedSource);
            interrupts_.raise(kImagerIdleSource);
        });
    });
}

void SensorDevice::resetFpgaLocked()
{
    // Posted events compare their generation with this one and drop out. They then skip their
    // decrement of pendingReleases_, which is why the counter is zeroed together with the bump.
    ++generation_;
    pendingReleases_ = 0;
    interrupts_.reset();
    i2c_.resetMaster();
    clearFifo();
    engineOperation_ = 0;
    pendingWord_.reset();
    gpio_.setEngineRunning(false);
    dropResults();
    pointList_.clear();
    captureBusy_ = false;
    // These cells must agree with the objects just reset. control_1 keeps the written value, so
    // that the next write can tell a held reset bit from a new one.
    for (uint32_t offset : {fpga::kInterruptMask, fpga::kInterruptClear, fpga::kDiscreteIoControl}) {
        atomicCell(offset).store(0, std::memory_order_relaxed);
    }
    io_.writeControl(0, timeBase());
}

void SensorDevice::copyMemory(void* to, const void* from, size_t bytes)
{
    if (bytes == 0) {
        return;  // an empty image may have no buffer
    }
    Hold lock(*this);
    std::memcpy(to, from, bytes);
}

bool SensorDevice::copyToAddressIn(uint32_t registerOffset, const void* from, size_t bytes)
{
    if (!inRegisterWindow(kFpgaRegisterBase + registerOffset)) {
        return false;
    }
    Hold lock(*this);
    // Read under the same hold as the copy, so that an engine start or a locked register write
    // cannot come between them.
    const uint32_t address = cell(registerOffset);
    // A register holding 0 counts as not set, so address 0 is not looked up in the memories.
    uint8_t* to = address != 0 ? memory_.host(address, bytes) : nullptr;
    if (to == nullptr || bytes == 0) {
        return false;
    }
    if (copyObserver_) {
        copyObserver_();
    }
    std::memcpy(to, from, bytes);
    return true;
}

void SensorDevice::setCopyObserver(CopyObserver observer)
{
    Hold lock(*this);
    copyObserver_ = std::move(observer);
}

bool SensorDevice::tryWithLock(const std::function<void()>& action)
{
    if (!mutex_.try_lock()) {
        return false;
    }
    // The Hold locks a second time, which cannot block because this thread already owns the
    // recursive mutex. It is needed so that its end refills the ring and publishes status_1 after
    // the action.
    Hold lock(*this);
    mutex_.unlock();  // the hold keeps it
    action();
    return true;
}

uint32_t SensorDevice::readOnChip(uint32_t address)
{
    Hold lock(*this);
    return BoardGpio::owns(address) ? gpio_.read(address) : 0;
}

void SensorDevice::writeOnChip(uint32_t address, uint32_t value)
{
    Hold lock(*this);
    // io_ hears of the strobe only when write() returns true; the observer below is called on any
    // write to the output register, changed or not.
    if (BoardGpio::owns(address) && gpio_.write(address, value)) {
        io_.strobeChanged(gpio_.strobe(), timeBase());
    }
    if (address == kGpio0Or && headLines_) {
        headLines_(cell(fpga::kControl1), gpio_.read(kGpio0Or));
    }
}

void SensorDevice::setHeadLineObserver(HeadLineObserver observer)
{
    // Observers are called under this lock, so another thread cannot replace one in the middle of
    // its call.
    Hold lock(*this);
    headLines_ = std::move(observer);
}

void SensorDevice::setLvdsLocked(bool locked)
{
    Hold lock(*this);
    // Lock-free readers see the new bit when the Hold ends and status1() is computed again; the
    // other setters behind status_1 work the same way.
    lvdsLocked_ = locked;
}

uint32_t SensorDevice::readDcr(uint32_t dcr)
{
    Hold lock(*this);
    // The DMA controller's numbers are taken out first, so their values live in dma_ and not in
    // dcrs_. Of the rest, numbers from 1024 up read 0 and their writes are dropped.
    if (DmaController::owns(dcr)) {
        return dma_.read(dcr);
    }
    return dcr < kDcrCount ? dcrs_[dcr] : 0;
}

void SensorDevice::writeDcr(uint32_t dcr, uint32_t value)
{
    Hold lock(*this);
    if (DmaController::owns(dcr)) {
        dma_.write(dcr, value);
    } else if (dcr < kDcrCount) {
        dcrs_[dcr] = value;
    }
}

uint32_t SensorDevice::dcrValue(uint32_t dcr) { return readDcr(dcr); }

uint8_t* SensorDevice::host(uint32_t address, size_t bytes) { return memory_.host(address, bytes); }

// Going through writeRegister() gives a word sent over the DMA bus interface the side effects of a
// processor write. The recursive mutex lets this happen inside writeDcr().
void SensorDevice::writeWord(uint32_t address, uint32_t value) { writeRegister(address, value); }

bool SensorDevice::pulseInput(uint32_t bit, int source, int releaseSource, uint32_t widthMicroseconds)
{
    uint64_t generation = 0;
    {
        Hold lock(*this);
        // Checked before anything changes, so a refused pulse leaves the input, its interrupt and
        // the counter alone.
        if (pendingReleases_ >= kMaxPendingReleases) {
            return false;
        }
        ++pendingReleases_;
        io_.setInputs(bit, true, timeBase());
        interrupts_.raise(source);
        generation = generation_;
    }
    events_.post(widthMicroseconds, [this, bit, releaseSource, generation] {
        Hold lock(*this);
        // After a reset the counter is already 0 and the input is back at its reset state; an old
        // release would wrap the unsigned counter and could lower a newer pulse's input.
        if (generation == generation_) {
            --pendingReleases_;
            io_.setInputs(bit, false, timeBase());
            if (releaseSource != kNoSource) {
                interrupts_.raise(releaseSource);
            }
        }
    });
    return true;
}

bool SensorDevice::triggerEdge(uint32_t widthMicroseconds)
{
    return pulseInput(DiscreteIo::kTrigger, kTriggerActiveSource, kTriggerReleaseSource, widthMicroseconds);
}

bool SensorDevice::productSelect(uint32_t lines)
{
    // One lock over both, so that a refused strobe leaves the lines as they were.
    Hold lock(*this);
    if (pendingReleases_ >= kMaxPendingReleases) {
        return false;
    }
    // The lines are set before the strobe's interrupt is raised, so that a handler reading the
    // inputs finds the new selection. pulseInput() cannot refuse here, because the lock has been
    // held since the check above.
    io_.setSelectLines(lines, timeBase());
    return pulseInput(DiscreteIo::kProductSelect, kProductSelectSource, kNoSource, kInputPulseMicroseconds);
}

bool SensorDevice::remoteTeach(uint32_t widthMicroseconds)
{
    return pulseInput(DiscreteIo::kRemoteTeach, kRemoteTeachSource, kNoSource, widthMicroseconds);
}

void SensorDevice::shortCircuit(bool on)
{
    Hold lock(*this);
    // Read before the input is set: only the change from off to on raises the source, so repeating
    // on or switching off raises nothing.
    const bool was = (io_.inputs().value & DiscreteIo::kShortCircuit) != 0;
    io_.setInputs(DiscreteIo::kShortCircuit, on, timeBase());
    if (on && !was) {
        interrupts_.raise(kShortCircuitSource);
    }
}

void SensorDevice::setPinInput(int pin, bool high)
{
    if (pin < 0 || pin >= DiscreteIo::kPins) {
        return;
    }
    Hold lock(*this);
    // Pin 0 is bit kFirstPinInput and the others follow it. The range check keeps a wrong pin
    // number from changing another input's bit. No interrupt is raised for pins.
    io_.setInputs(1u << (DiscreteIo::kFirstPinInput + pin), high, timeBase());
}

void SensorDevice::setSpareInput(bool high)
{
    Hold lock(*this);
    io_.setInputs(DiscreteIo::kSpare, high, timeBase());
}

ObservedState SensorDevice::inputs()
{
    Hold lock(*this);
    // Returned by value under the lock, so the state and the time of its last change belong
    // together.
    return io_.inputs();
}

ObservedState SensorDevice::outputs()
{
    Hold lock(*this);
    return io_.outputs();
}

ObservedState SensorDevice::leds()
{
    Hold lock(*this);
    return io_.leds();
}

ObservedState SensorDevice::strobe()
{
    Hold lock(*this);
    return io_.strobe();
}

uint64_t SensorDevice::captures()
{
    Hold lock(*this);
    return captures_;
}

void SensorDevice::raiseInterrupt(int source)
{
    Hold lock(*this);
    // Goes through the same latch as the device's own events: a source outside 0 to 31, or one
    // whose clear bit is held, is ignored.
    interrupts_.raise(source);
}

uint32_t SensorDevice::interruptPending()
{
    Hold lock(*this);
    // Unlike a register read of the interrupt status, this does not pause during a capture.
    return interrupts_.pending();
}

uint32_t SensorDevice::interruptMask()
{
    Hold lock(*this);
    return interrupts_.mask();
}

void SensorDevice::setCaptureHandler(CaptureHandler handler)
{
    Hold lock(*this);
    // A capture already started keeps the handler it copied.
    captureHandler_ = std::move(handler);
}

void SensorDevice::setImagerId(uint32_t id)
{
    Hold lock(*this);
    imagerId_ = id;
}

void SensorDevice::setLedLayout(DiscreteIo::LedLayout layout)
{
    Hold lock(*this);
    io_.setLedLayout(layout, timeBase());
}

void SensorDevice::setImagerSerialBusy(bool busy)
{
    Hold lock(*this);
    imagerSerialBusy_ = busy;
}

void SensorDevice::setNtscAutoloadInhibited(bool inhibited)
{
    // No Hold is needed: the flag is its own atomic, and readRegister() loads it directly for
    // status_2.
    ntscAutoloadInhibited_.store(inhibited, std::memory_order_release);
}

void SensorDevice::setI2cResponsive(bool responsive)
{
    Hold lock(*this);
    i2cResponsive_ = responsive;
}

void SensorDevice::addI2cDevice(uint8_t address, bool wideRegisters)
{
    Hold lock(*this);
    i2c_.addDevice(address, wideRegisters);
}

std::optional<uint16_t> SensorDevice::i2cPeek(uint8_t address, uint8_t reg)
{
    Hold lock(*this);
    return i2c_.peek(address, reg);
}

bool SensorDevice::i2cPoke(uint8_t address, uint8_t reg, uint16_t value)
{
    Hold lock(*this);
    return i2c_.poke(address, reg, value);
}

void SensorDevice::setDmaStalled(bool stalled)
{
    Hold lock(*this);
    dma_.setStalled(stalled);
}

std::vector<DmaController::Transfer> SensorDevice::dmaTransfers()
{
    Hold lock(*this);
    return dma_.transfers();
}

void SensorDevice::setFpgaConfigurationRejected(bool rejected)
{
    Hold lock(*this);
    gpio_.setConfigurationRejected(rejected);
}

void SensorDevice::setUartStuck(bool stuck)
{
    Hold lock(*this);
    gpio_.setUartStuck(stuck);
}

bool SensorDevice::fpgaConfigured()
{
    Hold lock(*this);
    return gpio_.configured();
}

std::vector<uint8_t> SensorDevice::fpgaConfigurationBytes()
{
    Hold lock(*this);
    return gpio_.configurationBytes();
}

std::vector<uint32_t> SensorDevice::fifoWords()
{
    Hold lock(*this);
    std::vector<uint32_t> words;
    // Restored words come first, in the order the engine would read them: a replay of 1, 2 and a
    // FIFO of 3 give 1, 2, 3.
    if (replayRestored_) {
        words = fifoReplay_;
    }
    words.insert(words.end(), fifo_.begin(), fifo_.end());
    return words;
}

void SensorDevice::setHardwareAssists(bool present)
{
    Hold lock(*this);
    hardwareAssists_ = present;
}

void SensorDevice::setEngineStalled(bool stalled)
{
    Hold lock(*this);
    engineStalled_ = stalled;
}

// Negative values, zero and NaN all fail the comparison and become 0, so a capture completes
// without delay; 2.5 becomes 1.0, so the scale can shorten a capture but not lengthen it.
void SensorDevice::setTimeScale(double scale)
{
    Hold lock(*this);
    // Bounded so that the scaled time still fits the event queue's delay.
    timeScale_ = scale > 0.0 ? std::min(scale, 1.0) : 0.0;
}

void SensorDevice::reset()
{
    // Called without the lock because event actions take it themselves: waiting for a running
    // action while holding it would deadlock.
    events_.cancelAll();
    Hold lock(*this);
    // Still needed after cancelAll(): an event posted before the lock was taken belongs to the old
    // state and is dropped by its generation.
    ++generation_;
    pendingReleases_ = 0;
    interrupts_.reset();
    // A fresh bus object also forgets devices added with addI2cDevice(), so they must be added
    // again.
    i2c_ = I2cBus();
    dma_.reset();
    gpio_.reset();
    io_.reset();
    clearFifo();
    engineOperation_ = 0;
    pendingWord_.reset();
    dropResults();
    pointList_.clear();
    hardwareAssists_ = false;
    engineStalled_ = false;
    std::fill(dcrs_.begin(), dcrs_.end(), 0);
    memory_.clearFpgaMemories();
    // The handler and, below, both observers are removed too; a caller that needs them after a
    // reset must install them again.
    captureHandler_ = nullptr;
    captureBusy_ = false;
    captures_ = 0;
    timeScale_ = 1.0;
    imagerId_ = 0;
    imagerSerialBusy_ = false;
    ntscAutoloadInhibited_.store(false, std::memory_order_release);
    i2cResponsive_ = true;
    headLines_ = nullptr;
    copyObserver_ = nullptr;
    lvdsLocked_ = true;
}

}  // namespace sensorhw
