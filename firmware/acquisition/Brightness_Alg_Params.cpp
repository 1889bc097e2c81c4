// The brightness step over a raster frame.
#include "acquisition/Brightness_Alg_Params.h"

#include <algorithm>
#include <cmath>

#include "acquisition/AutoExposure.h"

namespace lmsx {

namespace {

// Moves exposure and gain one step at a time until the number of bright pixels in a region lies
// between two limits. The setup methods store the region, limits and starting state, and
// hasValidValues must pass before doBrightnessAlg will do a step. Each step counts the pixels,
// then brackets the exposure, and touches the gain only once the exposure has reached its limit.
// The outcome stays in the object, so the owner applies the new values and calls again with the
// next frame.
int32_t notNegative(int32_t v) { return v < 0 ? 0 : v; }

// These seed the gain bracket: previousGain_ is later the last gain found too dark, gainReference_
// the last found too bright.
constexpr int32_t kPreviousGain = 25;
constexpr int32_t kGainReference = 70;
constexpr int32_t kMaxGain = 70;

}  // namespace

bool Brightness_Alg_Params::copyFrom(const Brightness_Alg_Params& other)
{
    region_ = other.region_;
    minExposure_ = other.minExposure_;
    maxExposure_ = other.maxExposure_;
    exposureLow_ = other.exposureLow_;
    exposureHigh_ = other.exposureHigh_;
    minBright_ = other.minBright_;
    maxBright_ = other.maxBright_;
    intensityLow_ = other.intensityLow_;
    brightThreshold_ = other.brightThreshold_;
    state_ = other.state_;
    brightest_ = other.brightest_;
    brightCount_ = other.brightCount_;
    exposure_ = other.exposure_;
    gain_ = other.gain_;
    stateCopy_ = other.stateCopy_;
    previousGain_ = other.previousGain_;
    gainReference_ = other.gainReference_;
    result_ = other.result_;
    return hasValidValues();
}

// A freshly initialized object fails here because its limits are all 0, so the setup methods have
// to run first.
bool Brightness_Alg_Params::hasValidValues() const
{
    return state_ > 0 && intensityLow_ > 0 && brightThreshold_ > 0 && minBright_ > 0 && minExposure_ > 0 &&
           minBright_ < maxBright_ && minExposure_ < maxExposure_;
}

void Brightness_Alg_Params::initialize()
{
    region_ = tagRECT{};
    setupExposureParams(0, 0);
    setupIntensityParams(0, 0);
    setupSaturationParams(0, 0);
    cleanup();
}

// Restarts the algorithm state only; the region and the limits survive.
bool Brightness_Alg_Params::cleanup()
{
    return setupAlgState(AutoExposure::AE_STARTED, 10, 100, 500) == AutoExposure::AE_STARTED;
}

bool Brightness_Alg_Params::setupRasterRegion(const tagRECT& region)
{
    region_ = region;
    return IS_RECT_VALID(region_);
}

// Also reopens the bracket to the full range, which discards what earlier steps learned.
bool Brightness_Alg_Params::setupExposureParams(int32_t minimum, int32_t maximum)
{
    minExposure_ = exposureLow_ = notNegative(minimum);
    maxExposure_ = exposureHigh_ = notNegative(maximum);
    return minExposure_ < maxExposure_;
}

bool Brightness_Alg_Params::setupSaturationParams(int32_t minimum, int32_t maximum)
{
    minBright_ = notNegative(minimum);
    maxBright_ = notNegative(maximum);
    return minBright_ < maxBright_;
}

bool Brightness_Alg_Params::setupIntensityParams(int32_t low, int32_t threshold)
{
    intensityLow_ = notNegative(low);
    brightThreshold_ = notNegative(threshold);
    return intensityLow_ < brightThreshold_;
}

int32_t Brightness_Alg_Params::setupAlgState(int32_t result, int32_t exposure, int32_t gain, int32_t state)
{
    state_ = stateCopy_ = state <= 10 ? 0 : state;
    gain_ = notNegative(gain);
    exposure_ = notNegative(exposure);
    exposureLow_ = minExposure_;
    exposureHigh_ = maxExposure_;
    previousGain_ = kPreviousGain;
    gainReference_ = kGainReference;
    result_ = result;
    return result_;
}

int32_t Brightness_Alg_Params::countBrightPixels(const RasterFRAME& frame, const tagRECT& rect, tagPOINT& point,
                                                 int32_t threshold)
{
    // The top-left corner is the answer when nothing intersects or every pixel is 0. Among equal
    // largest values the first in row order wins.
    point = tagPOINT{rect.left, rect.top};
    const RasterBLOCK* block = frame.getRasterBlock();
    tagRECT r = rect;
    // Only pixels of the block are read.
    if (block == nullptr || !block->intersect(r)) {
        return 0;
    }
    const auto limit = static_cast<uint32_t>(threshold);
    int32_t count = 0;
    unsigned char largest = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        // The pointer refers to the clipped left edge, hence the index x - r.left below.
        const unsigned char* row = block->getPixPtr(r.left, y);
        for (int32_t x = r.left; x <= r.right; ++x) {
            const unsigned char p = row[x - r.left];
            count += p > limit ? 1 : 0;
            if (p > largest) {
                largest = p;
                point = tagPOINT{x, y};
            }
        }
    }
    return count;
}

