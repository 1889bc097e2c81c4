// The FPGA controller driver: interrupt registers and the image-processing
// engine's loaders.
#include <cmath>

#include "hal/CpApex.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/intLib.h"

namespace lmsx {

namespace {

// status_1
constexpr uint32_t kEngineBusy = 0x8000007F;
constexpr uint32_t kCaptureBusy = 1u << 0;
constexpr uint32_t kFifoHalfFull = 1u << 10;
constexpr uint32_t kFilterAssist = 1u << 11;
constexpr uint32_t kDecimationAssist = 1u << 12;
constexpr uint32_t kChamferAssist = 1u << 13;
constexpr uint32_t kFifoNotEmpty = 1u << 15;
// Lies outside kEngineBusy, which covers bits 0 to 6 and 31, so the idle queries and
// prepareForToolExecution test different bits.
constexpr uint32_t kProcessingBusy = 1u << 20;

// interrupt_clear: sources 2-15 and 21-26, the inputs'.
constexpr uint32_t kIoSources = 0x07E0FFFC;
constexpr unsigned int kInterruptI2cAcknowledge = 0x01;

// image_processing_control
constexpr uint32_t kControlFirst = 0x40;
// Inverted sense: the bit is set when the caller's second flag is false.
constexpr uint32_t kControlNotSecond = 0x80;
constexpr uint32_t kControlThird = 0x100;
constexpr uint32_t kFifoRestore = 0x10;
constexpr uint32_t kFifoReset = 0x20;

// image_processing_thresholds
constexpr uint32_t kStreakEnable = 0x10000;

// The pointer masks limit the address range and drop the low bits: CPU pointers are cut to a
// multiple of 4, SRAM and image pointers to a multiple of 2.
constexpr uint32_t kCpuPointerMask = 0x03FFFFFC;
constexpr uint32_t kSramPointerMask = 0x0007FFFE;
constexpr uint32_t kFpgaImagePointerMask = 0x01FFFFFE;

// Bit 31 is free in the first word of a segment pair, where the length part ends at bit 30.
constexpr uint32_t kFifoEndMarker = 0x80000000;
constexpr int32_t kCodeParamsStats = 6;
constexpr int32_t kCodeParamsRegion = 9;
constexpr int32_t kCodeParamsCorrelation = 10;

constexpr int kSystemErrorInvalidInput = 246;
constexpr int kSystemErrorEngineBusy = 286;

// Holds interrupts locked for one scope.
class InterruptsLocked {
public:
    // The key holds the previous lock state and the destructor restores exactly that. Scopes can
    // therefore nest: when clearDigInStat calls clearInterrupt, the inner scope's end does not
    // unlock interrupts early.
    InterruptsLocked() : key_(intLock()) {}
    ~InterruptsLocked() { intUnlock(key_); }
    InterruptsLocked(const InterruptsLocked&) = delete;
    InterruptsLocked& operator=(const InterruptsLocked&) = delete;

private:
    int key_;
};

// The mask keeps the shift below 32, but it also makes source 33 look like source 1, so callers
// that must ignore such values test the range first.
uint32_t bit(CpApex::intSourceId source) { return 1u << (static_cast<uint32_t>(source) & 31); }

// A coordinate in unsigned fixed point with 14 fraction bits, low `bits` bits.
// Negative values wrap as two's complement, as the engine takes them.
uint32_t fixedPoint(float v, int bits)
{
    // 16384 is 2 to the 14th. 1.5 becomes 0x6000, and -1.0 cut to 25 bits becomes 0x1FFC000.
    const float scaled = v * 16384.0f;
    // Converting a NaN or a value outside the int32_t range would be undefined, so these give 0.
    // Coordinates must stay below 131072 in magnitude.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0f) {
        return 0;
    }
    // The conversion truncates toward zero. The bit count must be under 32 for the mask's shift to
    // be defined; the callers here use 25 and 24.
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & ((1u << bits) - 1);
}

}  // namespace

void CpApex::setInterruptMask(unsigned int mask)
{
    InterruptsLocked locked;
    interrupt_mask.Write(mask);
    // The value is discarded. The read follows the write while interrupts are still locked, so
    // both finish before a handler can run on this CPU.
    status_1.Read();
}

void CpApex::getInterruptMask(unsigned int& mask)
{
    InterruptsLocked locked;
    mask = interrupt_mask.Read();
}

