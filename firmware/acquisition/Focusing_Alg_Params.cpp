// The row-and-column focusing algorithm.
#include "acquisition/Focusing_Alg_Params.h"

#include <cstdlib>

namespace lmsx {

namespace {

// Rates how sharp an image is from one pixel row and one pixel column and keeps the result as an
// index and a state. doFocusingAlg has calcContrastInBuffer find the steepest neighbour step in
// both lines, goes on with the stronger one and compares it with the figures the previous call
// left here. The object therefore carries history from call to call, and setupAlgState or
// initialize starts that history afresh.
int32_t focusNotNegative(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

// The result speaks only of the minimum focus index; the fields are copied whatever it is.
bool Focusing_Alg_Params::copyFrom(const Focusing_Alg_Params& other)
{
    region_ = other.region_;
    minFocusIndex_ = other.minFocusIndex_;
    focusIndex_ = other.focusIndex_;
    brightness_ = other.brightness_;
    contrast_ = other.contrast_;
    state_ = other.state_;
    return hasValidValues();
}

bool Focusing_Alg_Params::hasValidValues() const { return minFocusIndex_ >= 1; }

void Focusing_Alg_Params::initialize()
{
    region_ = tagRECT{};
    minFocusIndex_ = 0;
    setupAlgState(0, 0, 0, 0);
}

bool Focusing_Alg_Params::cleanup() { return setupAlgState(0, 0, 0, 0) == 0; }

bool Focusing_Alg_Params::setupRasterRegion(const tagRECT& region)
{
    // An invalid region is stored too, so the caller has to act on the result.
    region_ = region;
    return IS_RECT_VALID(region_);
}

bool Focusing_Alg_Params::setupFocusIndexParams(int32_t minimum)
{
    minFocusIndex_ = focusNotNegative(minimum);
    return hasValidValues();
}

int32_t Focusing_Alg_Params::setupAlgState(int32_t state, int32_t index, int32_t brightness, int32_t contrast)
{
    state_ = state;
    focusIndex_ = focusNotNegative(index);
    brightness_ = focusNotNegative(brightness);
    contrast_ = focusNotNegative(contrast);
    return state_;
}

int32_t Focusing_Alg_Params::calcContrastInBuffer(const unsigned char* pixels, int32_t count, unsigned int& brightness)
{
    brightness = 0;
    if (pixels == nullptr || count <= 0) {
        return 0;
    }
    if (count == 1) {
        brightness = pixels[0];
        return 0;
    }
    // Starting at -1 lets a flat line take its brightness from the first pair: 50, 50, 50 gives
    // contrast 0 and brightness 50. With 0 the brightness would stay 0.
    int32_t best = -1;
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t d = std::abs(static_cast<int32_t>(pixels[k + 1]) - static_cast<int32_t>(pixels[k]));
        if (d > best) {
            best = d;
            brightness = pixels[k + 1] > pixels[k] ? pixels[k + 1] : pixels[k];
        }
    }
    return best;
}

int32_t Focusing_Alg_Params::doFocusingAlg(const unsigned char* row, unsigned int rowLength,
                                           const unsigned char* column, unsigned int columnLength)
{
    const int32_t previousIndex = focusIndex_;
    const int32_t previousBrightness = brightness_;
    const int32_t previousContrast = contrast_;

    unsigned int rowBrightness = 0;
    unsigned int columnBrightness = 0;
    const int32_t rowContrast = calcContrastInBuffer(row, static_cast<int32_t>(rowLength), rowBrightness);
    const int32_t columnContrast = calcContrastInBuffer(column, static_cast<int32_t>(columnLength), columnBrightness);
    int32_t contrast = columnContrast;
    auto brightness = static_cast<int32_t>(columnBrightness);
    // A tie goes to the column.
    if (rowContrast > columnContrast) {
        contrast = rowContrast;
        brightness = static_cast<int32_t>(rowBrightness);
    }
    contrast_ = contrast;

    // Both figures must be low: contrast 10 at brightness 120 still gets an index.
    if ((contrast <= 19 && brightness <= 19) || contrast == 99) {
        brightness_ = brightness;
        focusIndex_ = 0;
        state_ = 5;
        return state_;
    }
    // The added 1 keeps the divisor above 0. Contrast 100 at brightness 199 gives 100 * 100 / 200
    // = 50. The brighter pixel is at least as large as the step, so the index ends at 255 * 100 /
    // 256 = 99.
    brightness_ = brightness + 1;
    focusIndex_ = contrast * 100 / brightness_;
    if (focusIndex_ >= minFocusIndex_) {
        state_ = 2;
    } else if (brightness_ < previousBrightness || contrast_ < previousContrast || focusIndex_ < previousIndex) {
        // One falling figure is enough to switch between 3 and 4.
        state_ = state_ == 4 ? 3 : 4;
    } else {
        // Without a fall, 4 stays 4 and any other state becomes 3.
        state_ = state_ == 4 ? 4 : 3;
    }
    return state_;
}

}  // namespace lmsx
