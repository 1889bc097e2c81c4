/*
 * Checks how an edge point derives angle and strength from its deltas. The angle is computed on
 * first request and then cached, with angleCached telling whether the stored value is current, so
 * changing the deltas has to clear that flag.
 */
#include "vision/ImageProcessing/EdgePoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lmsx {
namespace {

TEST(EdgePoint, PositionOnlyPointsHaveAZeroCachedAngle)
{
    const EdgePoint fromInts(3, -2);
    const EdgePoint fromPoint(ImagePoint{4, 5});
    EXPECT_EQ(fromInts.angleCached, 1);
    EXPECT_EQ(fromInts.getGradientAngle(), 0.0f);
    EXPECT_EQ(fromPoint.x, 4);
    EXPECT_EQ(fromPoint.y, 5);
    EXPECT_EQ(fromPoint.getEdgeStrengthSquared(), 0u);
}

TEST(EdgePoint, GradientMeasures)
{
    struct Case {
        int32_t dx;
        int32_t dy;
        float angle;
        float strength;
        uint32_t squared;
    };
    const Case cases[] = {
        {3, 4, static_cast<float>(std::atan2(4.0, 3.0)), 1.25f, 25},
        {-400, 0, static_cast<float>(std::atan2(0.0, -400.0)), 100.0f, 160000},
        {0, -8, static_cast<float>(std::atan2(-8.0, 0.0)), 2.0f, 64},
        {-1020, -1020, static_cast<float>(std::atan2(-1020.0, -1020.0)),
         static_cast<float>(std::sqrt(2.0 * 1020 * 1020) * 0.25), 2080800},
    };
    // Strength is a quarter of the gradient length while the squared form is unscaled: (3, 4) has
    // length 5, giving 1.25 and 25. The deltas of -1020 are the 8-bit Sobel extreme, 4 * 255.
    for (const Case& c : cases) {
        const EdgePoint p(0, 0, c.dx, c.dy);
        EXPECT_EQ(p.angleCached, 0);
        EXPECT_FLOAT_EQ(p.getGradientAngle(), c.angle) << c.dx << "," << c.dy;
        EXPECT_EQ(p.angleCached, 1);
        EXPECT_FLOAT_EQ(p.getEdgeStrength(), c.strength);
        EXPECT_EQ(p.getEdgeStrengthSquared(), c.squared);
    }
}

TEST(EdgePoint, NewDeltasReplaceTheCachedAngle)
{
    EdgePoint p(1, 1, 1, 0);
    EXPECT_FLOAT_EQ(p.getGradientAngle(), 0.0f);
    p.setDeltas(0, 5);
    EXPECT_EQ(p.angleCached, 0);
    EXPECT_FLOAT_EQ(p.getGradientAngle(), static_cast<float>(std::atan2(5.0, 0.0)));
}

TEST(EdgePoint, SortsByGradientAngle)
{
    // The angles are pi/2, -3pi/4 and 0, so ascending order puts x = 1 first, then 2, then 0.
    std::vector<EdgePoint> points = {EdgePoint(0, 0, 0, 1), EdgePoint(1, 0, -1, -1), EdgePoint(2, 0, 1, 0)};
    std::sort(points.begin(), points.end(), gradientLesser);
    EXPECT_EQ(points[0].x, 1);
    EXPECT_EQ(points[1].x, 2);
    EXPECT_EQ(points[2].x, 0);
}

}  // namespace
}  // namespace lmsx