// The mask is read, changed and written back, so the lock must span all three steps; a handler
// altering the mask in between would have its change lost.
void CpApex::setInterrupt(intSourceId source, bool enable)
{
    InterruptsLocked locked;
    if (enable) {
        if (source >= 0 && source < 32) {
            interrupt_mask.Write(interrupt_mask.Read() | bit(source));
        }
    } else {
        interrupt_mask.Write(interrupt_mask.Read() & ~bit(source));
    }
    status_1.Read();
}

// True only when the source is both unmasked and pending. getInterruptReg below reports a pending
// source whether or not it is masked.
bool CpApex::getInterruptStatus(intSourceId source)
{
    InterruptsLocked locked;
    if (source < 0 || source >= 32 || (interrupt_mask.Read() & bit(source)) == 0) {
        return false;
    }
    return (interrupt_status.Read() & bit(source)) != 0;
}

bool CpApex::getInterruptReg(intSourceId source)
{
    InterruptsLocked locked;
    return source >= 0 && source < 32 && (interrupt_status.Read() & bit(source)) != 0;
}

void CpApex::clearInterrupt(intSourceId source)
{
    if (source < 0 || source >= 32) {
        return;
    }
    InterruptsLocked locked;
    // Clearing is a pulse: the source's bit is raised, then lowered again, while the other bits of
    // the register are written back as read.
    interrupt_clear.Write(interrupt_clear.Read() | bit(source));
    interrupt_clear.Write(interrupt_clear.Read() & ~bit(source));
    status_1.Read();
}

void CpApex::clearAllInterrupt()
{
    InterruptsLocked locked;
    // Unlike clearInterrupt, this writes the whole register without reading it, so every bit ends
    // at 0. The I2C acknowledge sits in another register and needs its own pulse.
    interrupt_clear.Write(0xFFFFFFFF);
    interrupt_clear.Write(0);
    i2c_control.Write(kInterruptI2cAcknowledge);
    i2c_control.Write(0);
    status_1.Read();
}

void CpApex::clearIOInterrupt()
{
    InterruptsLocked locked;
    // One pulse covers the whole group of input sources; the remaining bits keep their values.
    interrupt_clear.Write(interrupt_clear.Read() | kIoSources);
    interrupt_clear.Write(interrupt_clear.Read() & ~kIoSources);
    status_1.Read();
}

void CpApex::clearDigInStat(digInputId input)
{
    InterruptsLocked locked;
    MutexHold hold(m_sync_cpapex);
    switch (input) {
    case DIG_IN_TRIGGER:
        clearInterrupt(INT_TRIGGER);
        break;
    case DIG_IN_PRODUCT_SELECT:
        clearInterrupt(INT_PRODUCT_SELECT);
        break;
    case DIG_IN_TRIGGER_RELEASE:
        clearInterrupt(INT_TRIGGER_RELEASE);
        break;
    case DIG_IN_SHORT_CIRCUIT:
        clearInterrupt(INT_SHORT_CIRCUIT);
        break;
    default:
        // An input without a case clears no source and is only reported, as error 246.
        m_systemError->set_system_error(kSystemErrorInvalidInput);
        break;
    }
}

bool CpApex::isImageProcessingIdle()
{
    MutexHold hold(m_sync_cpapex);
    return (status_1.Read() & kProcessingBusy) == 0;
}

bool CpApex::CheckFpgaIsIdle()
{
    MutexHold hold(m_sync_cpapex);
    // Stricter than isImageProcessingIdle: the capture bit must be clear as well.
    return (status_1.Read() & (kCaptureBusy | kProcessingBusy)) == 0;
}

bool CpApex::isInFifoHalfFull()
{
    MutexHold hold(m_sync_cpapex);
    return (status_1.Read() & kFifoHalfFull) != 0;
}

bool CpApex::isInFifoEmpty()
{
    MutexHold hold(m_sync_cpapex);
    // The hardware bit means not empty, hence the comparison with zero.
    return (status_1.Read() & kFifoNotEmpty) == 0;
}

void CpApex::getHwAssistStatus(bool& chamfer, bool& decimation, bool& filter)
{
    MutexHold hold(m_sync_cpapex);
    // A single read supplies the three flags, so they describe the same moment.
    const uint32_t status = status_1.Read();
    chamfer = (status & kChamferAssist) != 0;
    decimation = (status & kDecimationAssist) != 0;
    filter = (status & kFilterAssist) != 0;
}

// Gives a busy engine one second chance: it records error 286, clears INT_ERROR_18 and reads the
// status again. If that freed the engine the result is true, although the error has already been
// recorded. If not, the error is set again and the result is false.
bool CpApex::prepareForToolExecution(const char*)
{
    if ((getFpgaStatus() & kEngineBusy) == 0) {
        return true;
    }
    m_systemError->set_system_error(kSystemErrorEngineBusy);
    clearInterrupt(INT_ERROR_18);
    if ((getFpgaStatus() & kEngineBusy) != 0) {
        m_systemError->set_system_error(kSystemErrorEngineBusy);
        return false;
    }
    return true;
}

