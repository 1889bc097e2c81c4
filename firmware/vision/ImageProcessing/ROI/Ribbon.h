#pragma once
// A ribbon: an area region laid along a spine (a straight segment or a
// circular arc) with a span of given width across it. Besides its pixels it
// defines a sampling grid, spine samples along the spine and at each of them
// span samples across it; the profile tool samples the image on this grid
// into a sampled image (one column per spine sample, one row per span sample).
//
// Sample counts: spine = (spine length * spine rate, truncated) + 1; span =
// (span length * span rate, truncated), made odd by adding 1 when even, so
// that the middle span sample h = count / 2 lies on the spine.
//
// Two caches: the segments of AreaROI and the spine points. Every change of
// geometry, span or rate marks both stale; const queries refill them.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

enum class RibbonType : int32_t {
    LINEAR = 1,
    CIRCULAR = 2,
};

// One spine sample in 16.16 fixed point (value * 65536, truncated toward zero).
struct SpinePoint {
    int32_t x = 0;
    int32_t y = 0;
    // The step from one span sample to the next.
    int32_t stepX = 0;
    int32_t stepY = 0;
};

inline bool operator==(const SpinePoint& a, const SpinePoint& b)
{
    return a.x == b.x && a.y == b.y && a.stepX == b.stepX && a.stepY == b.stepY;
}

class Ribbon : public AreaROI {
public:
    ~Ribbon() override;

    virtual FloatCartesianPoint getStartPoint() const = 0;
    virtual FloatCartesianPoint getEndPoint() const = 0;
    // Pixels along the spine.
    virtual float getSpineLength() const = 0;
    // Pixels across the spine.
    virtual float getSpanLength() const = 0;
    virtual bool isClosedLoop() const = 0;
    virtual int32_t getSpineSampleCount() const = 0;
    virtual int32_t getSpanSampleCount() const = 0;
    // Spine point i moved by (j - h) span steps, from the 16.16 values. An
    // index outside the spine points uses the substitute of getFixedSampleLocation.
    virtual FloatCartesianPoint getSampleLocation(int32_t spineIndex, int32_t spanIndex) const;
    // The span step at spine point i (the substitute's outside the spine points).
    virtual FloatCartesianPoint getSpanSampleStep(int32_t spineIndex) const;
    // As getSampleLocation in 16.16 fixed point. An index beyond the spine
    // points uses the substitute point (0, 0) with step (1.0, 1.0).
    virtual void getFixedSampleLocation(int32_t spineIndex, int32_t spanIndex, int32_t& x,
                                        int32_t& y) const;
    // Image point of a sampled-image point (x along the spine, y across).
    virtual FloatCartesianPoint getImageCoordinate(const FloatCartesianPoint& sample) const = 0;
    // Replaces the list's contents by the spine points.
    virtual void computeSpinePoints(std::vector<SpinePoint>& points) const = 0;
    // Scales the geometry (not the rates) by factor.
    virtual void scaleUp(float factor) = 0;
    virtual void updateBoundingBox() = 0;
    // The shape's software sampled image of source into target; 0 on success.
    virtual int32_t computeSampledImage(const Image<unsigned char>& source,
                                        Image<unsigned char>& target) const = 0;

    RibbonType getType() const { return myType; }
    float getSpan() const { return mySpan; }
    float getSpineSampleRate() const { return mySpineSampleRate; }
    float getSpanSampleRate() const { return mySpanSampleRate; }
    // Stores the span, marks both caches stale and updates the box.
    void setSpan(float span);
    // Store the rate and mark both caches stale (the box is not touched).
    void setSpineSampleRate(float rate);
    void setSpanSampleRate(float rate);
    // Whether both sample counts are positive and their grid has at most
    // kMaxSampleGridPoints points: a sampler asks before it sizes anything
    // from the counts (the spine points, the sampled image).
    bool sampleGridFits() const;
    // Rebuilds the spine point cache; empty when the sample grid does not fit.
    void updateSpinePoints() const;
    // The spine points, rebuilt first when stale.
    const std::vector<SpinePoint>& getSpinePoints() const;

protected:
    // Span 1.0, both rates 1.0, no spine points, both caches stale.
    explicit Ribbon(RibbonType type);
    Ribbon(RibbonType type, float span, float spineSampleRate, float spanSampleRate);

    void markCachesStale();
    // value * 65536 truncated toward zero, saturating; NaN gives 0.
    static int32_t toFixed(float value);
    // The box of both ribbons: left and top the truncated least x and y,
    // right and bottom the truncated greatest x and y plus 0.5.
    void setBoundingBoxFromPoints(const std::vector<FloatCartesianPoint>& points);
    // left >= minX, right <= maxX, top >= minY and bottom <= maxY.
    bool boundingBoxWithin(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const;
    // The counts of the header comment, for the shape's lengths and rates.
    int32_t spineSampleCountFor(float spineLength) const;
    int32_t spanSampleCountFor(float spanLength) const;

    RibbonType myType;
    float mySpan = 1.0f;
    float mySpineSampleRate = 1.0f;
    float mySpanSampleRate = 1.0f;
    mutable int32_t mySpinePointsValid = 0;
    mutable std::vector<SpinePoint> mySpinePoints;
};

}  // namespace lmsx
