/*
 * Checks a transform that first translates a point and then rotates it about a fixed origin,
 * together with its inverse. The angle decides whether any rotation happens, while the cached
 * cosine and sine decide how far it goes. Two tests overwrite that cache with values that
 * contradict the angle, to tell the two roles apart.
 */
#include "vision/Math/PointTransform.h"

#include <gtest/gtest.h>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;

TEST(PointTransform, ZeroAngleOnlyTranslatesWhateverTheCache)
{
    PointTransform t(FloatCartesianPoint(3, -2), FloatCartesianPoint(100, 100), 0.0f);
    t.myCos = 0.0f;  // inconsistent on purpose: myRot decides
    t.mySin = 1.0f;
    // Had the false cache been used, the translated point (4, -1) would have turned about (100,
    // 100) to (201, 4).
    EXPECT_EQ(t.apply(FloatCartesianPoint(1, 1)), FloatCartesianPoint(4, -1));
    EXPECT_EQ(t.applyReverse(FloatCartesianPoint(4, -1)), FloatCartesianPoint(1, 1));
}

TEST(PointTransform, FullTurnRotatesThroughCachedValues)
{
    // A full turn is not reduced to zero, so it takes the rotating branch. The result then follows
    // the cache, a quarter turn, and not the angle.
    PointTransform t(FloatCartesianPoint(0, 0), FloatCartesianPoint(0, 0), 2 * kPi);
    t.myCos = 0.0f;  // a quarter turn in the cache
    t.mySin = 1.0f;
    const FloatCartesianPoint p = t.apply(FloatCartesianPoint(1, 0));
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
}

TEST(PointTransform, TranslatesThenRotatesClockwiseAboutOrigin)
{
    // Quarter turn about (10, 0) after moving by (5, 0): (6, 0) -> (11, 0) -> (10, 1).
    const PointTransform t(FloatCartesianPoint(5, 0), FloatCartesianPoint(10, 0), kPi / 2);
    // The order matters: rotating first would take (6, 0) to (10, -4), and the translation would
    // then give (15, -4).
    const FloatCartesianPoint p = t.apply(FloatCartesianPoint(6, 0));
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

TEST(PointTransform, ReverseUndoesApply)
{
    struct Case {
        FloatCartesianPoint trans;
        FloatCartesianPoint origin;
        float angle;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0.3f},
        {{12.5f, -7}, {320, 240}, -1.2f},
        {{-100, 40}, {-3, 700}, kPi},
        {{1, 1}, {0.5f, 0.5f}, 5.0f},
    };
    const FloatCartesianPoint points[] = {{0, 0}, {639, 479}, {-20.25f, 13}};
    for (const Case& c : cases) {
        const PointTransform t(c.trans, c.origin, c.angle);
        for (const FloatCartesianPoint& p : points) {
            const FloatCartesianPoint back = t.applyReverse(t.apply(p));
            // Coordinates reach several hundred, where neighbouring floats are about 0.00006
            // apart, so the round trip is compared with a tolerance.
            EXPECT_NEAR(back.x, p.x, 1e-3f) << c.angle;
            EXPECT_NEAR(back.y, p.y, 1e-3f) << c.angle;
        }
    }
}

// A rotation origin alone does not count, since turning by zero about any point moves nothing.
// Either translation component or a small angle is enough.
TEST(PointTransform, TranslatedOrRotated)
{
    struct Case {
        PointTransform t;
        bool expected;
    };
    const Case cases[] = {
        {UNITY_TRANSFORM, false},
        {PointTransform(), false},
        {PointTransform({0, 0}, {50, 60}, 0), false},
        {PointTransform({0, 1}, {0, 0}, 0), true},
        {PointTransform({-1, 0}, {0, 0}, 0), true},
        {PointTransform({0, 0}, {0, 0}, 0.01f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t.isTranslatedOrRotated(), c.expected);
}

TEST(PointTransform, UnityTransformHasIdentityCache)
{
    EXPECT_EQ(UNITY_TRANSFORM.myCos, 1.0f);
    EXPECT_EQ(UNITY_TRANSFORM.mySin, 0.0f);
    EXPECT_EQ(UNITY_TRANSFORM.apply(FloatCartesianPoint(3, 4)), FloatCartesianPoint(3, 4));
}

TEST(PointTransform, PrintsSummaryLine)
{
    ConsoleCapture capture;
    PointTransform({1, 2}, {3, 4}, 0).printSummary();
    EXPECT_EQ(capture.text(),
              "myTrans(1.000000,2.000000); myRotOrig(3.000000,4.000000); myRot(0.000000); "
              "myCos(1.000000); mySin(0.000000)\n");
}

}  // namespace
}  // namespace lmsx
