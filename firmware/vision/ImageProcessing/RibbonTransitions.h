#pragma once
// Intensity transitions inside a ribbon. The ribbon is first resampled into a
// small grey image (one column per spine sample, one row per span sample);
// that image is then scanned column by column (transitions across the span)
// or row by row (transitions along the spine).
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

enum class TransitionPolarity : int32_t {
    RISING = 0,
    FALLING = 1,
    BOTH = 2,
};

// The fields the transition search reads.
struct TransitionSearchParameters {
    // The smallest gradient magnitude that counts (used as a whole number).
    float threshold = 0.0f;
    TransitionPolarity polarity = TransitionPolarity::BOTH;
    // The shortest stretch, in pixels, after a transition that keeps it.
    float minimumLength = 0.0f;
};

struct Transition {
    // In the sampled image: x the column, y the row; one of them the
    // sub-sample position of the transition.
    FloatCartesianPoint location;
    // Samples to the next transition of the column or row (to its end for the last).
    float length = 0.0f;
    float reserved = 0.0f;
    // location mapped into the camera image by the ribbon.
    FloatCartesianPoint imageLocation;
    // length divided by the ribbon's sample rate in the scan direction.
    float pixelLength = 0.0f;
    int32_t reservedWord = 0;
    // 1 when the intensity falls in the scan direction, 0 when it rises.
    int32_t falling = 0;
    // The largest gradient magnitude within the transition.
    int32_t strength = 0;
};

// Redimensions sampled (within its capacity) to spine count x span count and
// fills pixel (spine j, span i) with the 4 x 4 quarter-pixel mean of the
// source around the ribbon's fixed-point location half a pixel back; 0 for
// locations whose neighbourhood leaves the source, at least 1 inside.
// Returns 0, or 5 (sampled unchanged) when it cannot take the size.
int32_t computeSampledImage(const Ribbon& ribbon, const Image<unsigned char>& source,
                            Image<unsigned char>& sampled);

// Transitions across the span, column by column of the sampled image,
// appended to the list. Returns 0.
int32_t findTransitionsInColumns(const Ribbon& ribbon, const Image<unsigned char>& sampled,
                                 const TransitionSearchParameters& parameters,
                                 std::vector<Transition>& transitions);
// Transitions along the spine, row by row. Returns 0.
int32_t findTransitionsInRows(const Ribbon& ribbon, const Image<unsigned char>& sampled,
                              const TransitionSearchParameters& parameters,
                              std::vector<Transition>& transitions);

// The search along one column (pixels of its rows) or one row: gradient runs
// of at least threshold become transitions at their |gradient| centroid +
// 0.5, located at (column, position) resp. (position, row), other fields 0.
// Interruptions shorter than 2 * rate samples are bridged; a run still open
// at the end gives nothing. Samples of value 0 (outside the image) give no gradient.
void findLocalTransitionsInColumn(const unsigned char* pixels, int32_t length, float column,
                                  float threshold, float rate,
                                  std::vector<Transition>& transitions);
void findLocalTransitionsInRow(const unsigned char* pixels, int32_t length, float row,
                               float threshold, float rate,
                               std::vector<Transition>& transitions);

// Replaces every value by the mean of the nonzero values within window / 2
// positions on either side (0 when there are none), reading from work.
void smoothPixelArray(unsigned char* pixels, unsigned char* work, int32_t length, int32_t window);

}  // namespace lmsx
