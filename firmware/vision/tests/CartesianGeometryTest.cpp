/*
 * Checks averaging, angle comparison and polar sorting of float points against values worked out
 * by hand. The comparison and the sort are tested against one angle order, which starts at the
 * positive x axis and runs once round to just below a full turn. The shuffled sort test uses the
 * comparison itself as its judge, so a fault in the comparison can show up there too.
 */
#include "vision/Math/CartesianGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lmsx {
namespace {

TEST(CartesianGeometry, MeanPoint)
{
    const std::vector<FloatCartesianPoint> points = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {2.5f, 1.5f}};
    const FloatCartesianPoint mean = computeMeanPoint(points);
    EXPECT_FLOAT_EQ(mean.x, 2.1f);
    EXPECT_FLOAT_EQ(mean.y, 1.5f);
}

TEST(CartesianGeometry, MeanSumsInDoublePrecision)
{
    // In single precision the small values would vanish against 1e8.
    const std::vector<FloatCartesianPoint> points = {{1e8f, 0}, {1, 0}, {1, 0}, {1, 0}, {-1e8f, 0}};
    // The two large values cancel exactly in the sum, which leaves 3 / 5 = 0.6.
    EXPECT_FLOAT_EQ(computeMeanPoint(points).x, 0.6f);
}

TEST(CartesianGeometry, MeanOfNoPointsIsNaN)
{
    const FloatCartesianPoint mean = computeMeanPoint({});
    EXPECT_TRUE(std::isnan(mean.x));
    EXPECT_TRUE(std::isnan(mean.y));
}

TEST(CartesianGeometry, AngleIsLesserUsesFullTurn)
{
    struct Case {
        FloatCartesianPoint a;
        FloatCartesianPoint b;
        bool expected;
    };
    const Case cases[] = {
        {{1, -1}, {1, 1}, false},  // 7pi/4 against pi/4
        {{1, 1}, {1, -1}, true},
        {{0, 0}, {1, 0.001f}, true},  // the origin counts as angle 0
        {{-1, 0}, {0, -1}, true},     // pi against 3pi/2
        {{2, 0}, {5, 0}, false},      // equal angles
    };
    for (const Case& c : cases)
        EXPECT_EQ(angleIsLesser(c.a, c.b), c.expected) << c.a.x << "," << c.a.y;
}

TEST(CartesianGeometry, PolarSortOrdersByAngle)
{
    std::vector<FloatCartesianPoint> points = {{0, -2}, {0, 1}, {-3, 0}, {5, 0}, {1, 1}, {1, -1}};
    polarSort(points);
    const std::vector<FloatCartesianPoint> expected = {{5, 0}, {1, 1}, {0, 1}, {-3, 0}, {0, -2}, {1, -1}};
    EXPECT_EQ(points, expected);
}

TEST(CartesianGeometry, PolarSortPutsNaNPointsLast)
{
    const float nan = std::nanf("");
    std::vector<FloatCartesianPoint> points;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so i * 17 % 40 takes each value from 0 to 39 once, in
        // shuffled order. The largest angle is 0.15 * 39 = 5.85, still below a full turn.
        const float a = 0.15f * static_cast<float>((i * 17) % 40);
        points.emplace_back(std::cos(a), std::sin(a));
        if (i % 3 == 0)
            points.emplace_back(nan, 1.0f);
    }
    polarSort(points);
    size_t firstNaN = 0;
    while (firstNaN < points.size() && !std::isnan(points[firstNaN].x))
        ++firstNaN;
    // The loop above adds 40 finite points and 14 NaN ones, so the first NaN must sit at index 40.
    EXPECT_EQ(firstNaN, 40u);
    for (size_t i = 1; i < firstNaN; ++i)
        EXPECT_FALSE(angleIsLesser(points[i], points[i - 1])) << i;
    for (size_t i = firstNaN; i < points.size(); ++i)
        EXPECT_TRUE(std::isnan(points[i].x));
}

}  // namespace
}  // namespace lmsx
