#pragma once
// CpApex: the driver of the FPGA controller. One method per hardware action:
// resets, the capture command, the imager's parallel and I2C registers, head
// and pixel-path switches, the NTSC output, busy-wait delays, status reads
// (CpApex.cpp); interrupt registers and the image-processing engine's
// loaders (CpApexInterrupts.cpp); discrete I/O, LEDs, product select and
// input sampling (CpApexDiscreteIo.cpp).
//
// Locking: operations take the driver mutex m_sync_cpapex (recursive) for
// their register sequences unless noted. The interrupt-register operations
// lock interrupts instead, so the interrupt handler may call them. The
// interrupt lock comes first: the driver never locks interrupts while it
// holds its mutex, so a task may call any operation with interrupts locked.
// Waits on the hardware are bounded and hold no mutex, so LEDs and outputs
// switch while another task waits. Results: 0 success, 2 failure, unless
// noted.
#include <atomic>
#include <cstdint>

#include "hal/CpApexTypes.h"
#include "hal/FPGARegs.h"
#include "hal/LMSXPlatformType.h"
#include "messaging/TagRect.h"
#include "storage/LMSXFileIOTypes.h"
#include "storage/LMSXImagerInfo.h"
#include "vxworks/semLib.h"

namespace lmsx {

class ROIData;
class SystemError;
class SystemUptime;

class CpApex : public FPGARegs {
public:
    // Interrupt sources: bit numbers of the interrupt registers.
    enum intSourceId : int32_t {
        INT_IMAGE_CAPTURED = 0,
        INT_SHORT_CIRCUIT = 1,
        INT_TRIGGER = 2,
        INT_TRIGGER_RELEASE = 3,
        INT_PRODUCT_SELECT = 4,
        INT_REMOTE_TEACH = 6,
        INT_I2C = 16,
        INT_ERROR_17 = 17,
        INT_ERROR_18 = 18,
        INT_IMAGE_PROCESSING_DONE = 19,
        INT_IMAGER_IDLE = 20,
        // The oldest platform's FPGA engines reporting idle.
        INT_RECT_GEN_IDLE = 21,
        INT_VDOQ_IDLE = 22,
        INT_VIDEO_IDLE = 23,
        INT_WRITEQ_IDLE = 24,
    };
    // Latched digital inputs acknowledged by clearDigInStat.
    enum digInputId : int32_t {
        DIG_IN_TRIGGER = 0,
        DIG_IN_PRODUCT_SELECT = 1,
        DIG_IN_TRIGGER_RELEASE = 2,
        DIG_IN_SHORT_CIRCUIT = 3,
    };
    enum ledId : int32_t {
        LED_PASS = 0,
        LED_FAIL = 1,
        LED_ERROR = 2,
        LED_TRIGGER = 3,
        LED_READY = 4,
    };

    // Bounds of the hardware waits, which the hardware itself leaves open.
    static constexpr uint32_t kCaptureFakeTimeoutMs = 1000;
    static constexpr uint32_t kImagerSerialTimeoutUs = 10000;
    static constexpr int kI2cPolls = 100000;
    // The settling time after a reset pulse (the sensor counts 10,000,000 loops).
    static constexpr uint32_t kResetDelayMs = 100;

    static CpApex* m_instance_ptr;
    static SEM_ID m_sync_cpapex_singleton;
    // The driver mutex: priority-queued, inversion safe, recursive.
    static SEM_ID m_sync_cpapex;

    // Creates the driver under m_sync_cpapex_singleton on first use. The
    // facade calls it only once the FPGA is configured.
    static CpApex* Instance();

    CpApex();
    ~CpApex() override;

    // Resets. Each pulses its control bit, then waits kResetDelayMs without
    // the mutex; resetFpga then writes the registers again (reInitFPGARegs).
    void resetFpga();
    void resetFpgaInterface();
    void resetFillFactorImager();
    // Masks interrupts, resets the FPGA, switches every output off and the
    // error LED off; no mutex (the way to a reboot).
    void prepareForReboot();

    // Pulses the capture code in control_1 (with bit 5 when decimate).
    void captureImage(bool decimate, TY_CAPTURE_IMAGE code);
    // One internal capture nobody receives: all interrupts masked meanwhile,
    // waits at most kCaptureFakeTimeoutMs for "image captured". 0 or 2.
    int captureFake();

    void setPlatformType(LMSX_PLATFORM_TYPE type);
    void setImagerType(LMSX_IMAGER_TYPE type);
    // Both give status_1 bits 16-18, the imager the FPGA reports.
    void getImagerType(LMSX_IMAGER_TYPE& type);
    void getImagerID(ImagerIDinFpga& id);

