#pragma once
// Brightness_Alg_Params: a brightness step over a raster frame: the pixels
// of a region above a bright threshold are counted, and the exposure (then
// the gain) is moved so that the count falls between two limits. Results
// are the auto-exposure status codes (AutoExposure::Status). Nothing in the
// sensor creates one; it belongs to the family of the focusing and
// light-level algorithm objects. No lock: its owner serialises.
#include <cstdint>

#include "acquisition/RasterFRAME.h"
#include "acquisition/RectFunctions.h"

namespace lmsx {

class Brightness_Alg_Params {
public:
    // Results of doBrightnessAlg besides the status codes.
    static constexpr int32_t kFrameNotValid = -1;
    static constexpr int32_t kParamsNotValid = -2;
    static constexpr int32_t kNoIntersection = -3;

    Brightness_Alg_Params() { initialize(); }
    Brightness_Alg_Params(const Brightness_Alg_Params& other) { copyFrom(other); }
    Brightness_Alg_Params& operator=(const Brightness_Alg_Params&) = delete;
    virtual ~Brightness_Alg_Params() { cleanup(); }

    // Copies every field; returns hasValidValues().
    virtual bool copyFrom(const Brightness_Alg_Params& other);
    // Positive state parameter, intensity low, bright threshold, minimum
    // count and minimum exposure; minimum count and exposure below their maxima.
    virtual bool hasValidValues() const;
    // Region (0, 0, 0, 0), exposure, intensity and saturation parameters
    // (0, 0), then cleanup().
    virtual void initialize();
    // setupAlgState(2311, 10, 100, 500); whether the result is then 2311.
    virtual bool cleanup();
    // Stores the region; whether it is valid.
    virtual bool setupRasterRegion(const tagRECT& region);
    // Each pair: negative values become 0; returns whether the stored first < second.
    virtual bool setupExposureParams(int32_t minimum, int32_t maximum);
    virtual bool setupSaturationParams(int32_t minimum, int32_t maximum);
    virtual bool setupIntensityParams(int32_t low, int32_t threshold);
    // A state parameter of 10 or less becomes 0; negative exposure and gain
    // become 0; the exposure bracket is reset. Returns the result.
    virtual int32_t setupAlgState(int32_t result, int32_t exposure, int32_t gain, int32_t state);
    // Pixels of the rectangle (within the frame's block) above the threshold;
    // point moves to each new largest value (from the rectangle's top-left).
    virtual int32_t countBrightPixels(const RasterFRAME& frame, const tagRECT& rect, tagPOINT& point,
                                      int32_t threshold);
    // One step over the frame; the result (see the class comment) is stored.
    virtual int32_t doBrightnessAlg(const RasterFRAME& frame);

    // truncate((a x 25400 / b) / (c x 25400 / 1000000)).
    static int32_t calcMaxExposureMicrosecs(double a, double b, double c);

    int32_t getExposure() const { return exposure_; }
    int32_t getGain() const { return gain_; }
    int32_t getBrightCount() const { return brightCount_; }
    int32_t getResult() const { return result_; }
    int32_t getExposureLow() const { return exposureLow_; }
    int32_t getExposureHigh() const { return exposureHigh_; }
    const tagPOINT& getBrightestPoint() const { return brightest_; }

private:
    tagRECT region_{};
    int32_t minExposure_ = 0;
    int32_t maxExposure_ = 0;
    int32_t exposureLow_ = 0;
    int32_t exposureHigh_ = 0;
    int32_t minBright_ = 0;
    int32_t maxBright_ = 0;
    int32_t intensityLow_ = 0;
    int32_t brightThreshold_ = 0;
    int32_t state_ = 0;
    tagPOINT brightest_{};
    int32_t brightCount_ = 0;
    int32_t exposure_ = 0;
    int32_t gain_ = 0;
    int32_t stateCopy_ = 0;
    int32_t previousGain_ = 0;
    int32_t gainReference_ = 0;
    int32_t result_ = 0;
};

}  // namespace lmsx