// The factor 25400 cancels, leaving a x 1000000 / (b x c): a = 1, b = 1, c = 5000 gives 25400 /
// 127 = 200. Neither b nor c may be 0.
int32_t Brightness_Alg_Params::calcMaxExposureMicrosecs(double a, double b, double c)
{
    return static_cast<int32_t>((a * 25400 / b) / (c * 25400 / 1000000));
}

// The three error returns leave the stored result and settings untouched. Otherwise too many
// pixels shorten the exposure and then lower the gain, and too few do the reverse.
int32_t Brightness_Alg_Params::doBrightnessAlg(const RasterFRAME& frame)
{
    if (!frame.isValid()) {
        return kFrameNotValid;
    }
    if (!hasValidValues()) {
        return kParamsNotValid;
    }
    tagRECT r = region_;
    if (!frame.intersect(r)) {
        return kNoIntersection;
    }
    const RasterBLOCK& block = *frame.getRasterBlock();
    brightCount_ = countBrightPixels(frame, r, brightest_, brightThreshold_);
    const int32_t v = block.getPixVal(brightest_.x, brightest_.y);
    const int32_t upper = block.getUpperLimitIntensity();

    if (brightCount_ >= minBright_) {
        if (brightCount_ <= maxBright_) {
            result_ = AutoExposure::AE_DONE;
        } else if (exposure_ > minExposure_) {
            if (exposure_ > exposureLow_) {
                exposureHigh_ = exposure_;
                // An exposure of 1000 over a lower bound of 100 becomes 549. The extra 1 keeps the
                // value moving when the two are close.
                exposure_ = std::max((exposure_ + exposureLow_) / 2 - 1, minExposure_);
                result_ = AutoExposure::AE_MADE_DARKER;
            } else {
                result_ = AutoExposure::AE_NO_RESULT;
            }
        } else {
            // Already at the shortest exposure, so the gain gives way by 1 and the exposure
            // bracket reopens. Falling to a gain already found too dark means there is no result.
            gainReference_ = gain_;
            if (gain_ <= 24) {
                result_ = AutoExposure::AE_TOO_BRIGHT_AT_LIMIT;
            } else {
                gain_ -= 1;
                exposureLow_ = minExposure_;
                exposureHigh_ = maxExposure_;
                result_ = gain_ > previousGain_ ? AutoExposure::AE_STARTED : AutoExposure::AE_NO_RESULT;
            }
        }
    } else if (exposure_ < maxExposure_) {
        // A black region offers no ratio to scale by, so the longest exposure is tried at once.
        if (v == 0) {
            exposure_ = maxExposure_;
            result_ = AutoExposure::AE_MADE_BRIGHTER;
        } else {
            exposureLow_ = exposure_;
            // Scales so the brightest pixel would reach the upper limit: 1000 with limit 255 and
            // value 51 becomes 5000. The divisor of at least 10 restrains the jump from very dark
            // values, and 64 bits hold the product.
            const int64_t scaled = int64_t{exposure_} * upper / std::max(v, 10);
            exposure_ = static_cast<int32_t>(std::min<int64_t>(scaled, maxExposure_));
            // Passing the upper bound would return to an exposure already found too bright.
            result_ = exposure_ <= exposureHigh_ ? AutoExposure::AE_MADE_BRIGHTER : AutoExposure::AE_NO_RESULT;
        }
    } else if (gain_ > 69) {
        result_ = AutoExposure::AE_TOO_DARK_AT_LIMIT;
    } else {
        previousGain_ = gain_;
        // A black region: the largest step, up to the gain limit.
        const int32_t step =
            v == 0 ? kMaxGain : static_cast<int32_t>(62.5 * std::log10(static_cast<double>(upper) / v)) + 1;
        // With an upper limit of 200 and a brightest value of 100 the step is 18 + 1 = 19, so a
        // gain of 25 becomes 44.
        gain_ = std::min(gain_ + step, kMaxGain);
        exposureLow_ = minExposure_;
        exposureHigh_ = maxExposure_;
        result_ = gain_ > gainReference_ ? AutoExposure::AE_NO_RESULT : AutoExposure::AE_MADE_BRIGHTER;
    }
    return result_;
}

}  // namespace lmsx
