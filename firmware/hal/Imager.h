#pragma once
// Imager: the driver interface of the sensor's imager and the state every
// driver shares: the field of view with its limits, gain, offset, DAC, power
// and exposure with their limits, the NTSC window and zoom, the Bayer start
// colour of the field of view and the camera-head versions. A plain Imager
// stands in for an absent or unknown head: every setter answers 1.
//
// Results: 0 applied as asked, 1 applied after clamping or adjusting (or
// not supported), 2 failed. The imager mutex m_sync_imager (recursive) guards
// the state; the limits and the maximum and minimum field of view are fixed
// after construction and read without it. It comes after the facade mutex
// and before the interrupt lock: drivers lock interrupts for their I2C
// transfers while they hold it, so nothing may wait for it with interrupts
// locked (the capture takes it first).
#include <cstdint>

#include "hal/CpApexTypes.h"
#include "messaging/TagRect.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CpApex;

// The pixel pattern an imager delivers.
enum ImagePattern : int32_t {
    IMAGE_PATTERN_GREY = 0,
    IMAGE_PATTERN_BAYER = 1,
};

class Imager {
public:
    // Which imager was identified (printImager).
    enum Kind : int32_t {
        KIND_UNKNOWN = 0,
        KIND_NATIONAL_MONO = 1,
        KIND_SONY_MONO = 2,
        KIND_IBIS_MONO_A = 3,
        KIND_IBIS_MONO_B = 4,
        KIND_IBIS_COLOR_A = 5,
        KIND_IBIS_COLOR_B = 6,
        KIND_MICRON_MONO = 7,
        KIND_MICRON_COLOR = 8,
    };

    static SEM_ID m_sync_imager;

    Imager();
    virtual ~Imager() = default;
    Imager(const Imager&) = delete;
    Imager& operator=(const Imager&) = delete;

    virtual int getImagerStatus() { return m_status; }
    virtual int setGain(unsigned int) { return 1; }
    virtual int setOffset(int) { return 1; }
    virtual int setDacRaw(unsigned int) { return 1; }
    virtual int setDacFine(unsigned int) { return 1; }
    virtual int setPower(unsigned int) { return 1; }
    // Microseconds.
    virtual int setExposureTime(unsigned int) { return 1; }
    // The caller's rectangle gets back the field of view in force.
    virtual int setCurrentFov(tagRECT&) { return 1; }
    virtual int reloadStartY() { return 0; }
    virtual int setFocusLedFrequency(unsigned int) { return 1; }
    // Writes the stored gain, exposure and field of view to the imager again.
    virtual int reinitImager() { return 0; }
    // Nonzero when the imager lost its gain setting.
    virtual int compareGain() { return 0; }
    virtual void loadRegister(unsigned int, unsigned int) {}
    virtual void printRegs() {}
    virtual void loadWhiteBalanceLut(unsigned int, const unsigned char*) {}
    virtual void readWhiteBalanceLut(unsigned int, unsigned char*) {}
    virtual void enableWhiteBalance() {}
    virtual void disableWhiteBalance() {}
    virtual void enableFilterBadPixels() {}
    virtual void disableFilterBadPixels() {}
    virtual void enableSmoothPixels() {}
    virtual void disableSmoothPixels() {}
    virtual void enableFixedPattern() {}
    virtual void disableFixedPattern() {}
    virtual ImagePattern getNativeImagePattern() const { return m_nativePattern; }
    virtual bool isHeadLowSpeed() const { return false; }
    virtual int reprogramLattice(const char*) { return 0; }