// Zeroes the operands of both sources and the rotation. Scaling, thresholds, pointers and the
// control word keep their values.
void CpApex::resetImageProcessing()
{
    image_processing_source_A.Write(0);
    image_processing_length_A.Write(0);
    image_processing_source_B.Write(0);
    image_processing_length_B.Write(0);
    image_processing_rotation_dx.Write(0);
    image_processing_rotation_dy.Write(0);
}

void CpApex::ldImageProcessingSourceA(uint32_t value) { load(image_processing_source_A, value); }
void CpApex::ldImageProcessingLengthA(uint32_t value) { load(image_processing_length_A, value); }
void CpApex::ldImageProcessingSourceB(uint32_t value) { load(image_processing_source_B, value); }
void CpApex::ldImageProcessingLengthB(uint32_t value) { load(image_processing_length_B, value); }
void CpApex::ldImageProcessingRotationDx(uint32_t value) { load(image_processing_rotation_dx, value); }
void CpApex::ldImageProcessingRotationDy(uint32_t value) { load(image_processing_rotation_dy, value); }
void CpApex::ldImageProcessingScaling(uint32_t value) { load(image_processing_scaling, value); }
void CpApex::ldImageProcessingControl(TY_IMAGE_PROCESSING operation, bool first, bool second, bool third)
{
    MutexHold hold(m_sync_cpapex);
    // The word is built completely and written once. Operation 6 with first set and the other two
    // flags false gives 0xC6.
    uint32_t word = operation;
    word |= first ? kControlFirst : 0;
    word |= second ? 0 : kControlNotSecond;
    word |= third ? kControlThird : 0;
    image_processing_control.Write(word);
}

// The operation code decides which registers are loaded. Code 6 fills in operands and thresholds
// but leaves the control register alone, while 9 and 10 end by writing it. Any other code writes
// nothing.
void CpApex::ldImageProcessingParams(ImageProcessingParams& params)
{
    MutexHold hold(m_sync_cpapex);
    const auto code = static_cast<int32_t>(params.operation);
    if (code == kCodeParamsStats || code == kCodeParamsRegion) {
        image_processing_source_B.Write(params.sourceB);
        image_processing_length_B.Write(params.lengthB);
        image_processing_rotation_dx.Write(params.rotationDx);
        image_processing_rotation_dy.Write(params.rotationDy);
        // High 0x80 and low 0x20 give 0x8020. Both values must fit a byte, since a larger high
        // value would run into the streak enable bit at bit 16.
        uint32_t thresholds = params.thresholdHigh << 8 | params.thresholdLow;
        if (code == kCodeParamsStats) {
            thresholds |= params.thresholdEnable != 0 ? kStreakEnable : 0;
            image_processing_thresholds.Write(thresholds);
            return;
        }
        image_processing_thresholds.Write(thresholds);
        // The control word goes last, once the operands and thresholds are in place.
        image_processing_control.Write(kCodeParamsRegion | kControlFirst);
    } else if (code == kCodeParamsCorrelation) {
        image_processing_source_A.Write(params.sourceA);
        image_processing_source_B.Write(params.sourceB);
        image_processing_length_B.Write(params.lengthB);
        image_processing_control.Write(kCodeParamsCorrelation | kControlFirst);
    }
}

// Takes the next count segments from the region and writes each as two words. The segment pointer
// is used unchecked, so the region must be able to supply that many. Since it draws on
// GetNextSegment, the starting point is whatever the region is at.
void CpApex::ldImageProcessingInFifo(ROIData* region, int count, bool markLast)
{
    MutexHold hold(m_sync_cpapex);
    for (int i = 0; i < count; ++i) {
        const ROIData::SEGMENT_INFO* segment = region->GetNextSegment();
        const auto length = static_cast<uint32_t>(segment->length);
        // The 13-bit length is split: its upper six bits go to bits 25 to 30 of the first word,
        // its lower seven to bits 25 to 31 of the second. A length of 300 is 2 * 128 + 44, so the
        // words carry 2 and 44. Lengths above 8191 lose their top bits.
        uint32_t first = ((length >> 7) & 0x3F) << 25 | fixedPoint(segment->x, 25);
        const uint32_t second = (length & 0x7F) << 25 | fixedPoint(segment->y, 24);
        // The end can come from the segment itself or from the caller, who passes markLast false
        // when more segments follow in another call.
        if (segment->last != 0 || (markLast && i == count - 1)) {
            first |= kFifoEndMarker;
        }
        // The words must go in this order, and the end marker travels in the first word of the
        // last pair, not in the second.
        image_processing_in_fifo.Write(first);
        image_processing_in_fifo.Write(second);
    }
}

