/*
 * Checks the geometry of a ring or ring sector given by centre, spine radius, span and two angles:
 * pixel runs, bounding box, sampling grid, display arcs and point test. Many cases start from the
 * shape built by quarter(), with a spine of radius 10 and a span of 4, so that expected values can
 * be worked out by hand. Angles grow from the positive x axis towards larger y, and the direction
 * flag decides which of the two arcs between start and end is meant. The tests build their own
 * ribbons and share no state.
 */
#include "vision/ImageProcessing/ROI/CircularRibbon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"
#include "PointTestSupport.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::expectPoint;

using test::kPi;
using test::kHalfPi;

// Centre (50, 50), radius 10, span 4.
std::unique_ptr<CircularRibbon> quarter(float start, float end, bool positive,
                                        bool outwards = true)
{
    auto r = std::make_unique<CircularRibbon>(50, 50, 10, start, end, positive, outwards);
    // The constructor takes no span, so it is set as a second step. Half of it lies on each side
    // of the spine: the band runs from 10 - 2 = 8 to 10 + 2 = 12.
    r->setSpan(4);
    return r;
}

TEST(CircularRibbon, WorkedQuarter)
{
    const std::unique_ptr<CircularRibbon> r = quarter(0, kHalfPi, true);
    EXPECT_EQ(RibbonType::CIRCULAR, r->getType());
    // A quarter of the circumference: 10 x pi / 2 = 15.708. At one sample per pixel that is 15
    // whole steps plus the first sample, hence 16; the span of 4 gives 4 steps and 5 samples.
    EXPECT_NEAR(15.708f, r->getSpineLength(), 1e-3f);
    EXPECT_EQ(16, r->getSpineSampleCount());
    EXPECT_EQ(5, r->getSpanSampleCount());
    // Spine points are fixed point with 16 fraction bits: the position (60, 50), then the unit
    // vector (1, 0) pointing away from the centre.
    EXPECT_EQ((SpinePoint{60 * 65536, 50 * 65536, 65536, 0}), r->getSpinePoints()[0]);
    EXPECT_EQ(FloatCartesianPoint(58, 50), r->getSampleLocation(0, 0));
    EXPECT_EQ(FloatCartesianPoint(62, 50), r->getSampleLocation(0, 4));
    // The box reaches 13 from the centre, one more than the outer radius of 12.
    EXPECT_EQ((BoundingBox{50, 50, 63, 63}), r->getBoundingBox());
    EXPECT_EQ(60u, r->getArea());
    const std::vector<ROISegment>& runs = r->getSegments();
    ASSERT_EQ(12u, runs.size());
    // A run is row, first column, last column. The last column here is 61, although the sample at
    // span index 4 lies at 62.
    EXPECT_EQ((ROISegment{50, 58, 61}), runs.front());
    EXPECT_EQ((ROISegment{61, 50, 52}), runs.back());
    expectPoint({60, 50}, r->getStartPoint());
    expectPoint({50, 60}, r->getEndPoint());
}