    unsigned int getGain();
    int getOffset();
    unsigned int getDacRaw();
    unsigned int getDacFine();
    unsigned int getPower();
    unsigned int getExposureTime();
    unsigned int getMinGain() const { return m_minGain; }
    unsigned int getMaxGain() const { return m_maxGain; }
    unsigned int getMinExposureMicrosec() const { return m_minExposure; }
    unsigned int getMaxExposureMicrosec() const { return m_maxExposure; }
    unsigned int getExposureTimeResolution() const { return m_exposureResolution; }
    void getMaxFov(tagRECT& fov) const { fov = m_maxFov; }
    void getMaxFov(uint32_t& width, uint32_t& height) const;
    void getMinFov(uint32_t& width, uint32_t& height) const;
    void getCurrentFov(tagRECT& fov);
    void getCurrentFov(uint32_t& width, uint32_t& height);
    BayerStartColor getBayerStartColorForCurrentFOV() const;
    // Magnifies a width x height window 2^zoom times on the NTSC output,
    // centred in the reference frame; 1 when the zoom was lowered or the
    // window does not fit (then nothing changes).
    int zoomNtsc(TY_NTSC_ZOOM zoom, int width, int height);
    void getZoomFactor(TY_NTSC_ZOOM& zoom);
    // The field-of-view rule of every driver: clamps the rectangle into the
    // imager and onto the step grid. 0 unchanged, 1 adjusted, 2 too small.
    static int adjustFov(tagRECT& fov, int minWidth, int width, int minHeight, int height, int step);
    // The start colour of a field of view at (left, top) for a base colour.
    static BayerStartColor startColorAt(BayerStartColor base, int32_t left, int32_t top);
    void printImager();
    uint16_t getHwCameraHeadVersion() const { return m_hwHeadVersion; }
    uint16_t getSwCameraHeadVersion() const { return m_swHeadVersion; }
    Kind getKind() const { return m_kind; }

protected:
    // The skeleton of the drivers' setCurrentFov, under the mutex: adjusts,
    // stores and programs (apply) unless refused, hands back the field of view.
    template <typename Apply>
    int setFovWith(tagRECT& fov, int minWidth, int width, int minHeight, int height, int step, Apply apply);
    void storeCurrentFov(const tagRECT& fov);
    // The drivers' constructors: the pixel array (the whole of it the
    // current field of view), the smallest field and the base start colour.
    void setPixelArray(uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight,
                       BayerStartColor startColor);
    // The NTSC window of the current field of view centred in the reference.
    void loadCentredNtscWindow();

    CpApex* m_cpApex;
    int m_status = 0;
    Kind m_kind = KIND_UNKNOWN;
    int m_firstInit = 1;
    tagRECT m_maxFov{0, 0, 639, 479};
    uint32_t m_maxWidth = 640;
    uint32_t m_maxHeight = 480;
    uint32_t m_minWidth = 2;
    uint32_t m_minHeight = 2;
    tagRECT m_currentFov{0, 0, 639, 479};
    uint32_t m_currentWidth = 640;
    uint32_t m_currentHeight = 480;
    int32_t m_offset = 0;
    uint32_t m_offsetBankBits = 1;
    uint32_t m_offsetCode = 0;
    uint32_t m_dacRaw = 0;
    uint32_t m_dacFine = 0;
    uint32_t m_power = 0;
    uint32_t m_gain = 0;
    uint32_t m_minGain = 0;
    uint32_t m_maxGain = 100;
    uint32_t m_gainRegister = 0;
    uint32_t m_exposure = 1000;
    uint32_t m_minExposure = 1000;
    uint32_t m_maxExposure = 12000;
    uint32_t m_exposureResolution = 1000;
    uint32_t m_focusLedFrequency = 0;
    ImagePattern m_nativePattern = IMAGE_PATTERN_GREY;
    BayerStartColor m_baseStartColor = BAYER_GB;
    BayerStartColor m_currentStartColor = BAYER_GB;
    TY_NTSC_ZOOM m_ntscZoom = 0;
    int32_t m_ntscRefWidth = 640;
    int32_t m_ntscRefHeight = 480;
    uint16_t m_hwHeadVersion = 0;
    uint16_t m_swHeadVersion = 0;
};

template <typename Apply>
int Imager::setFovWith(tagRECT& fov, int minWidth, int width, int minHeight, int height, int step, Apply apply)
{
    semTake(m_sync_imager, WAIT_FOREVER);
    tagRECT adjusted = fov;
    const int result = adjustFov(adjusted, minWidth, width, minHeight, height, step);
    if (result != 2) {
        storeCurrentFov(adjusted);
        apply();
    }
    fov = m_currentFov;
    semGive(m_sync_imager);
    return result;
}

}  // namespace lmsx