void CpApex::ldImageProcessingInFifo(const unsigned int* words, int count)
{
    MutexHold hold(m_sync_cpapex);
    // Stops one short so that the final word can be written with the end marker. Three words go
    // out as two plain and one marked; a count of zero or less writes nothing.
    for (int i = 0; i + 1 < count; ++i) {
        image_processing_in_fifo.Write(words[i]);
    }
    if (count >= 1) {
        image_processing_in_fifo.Write(words[count - 1] | kFifoEndMarker);
    }
}

void CpApex::resetInputFifo()
{
    // A reset pulse that replaces the whole control word. An operation loaded earlier is lost, so
    // the control word has to be loaded after this, as after restoreInputFifo.
    image_processing_control.Write(kFifoReset);
    image_processing_control.Write(0);
}

void CpApex::restoreInputFifo()
{
    image_processing_control.Write(kFifoRestore);
    image_processing_control.Write(0);
}

// Source B and its length are not written here, so they must already hold the right values from an
// earlier load.
void CpApex::startCorrelationRuns(uint32_t sourceA, uint32_t pairs, uint32_t step, uint32_t rows, uint32_t pitch,
                                  uint32_t output)
{
    image_processing_source_A.Write(sourceA);
    cpu_pointer.Write(output & kCpuPointerMask);
    // Two fields share the word: 100 pairs with step 4 give 0x00040064. Pairs are cut to 16 bits
    // and the step to 8.
    sysFpgaRegWrite(base + sensorhw::fpga::kCorrelationRuns, (pairs & 0xFFFF) | (step & 0xFF) << 16);
    sysFpgaRegWrite(base + sensorhw::fpga::kCorrelationRows, (rows & 0xFFFF) | (pitch & 0xFFFF) << 16);
    // Written last, so that the engine's control word arrives after the addresses and the run
    // layout.
    image_processing_control.Write(kCodeParamsCorrelation | kControlFirst);
}

// Loads the operands, both output pointers and the scaling under one hold of the mutex, but leaves
// the control register alone; that has to be written separately afterwards.
void CpApex::prepareForComferrExecution(uint32_t points, uint32_t pointCount, uint32_t map, uint32_t mapSize,
                                        uint32_t output, uint32_t lastOutput, uint32_t scaling)
{
    MutexHold hold(m_sync_cpapex);
    image_processing_source_A.Write(points);
    image_processing_length_A.Write(pointCount);
    image_processing_source_B.Write(map);
    image_processing_length_B.Write(mapSize);
    cpu_pointer.Write(output & kCpuPointerMask);
    comferr_last_output_pointer.Write(lastOutput & kCpuPointerMask);
    image_processing_scaling.Write(scaling);
}

void CpApex::ldCpuPtr(uint32_t address) { load(cpu_pointer, address & kCpuPointerMask); }
void CpApex::ldSramPtr(uint32_t address) { load(sram_pointer, address & kSramPointerMask); }
void CpApex::ldFpgaImagePtr(uint32_t address) { load(fpga_image_pointer, address & kFpgaImagePointerMask); }
void CpApex::ldComferrLastOutputPtr(uint32_t address) { load(comferr_last_output_pointer, address & kCpuPointerMask); }

void CpApex::setStreakThreshold(unsigned int threshold, bool enable)
{
    MutexHold hold(m_sync_cpapex);
    // Replaces only bits 8 to 15, so the reject threshold in the low byte survives. From 0x12040,
    // threshold 0x55 with enable false gives 0x5540.
    uint32_t thresholds = (image_processing_thresholds.Read() & ~0xFF00u) | (threshold & 0xFF) << 8;
    thresholds = enable ? thresholds | kStreakEnable : thresholds & ~kStreakEnable;
    image_processing_thresholds.Write(thresholds);
}

void CpApex::setRejectThreshold(unsigned int threshold)
{
    MutexHold hold(m_sync_cpapex);
    // The counterpart for the low byte: the streak threshold and its enable bit are kept, and
    // values above 0xFF lose their upper bits.
    image_processing_thresholds.Write((image_processing_thresholds.Read() & ~0xFFu) | (threshold & 0xFF));
}

}  // namespace lmsx