    // The parallel imager registers; each acts only for the imager types it serves.
    void setImagerFOV(tagRECT& fov);
    void setImagerOperation(unsigned int value);
    void setImagerControl(unsigned int value);
    void setImagerClamp(unsigned int value);
    void setImagerGain(unsigned int value);
    void setImagerExposure(unsigned int value);
    // FillFactory imagers (types 3, 7): writes (reg << 12) | value, then
    // waits at most kImagerSerialTimeoutUs for the write to end. 0, or 2 on
    // a time-out; 0 for other imager types, which it leaves alone.
    int setFillFactoryReg(unsigned int reg, unsigned int value);

    // The FPGA's I2C master. device is the 7-bit address; twoByte selects a
    // 16-bit register, high byte first. Each step waits at most kI2cPolls
    // polls of the done flag; 0, or 2 on a time-out (value then holds what
    // was assembled; a read sets it to 0 first).
    int I2C_read(unsigned int device, unsigned int reg, bool twoByte, unsigned int& value);
    int I2C_write(unsigned int device, unsigned int reg, bool twoByte, unsigned int value);

    // Head and pixel path (the smoothing and LVDS-test switches and
    // isLvdsLocked without the mutex).
    void forceToHighSpeedHead();
    void forceToLowSpeedHead();
    bool isLvdsLocked();
    void setDataLine(bool high);
    void setClkLine(bool high);
    void enableWhiteBalance();
    void disableWhiteBalance();
    void enableFilterBadPixels();
    void disableFilterBadPixels();
    void enableSmoothPixels();
    void disableSmoothPixels();
    void enableLvdsTest();
    void disableLvdsTest();

    // The NTSC output.
    void enableNtsc();
    void disableNtsc();
    void enableNtscHeader1();
    void enableNtscHeader2();
    void disableNtscHeader1();
    void disableNtscHeader2();
    void zoomNtsc(TY_NTSC_ZOOM zoom);
    void ldNtscConfig(tagRECT& window);
    void ldFpgaNtscPtr(uint32_t address);
    // The oldest platform's FPGA: the video output reloaded with each
    // captured image (control_2 bit 0), and whether the FPGA holds that
    // reload back (status_2 bit 0).
    void enableNtscAutoload();
    void disableNtscAutoload();
    bool isNtscAutoloadInhibited();

    // Busy-waits on the time base; they take no lock.
    static void sleep_ms(unsigned int ms);
    static void sleep_us(unsigned int us);

    uint32_t getFpgaStatus();
    bool checkStatusBit(unsigned int mask);
    // Prints the registers (write-only ones by their shadows); no mutex.
    void printStatus();

    // Interrupt registers (interrupts locked, no mutex; handler-safe).
    void setInterruptMask(unsigned int mask);
    void getInterruptMask(unsigned int& mask);
    void setInterrupt(intSourceId source, bool enable);
    // Pending and enabled.
    bool getInterruptStatus(intSourceId source);
    // Pending, enabled or not.
    bool getInterruptReg(intSourceId source);
    void clearInterrupt(intSourceId source);
    // Acknowledges every source and the I2C master; the mask stays.
    void clearAllInterrupt();
    void clearIOInterrupt();
    // Under the mutex; an unknown id raises system error 246.
    void clearDigInStat(digInputId input);

    // The image-processing engine.
    bool isImageProcessingIdle();
    bool CheckFpgaIsIdle();
    bool isInFifoHalfFull();
    bool isInFifoEmpty();
    void getHwAssistStatus(bool& chamfer, bool& decimation, bool& filter);
    // True when no engine busy bit is set, after one retry that clears
    // source 18; each busy sighting raises system error 286.
    bool prepareForToolExecution(const char* caller);
    void resetImageProcessing();  // no mutex
    void ldImageProcessingSourceA(uint32_t value);
    void ldImageProcessingLengthA(uint32_t value);
    void ldImageProcessingSourceB(uint32_t value);
    void ldImageProcessingLengthB(uint32_t value);
    void ldImageProcessingRotationDx(uint32_t value);
    void ldImageProcessingRotationDy(uint32_t value);
    void ldImageProcessingScaling(uint32_t value);
    // Operation code with 0x40 when first, 0x80 when not second, 0x100 when third.
    void ldImageProcessingControl(TY_IMAGE_PROCESSING operation, bool first, bool second, bool third);
    void ldImageProcessingParams(ImageProcessingParams& params);
    // count segments of the region from its current list position, two words
    // each; the end marker on the region's last segment, and on the call's
    // last one when markLast.
    void ldImageProcessingInFifo(ROIData* region, int count, bool markLast);
    // count >= 1 words, the last with bit 31 set.
    void ldImageProcessingInFifo(const unsigned int* words, int count);
    void resetInputFifo();    // no mutex
    void restoreInputFifo();  // no mutex
    // A correlation start over `rows` rows, `pitch` bytes apart, of `pairs`
    // pairs of positions `step` bytes apart (at most 255) from sourceA, whose
    // template, source B and length B are loaded: the run and row counts (the
    // simulated engine's own registers beside the map, which the start
    // consumes), the output address and the start. The engine writes seven
    // words per pair, row after row, to processor memory at output and
    // raises source 19. No mutex: the facade's serialises the correlation.
    void startCorrelationRuns(uint32_t sourceA, uint32_t pairs, uint32_t step, uint32_t rows, uint32_t pitch,
                              uint32_t output);
    void prepareForComferrExecution(uint32_t points, uint32_t pointCount, uint32_t map, uint32_t mapSize,
                                    uint32_t output, uint32_t lastOutput, uint32_t scaling);
    void ldCpuPtr(uint32_t address);
    void ldSramPtr(uint32_t address);
    void ldFpgaImagePtr(uint32_t address);
    void ldComferrLastOutputPtr(uint32_t address);
    void setStreakThreshold(unsigned int threshold, bool enable);
    void setRejectThreshold(unsigned int threshold);

