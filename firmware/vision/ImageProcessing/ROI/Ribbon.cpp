/*
 * Converts a ribbon's span, sample rates and shape into sample counts and 16.16 fixed-point grid
 * locations. The setters only store values and mark caches stale; the next location query goes
 * through getSpinePoints, which refills the list by the shape's computeSpinePoints. Each location
 * is then one cached spine point plus a multiple of its span step. The refill writes mutable
 * members, so a const query can change the object.
 */
#include "vision/ImageProcessing/ROI/Ribbon.h"

#include <algorithm>
#include <cstdint>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx {

namespace {

constexpr float kFixedToFloat = 1.0f / 65536.0f;

// Stands in for spine indices beyond the spine points.
constexpr SpinePoint kSubstitute{0, 0, 65536, 65536};

// The 32-bit product and sum of the fixed-point arithmetic, wrapping as the
// processor's registers do.
int32_t fixedStep(int32_t base, int32_t step, int32_t count)
{
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. Negative
    // counts still work modulo 2^32: step 65536 with count -2 subtracts 131072.
    return static_cast<int32_t>(static_cast<uint32_t>(base) +
                                static_cast<uint32_t>(step) * static_cast<uint32_t>(count));
}

}  // namespace

Ribbon::Ribbon(RibbonType type) : myType(type) {}

Ribbon::Ribbon(RibbonType type, float span, float spineSampleRate, float spanSampleRate)
    : myType(type), mySpan(span), mySpineSampleRate(spineSampleRate),
      mySpanSampleRate(spanSampleRate)
{
}

Ribbon::~Ribbon() = default;

int32_t Ribbon::toFixed(float value)
{
    return roi::toInt32(static_cast<double>(value) * 65536.0);
}

void Ribbon::setBoundingBoxFromPoints(const std::vector<FloatCartesianPoint>& points)
{
    if (points.empty())
        return;
    float minX = points[0].x;
    float maxX = points[0].x;
    float minY = points[0].y;
    float maxY = points[0].y;
    for (const FloatCartesianPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Truncation goes toward zero: a least x of 10.7 gives left 10, but -0.5 gives 0. The added
    // half rounds the far edges, so 20.4 gives 20 and 20.5 gives 21.
    myBoundingBox.left = roi::toInt32(minX);
    myBoundingBox.top = roi::toInt32(minY);
    myBoundingBox.right = roi::toInt32(maxX + 0.5f);
    myBoundingBox.bottom = roi::toInt32(maxY + 0.5f);
}

bool Ribbon::boundingBoxWithin(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    return myBoundingBox.left >= minX && myBoundingBox.right <= maxX &&
           myBoundingBox.top >= minY && myBoundingBox.bottom <= maxY;
}

void Ribbon::markCachesStale()
{
    markSegmentsStale();
    mySpinePointsValid = 0;
}

int32_t Ribbon::spineSampleCountFor(float spineLength) const
{
    // Saturates with the truncation, so that an absurd rate stays a count.
    const int32_t n = roi::toInt32(spineLength * mySpineSampleRate);
    // The extra one counts both ends of the spine: length 10 at rate 0.5 has 5 steps and 6
    // samples.
    return n == INT32_MAX ? n : n + 1;
}

int32_t Ribbon::spanSampleCountFor(float spanLength) const
{
    const int32_t n = roi::toInt32(spanLength * mySpanSampleRate);
    // 8 becomes 9 and 0 becomes 1. A saturated count is INT32_MAX, already odd, so the addition
    // cannot overflow.
    return n % 2 == 0 ? n + 1 : n;
}

bool Ribbon::sampleGridFits() const
{
    const int64_t spine = getSpineSampleCount();
    const int64_t span = getSpanSampleCount();
    // Both signs are tested first because two negative counts would give a positive product; 64
    // bits hold the product of any two counts.
    return spine > 0 && span > 0 && spine * span <= kMaxSampleGridPoints;
}

void Ribbon::setSpan(float span)
{
    mySpan = span;
    markCachesStale();
    updateBoundingBox();
}

void Ribbon::setSpineSampleRate(float rate)
{
    mySpineSampleRate = rate;
    markCachesStale();
}

void Ribbon::setSpanSampleRate(float rate)
{
    mySpanSampleRate = rate;
    markCachesStale();
}

void Ribbon::updateSpinePoints() const
{
    mySpinePointsValid = 0;
    // A grid too large to sample has no spine points (its samples are the
    // substitute's), so that rates from outside cannot size the list.
    if (sampleGridFits()) {
        computeSpinePoints(mySpinePoints);
    } else {
        mySpinePoints.clear();
    }
    // Set last, so a rebuild that throws leaves the cache stale. An empty list counts as valid
    // too, which keeps an oversized grid from being retried on every query.
    mySpinePointsValid = 1;
}

const std::vector<SpinePoint>& Ribbon::getSpinePoints() const
{
    if (!mySpinePointsValid)
        updateSpinePoints();
    return mySpinePoints;
}

FloatCartesianPoint Ribbon::getSampleLocation(int32_t spineIndex, int32_t spanIndex) const
{
    int32_t x = 0;
    int32_t y = 0;
    getFixedSampleLocation(spineIndex, spanIndex, x, y);
    return FloatCartesianPoint(static_cast<float>(x) * kFixedToFloat,
                               static_cast<float>(y) * kFixedToFloat);
}

FloatCartesianPoint Ribbon::getSpanSampleStep(int32_t spineIndex) const
{
    const std::vector<SpinePoint>& points = getSpinePoints();
    const bool valid = spineIndex >= 0 && static_cast<size_t>(spineIndex) < points.size();
    const SpinePoint& p = valid ? points[static_cast<size_t>(spineIndex)] : kSubstitute;
    return FloatCartesianPoint(static_cast<float>(p.stepX) * kFixedToFloat,
                               static_cast<float>(p.stepY) * kFixedToFloat);
}

void Ribbon::getFixedSampleLocation(int32_t spineIndex, int32_t spanIndex, int32_t& x,
                                    int32_t& y) const
{
    const std::vector<SpinePoint>& points = getSpinePoints();
    const bool valid = spineIndex >= 0 && static_cast<size_t>(spineIndex) < points.size();
    const SpinePoint& p = valid ? points[static_cast<size_t>(spineIndex)] : kSubstitute;
    // With 9 span samples, index 0 gives offset -4, index 4 gives 0 and index 8 gives 4. The span
    // index is not range checked; values outside the count extrapolate along the step.
    const int32_t offset = spanIndex - getSpanSampleCount() / 2;
    x = fixedStep(p.x, p.stepX, offset);
    y = fixedStep(p.y, p.stepY, offset);
}

}  // namespace lmsx
