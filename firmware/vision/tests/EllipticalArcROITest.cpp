/*
 * Checks a region that samples an elliptical arc as a grid, with concentric paths as rows and
 * samples along the arc as columns. Construction validates the parameters and fixes the grid's
 * size; computePaths or computePathsShell then fills in the points, and the transforms map that
 * base grid to new positions. The expected figures come from plain circle geometry, so most cases
 * can be worked out by hand. Where a constructor or method may print an error, a ConsoleCapture is
 * alive during the call, either to compare the text or to keep it out of the test output.
 */
#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "vxworks/console.h"
#include "PointTestSupport.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::expectPoint;

using test::kPi;
using test::kHalfPi;

// Equal semi-axes and no rotation, so a point's parameter equals its angle and the distance from
// the centre equals the radius.
FloatCartesianEllipse circle(float cx, float cy, float r)
{
    return FloatCartesianEllipse(FloatCartesianPoint(cx, cy), r, r, 0.0);
}

float distance(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(EllipticalArcROI, Dimensions)
{
    struct Case {
        const char* name;
        float radius;
        float start;
        float stop;
        int direction;
        int width;
        int rate;
        int samples;
        int paths;
    };
    // Samples are the arc length times the rate, rounded up: 2 pi x 100 = 628.3 gives 629, and a
    // quarter of radius 50 is 78.5, giving 79. Direction 0 takes the other way round, 235.6,
    // giving 236. Angles only 0.0001 apart count as a full turn. Paths are (width + 1) / 2, so
    // widths 1, 3 and 5 give 1, 2 and 3.
    const Case cases[] = {
        {"full circle", 100, 0, 0, 1, 5, 1, 629, 3},
        {"nearly equal angles", 100, 0.5f, 0.5001f, 1, 1, 1, 629, 1},
        {"quarter", 50, 0, kHalfPi, 1, 1, 1, 79, 1},
        {"three quarters the other way", 50, 0, kHalfPi, 0, 3, 1, 236, 2},
        {"rate 3", 100, 0, 0, 1, 1, 3, 1885, 1},
        {"rate 5 counts as 1", 100, 0, 0, 1, 1, 5, 629, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture quiet;
        const EllipticalArcROI region(circle(200, 200, c.radius), c.start, c.stop, c.direction,
                                      c.width, c.rate);
        EXPECT_EQ(c.samples, region.getWidth());
        EXPECT_EQ(c.paths, region.getHeight());
        // With an even number of paths the division rounds toward the outside: two paths make path
        // 0 the primary one.
        EXPECT_EQ((c.paths - 1) / 2, region.GetPrimaryPathIndex());
    }
}

// The largest arcs whose every path lies in a 1280 x 1024 image (corners
// within 1 .. 1278 and 1 .. 1022 about the centre (640, 512)), sampled at
// rate 4, are built; a band far wider than any image leaves no grid.
TEST(EllipticalArcROI, GridIsBoundedByWhatAnImageHolds)
{
    struct Case {
        const char* name;
        float a;
        float b;
        int width;
        bool built;
    };
    // Paths lie two pixels apart, so a band reaches well beyond its primary ellipse. Width 637
    // gives 319 paths with the primary at index 159; the outermost is 318 pixels further out, with
    // semi-axes 638 and 508. Width 1017 gives 509 paths and an outermost ellipse of 636 by 510.
    // Both still fit about (640, 512).
    const Case cases[] = {
        {"circle as large as the image is high", 510, 510, 1, true},
        {"ellipse as large as the image", 638, 510, 1, true},
        {"band of 319 paths, about the most points an image holds", 320, 190, 637, true},
        {"band filling the image's height", 128, 2, 1017, true},
        {"band of 16,384 paths", 640, 640, 32767, false},
        {"band of 2,048 paths", 320, 320, 4095, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture quiet;
        EllipticalArcROI region(FloatCartesianEllipse(FloatCartesianPoint(640, 512), c.a, c.b, 0.0), 0.0f, 0.0f, 1,
                                c.width, 4);
        EXPECT_EQ(c.built, region.hasGrid());
        // A refused grid reports zero in both dimensions, so there are no points to compute or to
        // place in the image.
        if (!c.built) {
            EXPECT_EQ(0, region.getWidth());
            EXPECT_EQ(0, region.getHeight());
            continue;
        }
        region.computePaths();
        EXPECT_TRUE(region.fitsWithinFOV(0, 1279, 0, 1023));
    }
}

TEST(EllipticalArcROI, InvalidParametersAreReportedAndReplaced)
{
    struct Case {
        const char* name;
        FloatCartesianEllipse ellipse;
        float start;
        float stop;
        int rate;
        const char* message;
        float storedStart;
        float storedStop;
        int storedRate;
    };
    // One bad angle resets both: a start of 3.2 also discards the valid stop of 1.0, which leaves
    // 0 and 0. A bad theta or rate leaves the angles alone. The messages are compared in full,
    // including the space before the newline, and the valid rate of 4 must print nothing.
    const Case cases[] = {
        {"start beyond pi", circle(50, 50, 20), 3.2f, 1.0f, 1,
         "EllipticalArcROI() ERROR - Invalid start angle: 3.200000 \n", 0, 0, 1},
        {"stop below -pi", circle(50, 50, 20), 1.0f, -3.2f, 1,
         "EllipticalArcROI() ERROR - Invalid stop angle: -3.200000 \n", 0, 0, 1},
        {"theta", FloatCartesianEllipse({50, 50}, 20, 10, 4.0), 0, 1, 1,
         "EllipticalArcROI() ERROR - Invalid ellipse theta: 4.000000 \n", 0, 1, 1},
        {"rate", circle(50, 50, 20), 0, 1, 5,
         "EllipticalArcROI() ERROR - Invalid sample rate: 5 \n", 0, 1, 1},
        {"rate 4 is fine", circle(50, 50, 20), 0, 1, 4, "", 0, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture capture;
        const EllipticalArcROI region(c.ellipse, c.start, c.stop, 1, 1, c.rate);
        EXPECT_EQ(c.message, capture.text());
        EXPECT_EQ(c.storedStart, region.getStartAngle());
        EXPECT_EQ(c.storedStop, region.getStopAngle());
        EXPECT_EQ(c.storedRate, region.getSampleRate());
        // Only the range of the replaced theta is pinned here, not its value.
        EXPECT_GE(region.getEllipse().myTheta, -kPi);
        EXPECT_LE(region.getEllipse().myTheta, kPi);
    }
}

TEST(EllipticalArcROI, BadSemiAxesLeaveAOneSampleRegion)
{
    // Covers zero, negative, too large and not-a-number. One bad axis clears both, although b = 10
    // would be acceptable alone.
    for (float a : {0.0f, -5.0f, 30001.0f, NAN}) {
        SCOPED_TRACE(a);
        ConsoleCapture capture;
        EllipticalArcROI region(FloatCartesianEllipse({50, 50}, a, 10, 0), 0, 1, 1, 1, 1);
        // A result of 0 from find means the text begins with this message. The number after it
        // differs with each axis, so only the fixed part is compared.
        EXPECT_EQ(0, capture.text().find("EllipticalArcROI ERROR - Invalid params a: "));
        EXPECT_NE(std::string::npos, capture.text().find("Invalid arclen"));
        EXPECT_EQ(0.0f, region.getEllipse().myA);
        EXPECT_EQ(0.0f, region.getEllipse().myB);
        EXPECT_EQ(1, region.getWidth());
        // With both axes at zero the arc shrinks to a point, so the single sample lies on the
        // centre.
        region.computePaths();
        expectPoint({50, 50}, region.GetPoint(0, 0), 1e-4f);
    }
}

TEST(EllipticalArcROI, ConcentricPathsShrinkInwardButNotBelowFive)
{
    struct Case {
        float radius;
        int width;
        std::vector<float> radii;  // path 0 outermost
    };
    // Each path is two pixels smaller than the one outside it. Radius 8 with width 21 gives 11
    // paths with the primary at index 5, so path 0 has radius 8 + 10 = 18. Path 6 has radius 6;
    // path 7 would have 4, below the limit of 5, so it and the rest repeat 6.
    const Case cases[] = {
        {100, 5, {102, 100, 98}},
        {8, 21, {18, 16, 14, 12, 10, 8, 6, 6, 6, 6, 6}},
        // Even the primary path would fall below 5: it repeats path 0's radius.
        {4, 5, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        EllipticalArcROI region(circle(200, 200, c.radius), 0, 0, 1, c.width, 1);
        region.computePaths();
        const std::vector<float>& radii = c.radii;
        ASSERT_EQ(static_cast<int>(radii.size()), region.getHeight());
        for (int p = 0; p < region.getHeight(); ++p) {
            // Every seventh sample is enough to show that the radius holds along the path.
            for (int s = 0; s < region.getWidth(); s += 7)
                EXPECT_NEAR(radii[p], distance({200, 200}, region.GetPoint(p, s)), 0.01f)
                    << "path " << p << " sample " << s;
        }
    }
}

TEST(EllipticalArcROI, SamplesRunInTheChosenDirection)
{
    struct Case {
        const char* name;
        FloatCartesianEllipse ellipse;
        float start;
        float stop;
        int direction;
        FloatCartesianPoint first;
        FloatCartesianPoint second;  // roughly, to tell the direction
        FloatCartesianPoint last;
    };
    // Direction 1 increases the angle, which moves from (150, 100) toward larger y; direction 0
    // decreases it. The first and last samples must sit on the start and stop angles themselves,
    // hence the tighter tolerance for them. In the turned case the long axis points along y, so
    // angle 0 lands on (100, 140).
    const Case cases[] = {
        {"quarter, increasing", circle(100, 100, 50), 0, kHalfPi, 1, {150, 100}, {150, 101}, {100, 150}},
        {"quarter, decreasing", circle(100, 100, 50), kHalfPi, 0, 0, {100, 150}, {101, 150}, {150, 100}},
        {"long way round", circle(100, 100, 50), 0, kHalfPi, 0, {150, 100}, {150, 99}, {100, 150}},
        // From -3 down through -pi and 0 to -1 (4.28 rad): the parameter
        // passes -2 pi and must wrap back onto the table.
        {"decreasing past -2 pi", circle(100, 100, 50), -3, -1, 0, {50.5f, 92.94f}, {50.37f, 93.93f},
         {127.02f, 57.93f}},
        {"turned ellipse", FloatCartesianEllipse({100, 100}, 40, 20, kHalfPi), 0, kHalfPi, 1,
         {100, 140}, {99.5f, 140}, {80, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipticalArcROI region(c.ellipse, c.start, c.stop, c.direction, 1, 1);
        region.computePaths();
        const int last = region.getWidth() - 1;
        expectPoint(c.first, region.GetPoint(0, 0), 0.1f);
        // Neighbouring samples are about one pixel apart, so a step the wrong way would miss by
        // about two. A tolerance of 0.5 still tells the directions apart.
        expectPoint(c.second, region.GetPoint(0, 1), 0.5f);
        expectPoint(c.last, region.GetPoint(0, last), 0.1f);
    }
}

// Width 9 gives five paths, with the primary at index 2. The shell must match the full computation
// exactly on paths 0, 2 and 4, while paths 1 and 3 hold the ellipse's centre instead of arc
// points.
TEST(EllipticalArcROI, ShellComputesOnlyTheOuterPrimaryAndInnerPaths)
{
    EllipticalArcROI full(circle(100, 100, 40), 0, 0, 1, 9, 1);
    EllipticalArcROI shell(circle(100, 100, 40), 0, 0, 1, 9, 1);
    full.computePaths();
    shell.computePathsShell();
    ASSERT_EQ(5, shell.getHeight());
    for (int p = 0; p < 5; ++p) {
        for (int s = 0; s < shell.getWidth(); s += 13) {
            if (p == 0 || p == 2 || p == 4)
                EXPECT_EQ(full.GetPoint(p, s), shell.GetPoint(p, s));
            else
                EXPECT_EQ(FloatCartesianPoint(100, 100), shell.GetPoint(p, s));
        }
    }
}

TEST(EllipticalArcROI, TransformsMapTheBaseGrid)
{
    EllipticalArcROI region(circle(100, 100, 40), 0, kHalfPi, 1, 5, 1);
    region.computePaths();
    const FloatCartesianPoint base = region.GetPoint(1, 10);
    // The arguments are the translation, the pivot and the angle, so this is a pure shift.
    const PointTransform shift({3, -2}, {0, 0}, 0.0f);
    region.applyTransform(shift);
    // Applying the same shift twice must move the point only once, because each call starts from
    // the base grid and not from the previous result.
    region.applyTransform(shift);
    EXPECT_EQ(base + FloatCartesianPoint(3, -2), region.GetPoint(1, 10));

    // Width 7 gives four paths with the primary at index 1. The skeleton transform moves the outer
    // and primary paths and the two ends of the inner path; path 2 and the middle of path 3 must
    // keep their old positions.
    EllipticalArcROI skeleton(circle(100, 100, 40), 0, kHalfPi, 1, 7, 1);
    skeleton.computePaths();
    const int last = skeleton.getWidth() - 1;
    const FloatCartesianPoint untouched = skeleton.GetPoint(2, 5);
    const FloatCartesianPoint innerMiddle = skeleton.GetPoint(3, 5);
    skeleton.applyTransformSkeleton(shift);
    EXPECT_EQ(untouched, skeleton.GetPoint(2, 5));
    EXPECT_EQ(innerMiddle, skeleton.GetPoint(3, 5));
    EXPECT_NE(untouched, skeleton.GetPoint(0, 5));
    // A fresh region supplies the unshifted positions, since the skeleton's own points have
    // already been moved.
    for (const auto& [p, s] : {std::pair{0, 5}, {1, 7}, {3, 0}, {3, last}}) {
        EllipticalArcROI reference(circle(100, 100, 40), 0, kHalfPi, 1, 7, 1);
        reference.computePaths();
        EXPECT_EQ(reference.GetPoint(p, s) + FloatCartesianPoint(3, -2), skeleton.GetPoint(p, s));
    }
}

// A default-constructed region has no base grid. Each transform must report this under its own
// name and return.
TEST(EllipticalArcROI, TransformWithoutBaseGridIsReported)
{
    EllipticalArcROI region;
    ConsoleCapture capture;
    region.applyTransform(UNITY_TRANSFORM);
    region.applyTransformSkeleton(UNITY_TRANSFORM);
    EXPECT_EQ("EllipticalArcROI::applyTransform() ERROR - NULL base path \n"
              "EllipticalArcROI::applyTransformSkeleton() ERROR - NULL base path \n",
              capture.text());
}

TEST(EllipticalArcROI, DistancesAlongThePrimaryPath)
{
    EllipticalArcROI region(circle(200, 200, 100), 0, 0, 1, 3, 1);
    region.computePaths();
    EXPECT_TRUE(region.IsRoi360Degrees());
    // From the first to the last sample is the whole circumference, 628.3, not the tiny gap that
    // closes the circle. The next line passes the positions in falling order and still expects
    // 100.
    EXPECT_NEAR(628.3f, region.distBetweenPts(0, 628), 0.5f);
    EXPECT_NEAR(100.0f, region.distBetweenPts(300, 200), 0.1f);
    // Positions outside the grid count as 0.
    EXPECT_EQ(region.distBetweenPts(0, 50), region.distBetweenPts(629, 50));
    EXPECT_EQ(region.distBetweenPts(0, 50), region.distBetweenPts(-1, 50));

    const FloatCartesianPoint centre = region.GetCenterPoint(0, 100);
    for (int k = 0; k < 100; ++k) {
        if (centre == region.GetPoint(1, k)) {
            EXPECT_NEAR(50.0f, region.distBetweenPts(0, k), 1.0f);
            EXPECT_LE(region.distBetweenPts(k, 100), 50.0f);
        }
    }
    // The middle of a 100-pixel stretch lies 50 pixels along, which is 0.5 rad at radius 100, so y
    // is about 247.9. The distance of 100 from the centre shows that the point is on the arc; the
    // midpoint of the chord would be only about 88 away.
    EXPECT_NEAR(100, distance({200, 200}, centre), 0.01f);
    EXPECT_NEAR(std::sin(0.5f) * 100 + 200, centre.y, 1.0f);
    // Without positions, the overload returns the centre of the ellipse instead of a point on the
    // arc.
    EXPECT_EQ(FloatCartesianPoint(200, 200), region.GetCenterPoint());
    // Storing a transform leaves the grid as it is; only the methods that ask for transformed
    // points or corners use it.
    region.StoreTform(PointTransform({1, 2}, {0, 0}, 0.0f));
    EXPECT_EQ(centre + FloatCartesianPoint(1, 2), region.GetCenterPointTransformed(0, 100));
}

TEST(EllipticalArcROI, FieldOfViewUsesTheCornersRelativeWithAOnePixelMargin)
{
    EllipticalArcROI region(circle(150, 150, 100), 0, 0, 1, 1, 1);
    region.computePaths();
    struct Case {
        int32_t minX, maxX, minY, maxY;
        bool fits;
    };
    // The corners run from 50 to 250 and are compared with the size of the window, not its
    // position. The upper corner must be at most maxX - minX - 1: a width of 251 allows 250, while
    // a width of 250 does not. The window from 100 to 352 is 252 wide, so it fits although the
    // circle starts at 50.
    const Case cases[] = {
        {0, 300, 0, 300, true},   {0, 251, 0, 251, true},
        {0, 250, 0, 251, false},  {0, 251, 0, 250, false},
        {20, 250, 0, 251, false},
        {100, 352, 0, 252, true}, // only the width counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, region.fitsWithinFOV(c.minX, c.maxX, c.minY, c.maxY))
            << c.minX << " " << c.maxX;
    // The stored transform moves the corners.
    region.StoreTform(PointTransform({-49.5f, 0}, {0, 0}, 0.0f));
    EXPECT_FALSE(region.fitsWithinFOV(0, 251, 0, 251));
    EllipseBoundingBox box;
    region.getBoundingBox(box);
    EXPECT_NEAR(0.5f, box.minX, 0.01f);
    EXPECT_NEAR(200.5f, box.maxX, 0.01f);
    EXPECT_NEAR(50.0f, box.minY, 0.01f);
    EXPECT_NEAR(250.0f, box.maxY, 0.01f);
}

TEST(EllipticalArcROI, PointFromAngleAndParameter)
{
    const EllipticalArcROI region(FloatCartesianEllipse({100, 100}, 40, 20, 0), 0, 1, 1, 1, 1);
    expectPoint({140, 100}, region.GetPointFromAngle(0), 1e-4f);
    expectPoint({100, 120}, region.GetPointFromAngle(kHalfPi), 1e-3f);
    // The limit lies slightly above pi, so 3.142 is accepted while 3.143 is refused and gives (0,
    // 0). The message rounds to two decimals and therefore shows 3.14.
    expectPoint({60, 100}, region.GetPointFromAngle(3.142f), 0.05f);
    ConsoleCapture capture;
    EXPECT_EQ(FloatCartesianPoint(0, 0), region.GetPointFromAngle(3.143f));
    EXPECT_EQ("EllipticalArcROI::GetPointFromAngle() ERROR - Invalid Angle (3.14) \n",
              capture.text());

    // One angle from each quadrant: with equal axes the parameter must equal the angle, sign
    // included. With axes 2 and 1 its tangent is scaled by a / b, so pi / 4 becomes atan(2).
    for (float angle : {0.3f, 2.0f, -2.0f, -0.7f})
        EXPECT_NEAR(angle, EllipticalArcROI::GetTParam(angle, 7, 7), 1e-5f) << angle;
    EXPECT_NEAR(std::atan(2.0f), EllipticalArcROI::GetTParam(kPi / 4, 2, 1), 1e-6f);
}

TEST(EllipticalArcROI, ArcLengthFollowsTheDirection)
{
    const EllipticalArcROI up(circle(0, 0, 10), 0, 1, 1, 1, 1);
    const EllipticalArcROI down(circle(0, 0, 10), 0, 1, 0, 1, 1);
    struct Case {
        float t1;
        float t2;
        float increasing;
        float decreasing;
    };
    // Lengths are in radians of the parameter, not pixels: 0.5 to 1.5 gives 1.0 although the
    // radius is 10. Against the direction the arc takes the rest of the turn, 2 pi - 1. Parameters
    // 0.0001 apart count as a full turn either way, as they do in the constructor.
    const Case cases[] = {
        {0.5f, 1.5f, 1.0f, 2 * kPi - 1.0f},
        {1.5f, 0.5f, 2 * kPi - 1.0f, 1.0f},
        {1.0f, 1.0001f, 6.2831855f, 6.2831855f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.increasing, up.GetArclen(c.t1, c.t2), 1e-5f);
        EXPECT_NEAR(c.decreasing, down.GetArclen(c.t1, c.t2), 1e-5f);
    }
}

// A clone has the grid's size and the corners at once, but its points read as (0, 0) until
// computePaths runs on it; after that they equal the source's exactly.
TEST(EllipticalArcROI, CloneKeepsParametersAndCorners)
{
    EllipticalArcROI region(FloatCartesianEllipse({80, 90}, 30, 20, 0.5), -1, 2, 0, 7, 2);
    region.computePaths();
    const std::unique_ptr<PathROI> copy(region.clone());
    auto* arc = dynamic_cast<EllipticalArcROI*>(copy.get());
    ASSERT_NE(nullptr, arc);
    EXPECT_EQ(region.getHeight(), arc->getHeight());
    EXPECT_EQ(region.getWidth(), arc->getWidth());
    EXPECT_EQ(region.getDirection(), arc->getDirection());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(region.getCorner(k), arc->getCorner(k));
    EXPECT_EQ(FloatCartesianPoint(0, 0), arc->GetPoint(1, 3));
    arc->computePaths();
    EXPECT_EQ(region.GetPoint(1, 3), arc->GetPoint(1, 3));
}

TEST(EllipticalArcROI, MinMaxCoversTheOuterAndInnerPaths)
{
    EllipticalArcROI region(circle(100, 100, 20), 0, 0, 1, 5, 1);
    // Width 5 puts the outermost path two pixels beyond radius 20, so the limits are 100 - 22 and
    // 100 + 22. Corner 0 holds both minima and corner 3 both maxima.
    region.computePaths();
    float minX, maxX, minY, maxY;
    region.getMinMax(minX, maxX, minY, maxY);
    EXPECT_NEAR(78, minX, 0.01f);
    EXPECT_NEAR(122, maxX, 0.01f);
    EXPECT_NEAR(78, minY, 0.01f);
    EXPECT_NEAR(122, maxY, 0.01f);
    expectPoint({78, 78}, region.getCorner(0), 0.01f);
    expectPoint({122, 122}, region.getCorner(3), 0.01f);
}

}  // namespace
}  // namespace lmsx