    // Discrete I/O (CpApexDiscreteIo.cpp).
    void enableOutputPort(pinId pin);
    void disableOutputPort(pinId pin);
    uint16_t GetOutputPinState();  // no mutex
    void npnOutputPort(pinId pin);
    void pnpOutputPort(pinId pin);
    void sourceInputPort(pinId pin);
    void sinkInputPort(pinId pin);
    // line: IO_PRODUCT_SELECT_LINE or IO_TRIGGER_LINE.
    bool setSystemLineConfiguration(IO_TYPE line, IO_PHYSICAL_TYPE type);
    void getSystemLineConfiguration(IO_TYPE line, IO_PHYSICAL_TYPE& type);
    void setExternalTriggerPolarity(TY_TRIGGER_POLARITY polarity);
    void setProductChangeSelectPolarity(TY_PRODUCT_CHANGE_POLARITY polarity);
    void getProductChangeSelectPolarity(TY_PRODUCT_CHANGE_POLARITY& polarity);
    // I/O pin inputs 0-5 as bits 0-5.
    unsigned char getRawInputs();  // no mutex
    // The same XOR invert: NPN pins read inverted, on every platform.
    unsigned char getInputs(char invert);
    int getTriggerInputState();
    int getProductSelectInputState();
    int getRemoteTeachInputState();
    int getShortCircuitInputState();
    int getSpareInputState();
    void enableProductSelect(pinId pin);
    void disableProductSelect();
    uint16_t getCurrentInspectionSelect(char force);
    uint16_t getLatchedInspectionSelect(char force);
    void latchCurrentInspectionSelect();  // no mutex (interrupt handler)
    void setLed(bool on, ledId led);
    void getLedMask(unsigned char& mask);
    void getLedMaskNoSem(unsigned char& mask);
    void enableInputSampling();
    void disableInputSampling();
    // Samples the I/O pin inputs over 100 us and keeps the debounced result
    // XOR invert; only while sampling is enabled. The window runs without
    // the mutex.
    void sampleInputs(char invert);
    unsigned char getSampledInputs();

private:
    // Read-modify-write of a write-only register's shadow under the mutex.
    void changeBits(Reg<unsigned int>& reg, uint32_t set, uint32_t clear);
    void setControlBits(uint32_t mask) { changeBits(control_1, mask, 0); }
    void clearControlBits(uint32_t mask) { changeBits(control_1, 0, mask); }
    void setIoBits(uint32_t mask) { changeBits(discrete_IO_control, mask, 0); }
    void clearIoBits(uint32_t mask) { changeBits(discrete_IO_control, 0, mask); }
    void pulseControlBit(uint32_t bit);
    // The discrete I/O register with outputs and LEDs off, written without
    // the mutex (the reboot path only).
    void darkenIoForReboot();
    // One register write under the mutex.
    void load(Reg<unsigned int>& reg, uint32_t value);
    // The CCD's serial register: value << 4 | code, for the CCD only.
    void writeCcdRegister(unsigned int value, unsigned int code);
    // An electrical-type bit: R8's common bit, or Kestrel's bit of the pin.
    void setPinTypeBit(pinId pin, uint32_t r8Bit, bool set);
    int inputState(uint32_t bit);
    // Polls the I2C done flag; false on a time-out.
    bool waitI2cDone();
    // Acknowledges the done flag, writes one command and waits for it.
    bool i2cCommand(unsigned int command);

    SystemUptime* m_uptime;
    SystemError* m_systemError;
    TY_PRODUCT_CHANGE_POLARITY m_productChangePolarity;
    LMSX_IMAGER_TYPE m_imagerType;
    // Changed under m_sync_cpapex; atomic for getLedMaskNoSem's lock-free reads.
    std::atomic<unsigned char> m_ledMask;
    IO_PHYSICAL_TYPE m_productSelectPhysicalType;
    IO_PHYSICAL_TYPE m_triggerPhysicalType;
    LMSX_PLATFORM_TYPE m_platformType;
    uint16_t m_latchedInspectionSelect;
    int32_t m_inputSamplingEnabled;
    unsigned char m_sampledInputs;
    uint16_t m_outputStates;
};

}  // namespace lmsx