TEST(CircularRibbon, AngularRanges)
{
    struct Case {
        const char* name;
        float start;
        float end;
        bool positive;
        uint32_t area;
        int32_t spineSamples;
    };
    // The two angles alone do not fix the arc: from pi / 2 to 0 is one quarter backwards but three
    // quarters forwards. Equal angles mean the full circle, not an empty sector. The areas stay
    // exact multiples of the quarter's 60.
    const Case cases[] = {
        {"quarter", 0, kHalfPi, true, 60, 16},
        {"same quarter backwards", kHalfPi, 0, false, 60, 16},
        {"three quarters", kHalfPi, 0, true, 180, 48},
        {"wrapping right half", 3 * kHalfPi, kHalfPi, true, 120, 32},
        {"closed, positive", 0, 0, true, 240, 63},
        {"closed, negative", 1, 1, false, 240, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CircularRibbon> r = quarter(c.start, c.end, c.positive);
        EXPECT_EQ(c.area, r->getArea());
        EXPECT_EQ(c.spineSamples, r->getSpineSampleCount());
        EXPECT_EQ(c.start == c.end, r->isClosedLoop());
    }
    // Both directions of the same quarter give the same pixels.
    EXPECT_EQ(quarter(0, kHalfPi, true)->getSegments(), quarter(kHalfPi, 0, false)->getSegments());
}

TEST(CircularRibbon, BoundingBoxes)
{
    struct Case {
        const char* name;
        float start;
        float end;
        bool positive;
        BoundingBox box;
    };
    // Where a sector ends between the axes, the end itself can set the limit: for 2.5 to 0.5 the
    // bottom comes from 12 x sin 2.5 = 7.2, giving 57, since 12 x sin 0.5 = 5.8 is less. Where it
    // passes an axis, the limit is 13 from the centre, as in 50 - 13 = 37.
    const Case cases[] = {
        {"quarter", 0, kHalfPi, true, {50, 50, 63, 63}},
        {"closed", 0, 0, true, {37, 37, 63, 63}},
        {"wrapping right half", 3 * kHalfPi, kHalfPi, true, {50, 37, 63, 63}},
        {"left half", kHalfPi, 3 * kHalfPi, true, {37, 37, 50, 63}},
        {"left half backwards", 3 * kHalfPi, kHalfPi, false, {37, 37, 50, 63}},
        // Wrapping sectors whose ends lie between the axes: each axis the
        // sector passes is reached from the start side (pi, 3 pi / 2) or
        // from the end side (pi / 2, pi), never from both.
        {"wrapping from 2.5 to 0.5", 2.5f, 0.5f, true, {37, 37, 63, 57}},
        {"wrapping from 2.5 to 0.5 backwards", 0.5f, 2.5f, false, {37, 37, 63, 57}},
        {"wrapping from 6 to 3.5", 6.0f, 3.5f, true, {37, 45, 63, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CircularRibbon> r = quarter(c.start, c.end, c.positive);
        EXPECT_EQ(c.box, r->getBoundingBox());
        for (const ROISegment& s : r->getSegments()) {
            EXPECT_GE(s.row, c.box.top);
            EXPECT_LE(s.row, c.box.bottom);
            EXPECT_GE(s.fromColumn, c.box.left);
            EXPECT_LE(s.toColumn, c.box.right);
        }
    }
}

TEST(CircularRibbon, DiskWhenTheInnerRadiusClampsToZero)
{
    CircularRibbon r(10, 10, 3, 0, 0, true, true);
    // Inner radius 3 - 6 / 2 = 0 and outer radius 6, so the ring has no hole; pi x 36 = 113 is
    // close to the 112 pixels counted.
    r.setSpan(6);
    EXPECT_EQ(112u, r.getArea());
    // The list starts with a stale point to show that it is emptied, not left alone, when there is
    // no inner arc.
    std::vector<FloatCartesianPoint> inner = {{1, 1}};
    r.getInnerArcDisplayPoints(inner);
    EXPECT_TRUE(inner.empty());
    EXPECT_TRUE(r.isPointInROI({10, 10}));
}

TEST(CircularRibbon, AnglesAreStoredWithinOneTurn)
{
    struct Case {
        float given;
        float stored;
    };
    // -13 needs three whole turns added to reach 5.85, so a single correction by one turn would
    // not pass.
    const Case cases[] = {{-kHalfPi, 3 * kHalfPi}, {7.0f, 7.0f - 6.2831855f}, {0.5f, 0.5f},
                          {-13.0f, -13.0f + 3 * 6.2831855f}};
    for (const Case& c : cases) {
        const CircularRibbon r(0, 0, 5, c.given, c.given, true, true);
        EXPECT_NEAR(c.stored, r.getStartAngleRadians(), 1e-5f) << c.given;
    }
    EXPECT_EQ(5.0f, CircularRibbon(0, 0, -5, 0, 1, true, true).getSpineRadius());
}

TEST(CircularRibbon, SampleRatesPerDegree)
{
    CircularRibbon r(0, 0, 10, 0, 0, true, true);
    const BoundingBox box = r.getBoundingBox();
    // One degree at radius 10 is 62.83 / 360 = 0.1745 pixels of arc, so one sample per degree is 1
    // / 0.1745 = 5.7296 samples per pixel. The rate is reported per pixel, which makes the
    // conversion depend on the radius.
    r.setSpineSampleRateInDegreesPerSample(1);
    EXPECT_NEAR(5.7296f, r.getSpineSampleRate(), 1e-4f);
    // One sample per degree is one sample per degree of arc, the same rate.
    r.setSpineSampleRateInSamplesPerDegree(1);
    EXPECT_NEAR(5.7296f, r.getSpineSampleRate(), 1e-4f);
    EXPECT_EQ(361, r.getSpineSampleCount());
    r.setSpineSampleRateInSamplesPerDegree(0.5f);
    EXPECT_NEAR(2.8648f, r.getSpineSampleRate(), 1e-4f);
    r.setSpineSampleRateInDegreesPerSample(2);
    EXPECT_NEAR(2.8648f, r.getSpineSampleRate(), 1e-4f);
    EXPECT_EQ(box, r.getBoundingBox());
}

TEST(CircularRibbon, DefaultHasDefinedFields)
{
    const CircularRibbon r;
    EXPECT_EQ(0.0f, r.getCenterX());
    EXPECT_EQ(0.0f, r.getCenterY());
    EXPECT_EQ(0.0f, r.getSpineRadius());
    EXPECT_EQ(0.0f, r.getStartAngleRadians());
    EXPECT_EQ(0.0f, r.getEndAngleRadians());
    EXPECT_TRUE(r.getScanPositiveDirection());
    EXPECT_TRUE(r.getScanOutwards());
    EXPECT_EQ(1.0f, r.getSpan());
    // Radius 0 with span 1 still has an outer radius of 0.5, so the box extends 1 to each side.
    EXPECT_EQ((BoundingBox{-1, -1, 1, 1}), r.getBoundingBox());
}

TEST(CircularRibbon, SpineAndSpanDirections)
{
    struct Case {
        const char* name;
        bool positive;
        bool outwards;
        FloatCartesianPoint secondSpine;  // spine sample 1
        FloatCartesianPoint firstSpan;    // span index 0 at spine sample 0
    };
    // Spine sample 1 is one pixel of arc from the start, which at radius 10 is 0.1 rad.
    const float c = 10 * std::cos(0.1f) + 50;
    const float s = 10 * std::sin(0.1f);
    const Case cases[] = {
        {"positive, outwards", true, true, {c, 50 + s}, {58, 50}},
        {"negative, outwards", false, true, {c, 50 - s}, {58, 50}},
        {"positive, inwards", true, false, {c, 50 + s}, {62, 50}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::unique_ptr<CircularRibbon> r = quarter(0, kPi, k.positive, k.outwards);
        // Span index 2 of 0 to 4 is the middle, on the spine itself. getImageCoordinate takes
        // spine and span in the same order and must agree with getSampleLocation at whole indices.
        expectPoint(k.secondSpine, r->getSampleLocation(1, 2), 1e-3f);
        expectPoint(k.firstSpan, r->getSampleLocation(0, 0), 1e-3f);
        expectPoint(k.firstSpan, r->getImageCoordinate({0, 0}), 1e-3f);
        expectPoint(k.secondSpine, r->getImageCoordinate({1, 2}), 1e-3f);
    }
}

TEST(CircularRibbon, PointMembership)
{
    const std::unique_ptr<CircularRibbon> r = quarter(0, kHalfPi, true);
    struct Case {
        FloatCartesianPoint p;
        bool inside;
    };
    // Both edge radii, 8 and 12, and both end angles count as inside. (57, 57) is 7 x 1.414 = 9.9
    // from the centre; (60, 49) has a fitting distance but an angle just below 0.
    const Case cases[] = {
        {{60, 50}, true},  {{58, 50}, true},  {{62, 50}, true},  {{62.1f, 50}, false},
        {{57.9f, 50}, false}, {{50, 60}, true}, {{57, 57}, true}, {{60, 49}, false},
        {{40, 50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, r->isPointInROI(c.p)) << c.p.x << "," << c.p.y;
}

TEST(CircularRibbon, DisplayArcs)
{
    const std::unique_ptr<CircularRibbon> r = quarter(0, kHalfPi, true);
    std::vector<FloatCartesianPoint> spine;
    r->getSpineArcDisplayPoints(spine);
    ASSERT_EQ(16u, spine.size());  // one pixel of arc apart over 15.7 pixels
    expectPoint({60, 50}, spine.front());
    std::vector<FloatCartesianPoint> outer;
    r->getOuterArcDisplayPoints(outer);
    // Point counts follow the length of the arc drawn: 12 x pi / 2 = 18.85 gives 19, and 8 x pi /
    // 2 = 12.57 gives 13.
    ASSERT_EQ(19u, outer.size());
    expectPoint({62, 50}, outer.front());
    std::vector<FloatCartesianPoint> inner;
    r->getInnerArcDisplayPoints(inner);
    EXPECT_EQ(13u, inner.size());

    const std::unique_ptr<CircularRibbon> back = quarter(kHalfPi, 0, false);
    // The list still holds 16 points from before, so a size of 16 afterwards shows that it is
    // replaced, not extended.
    back->getSpineArcDisplayPoints(spine);
    ASSERT_EQ(16u, spine.size());
    expectPoint({50, 60}, spine.front());
    EXPECT_GT(spine[1].x, 50.0f);
    std::vector<FloatCartesianPoint> none = {{1, 1}};
    r->getArcDisplayPoints(0, none);
    EXPECT_TRUE(none.empty());
}

TEST(CircularRibbon, TransformScaleAndClone)
{
    const std::unique_ptr<CircularRibbon> moved = quarter(0, kHalfPi, true);
    // The mask covers 2 x 2 pixels, columns 58 and 59 in rows 50 and 51, so 60 - 4 = 56 remain.
    moved->addMask(RectangularROI({58, 50}, {59, 51}));
    EXPECT_EQ(56u, moved->getMaskedArea());
    // The shift is taken before the rotation: (50, 50) moves to (55, 50), which is the pivot, so
    // the turn by pi / 2 changes only the angles. In the other order the centre would end at (60,
    // 45).
    moved->applyTransform(PointTransform({5, 0}, {55, 50}, kHalfPi));
    EXPECT_EQ(55.0f, moved->getCenterX());
    EXPECT_EQ(50.0f, moved->getCenterY());
    EXPECT_NEAR(kHalfPi, moved->getStartAngleRadians(), 1e-6f);
    EXPECT_NEAR(kPi, moved->getEndAngleRadians(), 1e-6f);
    EXPECT_EQ(4.0f, moved->getSpan());
    EXPECT_EQ(60u, moved->getArea());
    EXPECT_EQ((BoundingBox{42, 50, 55, 63}), moved->getBoundingBox());

    const std::unique_ptr<CircularRibbon> scaled = quarter(0, kHalfPi, true);
    // The rate is per pixel, so it must stay 3 while centre, radius and span double.
    scaled->setSpineSampleRate(3);
    scaled->scaleUp(2);
    EXPECT_EQ(100.0f, scaled->getCenterX());
    EXPECT_EQ(20.0f, scaled->getSpineRadius());
    EXPECT_EQ(8.0f, scaled->getSpan());
    EXPECT_EQ(3.0f, scaled->getSpineSampleRate());
    EXPECT_EQ(0.0f, scaled->getStartAngleRadians());

    const std::unique_ptr<AreaROI> copy(moved->clone());
    const auto* ribbon = dynamic_cast<const CircularRibbon*>(copy.get());
    ASSERT_NE(nullptr, ribbon);
    EXPECT_EQ(4.0f, ribbon->getSpan());
    EXPECT_EQ(moved->getMaskedSegments(), ribbon->getMaskedSegments());
    EXPECT_EQ(moved->getBoundingBox(), ribbon->getBoundingBox());
}

TEST(CircularRibbon, NoSoftwareSampledImageAndBoxFieldOfView)
{
    const std::unique_ptr<CircularRibbon> r = quarter(0, kHalfPi, true);
    Image<unsigned char> source(100, 100, static_cast<unsigned char>(5));
    Image<unsigned char> target(3, 3, static_cast<unsigned char>(9));
    EXPECT_EQ(0, r->computeSampledImage(source, target));
    EXPECT_EQ(3, target.width);
    EXPECT_EQ(9, target.pixels[4]);
    // The limits are inclusive, a lower one followed by its upper one. They are held against the
    // bounding box, so 62 fails although the last pixel column is 61.
    EXPECT_TRUE(r->fitsWithinFOV(50, 63, 50, 63));
    EXPECT_FALSE(r->fitsWithinFOV(51, 63, 50, 63));
    EXPECT_FALSE(r->fitsWithinFOV(50, 62, 50, 63));
}

TEST(CircularRibbon, Summary)
{
    // The capture must be in place before printSummary writes. Angles are printed in degrees, and
    // the two false flags show as neg and int.
    ConsoleCapture capture;
    quarter(0, kHalfPi, false, false)->printSummary();
    EXPECT_EQ("CircularRibbon: Center=(50.00,50.00), Radius=(10.00), Range=(0.00,90.00 deg [neg, "
              "int])\n",
              capture.text());
}

}  // namespace
}  // namespace lmsx
