/*
 * Checks the fitting of affine transforms to point pairs, and of a pure scale to two distances.
 * The number of pairs sets the kind of fit: one gives a translation, two a similarity, and three
 * or more a least-squares affine. Each fit returns a status and writes its transform to an output
 * argument. On refusal the point and two-point affine fits reset that output to the identity,
 * whereas the scale fit leaves it untouched. Outputs are therefore often preset to a scale of 3,
 * so that a reset can be told from no change.
 */
#include "vision/Math/Transform/TransformUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lmsx {
namespace {

using Points = std::vector<FloatCartesianPoint>;

void expectNear(const FloatCartesianPoint& p, const FloatCartesianPoint& q, float tolerance = 1e-3f)
{
    EXPECT_NEAR(p.x, q.x, tolerance);
    EXPECT_NEAR(p.y, q.y, tolerance);
}

void expectUnity(const AffineTransform& t)
{
    // The reverse coefficients are compared with those of a fresh transform as well, so a reset
    // that left the old inverse behind would fail.
    EXPECT_TRUE(t.isUnity());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.getReverseCoefficient(i), AffineTransform().getReverseCoefficient(i)) << i;
}

// A transform that is not the identity, to see whether a fit resets it.
AffineTransform somethingElse()
{
    return AffineTransform::makeScalingTransform(3.0f);
}

TEST(TransformUtilities, FitToPointsRefusesBadInput)
{
    struct Case {
        Points source;
        Points target;
        int status;
    };
    // Each refusal has its own status, and two empty lists count as no points, not as a mismatch.
    // The image-sized sources lie on one line: from (17, 23) the steps are (100, 37) and (300,
    // 111), three times the first. Such points leave the mapping across the line undetermined.
    // With two pairs, coincidence on either side is enough to refuse.
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, {{0, 0}}, FIT_LENGTH_MISMATCH},
        {{}, {}, FIT_NO_POINTS},
        {{{0, 0}, {1, 1}, {2, 2}}, {{5, 5}, {6, 7}, {1, 0}}, FIT_NO_SOLUTION},
        // Collinear with image-sized coordinates: the inversion's absolute
        // determinant test alone would let this through.
        {{{17, 23}, {117, 60}, {317, 134}}, {{0, 0}, {10, 0}, {0, 10}}, FIT_NO_SOLUTION},
        {{{400.5f, 300.25f}, {500.5f, 337.25f}, {700.5f, 411.25f}, {600.5f, 374.25f}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         FIT_NO_SOLUTION},
        {{{4, 4}, {4, 4}, {4, 4}}, {{0, 0}, {1, 0}, {0, 1}}, FIT_NO_SOLUTION},
        {{{3, 3}, {3, 3}}, {{0, 0}, {5, 5}}, FIT_DEGENERATE_PAIR},
        {{{0, 0}, {3, 3}}, {{5, 5}, {5, 5}}, FIT_DEGENERATE_PAIR},
    };
    for (const Case& c : cases) {
        AffineTransform out = somethingElse();
        EXPECT_EQ(fitTransformToPoints(c.source, c.target, &out), c.status) << c.source.size();
        expectUnity(out);
    }
}

TEST(TransformUtilities, FitToOnePointTranslates)
{
    AffineTransform out;
    ASSERT_EQ(fitTransformToPoints({{2, 3}}, {{12, -1}}, &out), FIT_OK);
    // The offset is target minus source, (12 - 2, -1 - 3) = (10, -4), and it applies to every
    // point alike.
    expectNear(out.apply(FloatCartesianPoint(0, 0)), FloatCartesianPoint(10, -4));
    expectNear(out.apply(FloatCartesianPoint(2, 3)), FloatCartesianPoint(12, -1));
}

TEST(TransformUtilities, FitToTwoPointsIsSimilarity)
{
    struct Case {
        Points source;
        Points target;
    };
    // The first pair turns a vector of length 10 along x into one of length 20 along y: a quarter
    // turn at scale 2. The second turns (40, 30) into (-50, 0), both of length 50, so its scale is
    // 1. The third is the identity.
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, {{5, 5}, {5, 25}}},
        {{{100, 50}, {140, 80}}, {{-3, 7}, {-53, 7}}},
        {{{1, 1}, {2, 1}}, {{1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        AffineTransform out;
        ASSERT_EQ(fitTransformToPoints(c.source, c.target, &out), FIT_OK);
        expectNear(out.apply(c.source[0]), c.target[0]);
        expectNear(out.apply(c.source[1]), c.target[1]);
        // No reflection, no shear: a positive determinant with equal scales.
        EXPECT_GT(out.computeForwardDeterminant(), 0.0f);
        // Coefficients 0 and 1 are the image of the x axis, and 2 and 3 that of the y axis. A
        // rotation with one scale has the form (a, b, -b, a), which these two lines check.
        EXPECT_NEAR(out.getForwardCoefficient(0), out.getForwardCoefficient(3), 1e-5f);
        EXPECT_NEAR(out.getForwardCoefficient(1), -out.getForwardCoefficient(2), 1e-5f);
    }
}

TEST(TransformUtilities, FitToManyPointsIsLeastSquares)
{
    // Coefficients from an exact solution of the normal equations (the
    // least-squares answer numpy.linalg.lstsq gives for these pairs).
    const Points source = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}};
    const Points target = {{3, 1}, {23.5f, 4}, {1, 21}, {21, 24}, {12, 12.5f}};
    // The order is x' = c0 * x + c2 * y + c4 and y' = c1 * x + c3 * y + c5. Point (10, 0) maps to
    // x' = 20.25 + 3.1 = 23.35 while its target is 23.5: the five pairs fit no affine exactly, so
    // a small error remains.
    const float expected[6] = {2.025f, 0.3f, -0.225f, 2.0f, 3.1f, 1.0f};
    AffineTransform out;
    ASSERT_EQ(fitTransformToPoints(source, target, &out), FIT_OK);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out.getForwardCoefficient(i), expected[i], 1e-5f) << i;
}

TEST(TransformUtilities, FitToThreePointsIsExact)
{
    const float a[6] = {0.9f, 0.2f, -0.3f, 1.1f, 40.0f, -12.0f};
    const AffineTransform truth(a);
    // Three points off one line give six equations for six coefficients, so the fit must return
    // the transform that made the targets.
    const Points source = {{10, 20}, {600, 40}, {300, 450}};
    Points target;
    for (const FloatCartesianPoint& p : source)
        target.push_back(truth.apply(p));
    AffineTransform out;
    ASSERT_EQ(fitTransformToPoints(source, target, &out), FIT_OK);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out.getForwardCoefficient(i), a[i], 1e-3f) << i;
}

TEST(TransformUtilities, FitAffineToTwoPointsMapsBothPairs)
{
    struct Case {
        FloatCartesianPoint p0, p1, q0, q1;
        bool reflect;
    };
    // Two pairs allow exactly two similarities, one direct and one mirrored across the line
    // through the points. Both agree on that line, which is why the same points appear with either
    // value of reflect.
    const Case cases[] = {
        {{0, 0}, {100, 0}, {0, 0}, {0, 10}, false},
        {{0, 0}, {100, 0}, {0, 0}, {0, 10}, true},
        {{120, 80}, {520, 380}, {1.5f, -2}, {41.5f, 28}, false},
        {{120, 80}, {520, 380}, {1.5f, -2}, {41.5f, 28}, true},
        {{5, 5}, {5, 6}, {5, 5}, {5, 6}, false},
    };
    for (const Case& c : cases) {
        AffineTransform out = somethingElse();
        ASSERT_EQ(fitAffineToTwoPoints(c.p0, c.p1, c.q0, c.q1, c.reflect, out), FIT_OK);
        expectNear(out.apply(c.p0), c.q0);
        expectNear(out.apply(c.p1), c.q1);
        // The reverse mapping is checked too, because the output has to work in both directions.
        expectNear(out.applyReverse(c.q1), c.p1);
        // A mirrored fit flips the orientation of everything else.
        EXPECT_EQ(out.computeForwardDeterminant() < 0, c.reflect);
    }
}

TEST(TransformUtilities, FitAffineCalibrationExample)
{
    // Native (0, 0) and (100, 0) on real (0, 0) and (0, 10): a tenth scale
    // and a quarter turn.
    AffineTransform out;
    ASSERT_EQ(fitAffineToTwoPoints({0, 0}, {100, 0}, {0, 0}, {0, 10}, false, out), FIT_OK);
    expectNear(out.apply(FloatCartesianPoint(50, 0)), FloatCartesianPoint(0, 5), 1e-4f);
    // This point is off the fitted line and so settles the handedness: the direct fit sends it to
    // (-10, 0), where a mirrored one would give (10, 0).
    expectNear(out.apply(FloatCartesianPoint(0, 100)), FloatCartesianPoint(-10, 0), 1e-4f);
}

TEST(TransformUtilities, FitAffineRefusesCoincidentPoints)
{
    struct Case {
        FloatCartesianPoint p0, p1, q0, q1;
        bool reflect;
    };
    // Coincident sources give no scale or direction. Coincident targets would give scale 0, which
    // has no inverse.
    const Case cases[] = {
        {{3, 4}, {3, 4}, {0, 0}, {1, 1}, false},
        {{3, 4}, {3, 4}, {0, 0}, {1, 1}, true},
        {{0, 0}, {10, 0}, {7, 7}, {7, 7}, false},  // no reversible calibration
    };
    for (const Case& c : cases) {
        AffineTransform out = somethingElse();
        EXPECT_EQ(fitAffineToTwoPoints(c.p0, c.p1, c.q0, c.q1, c.reflect, out), FIT_DEGENERATE_PAIR);
        expectUnity(out);
    }
}

TEST(TransformUtilities, FitScaleUsesOnlyDistances)
{
    struct Case {
        FloatCartesianPoint p0, p1, q0, q1;
        float scale;
    };
    // The scale is target distance over source distance: (3, 4) has length 5 and (6, 8) has length
    // 10, giving 2. The third case turns the segment by a quarter and still gives 1, since
    // direction is ignored.
    const Case cases[] = {
        {{0, 0}, {3, 4}, {10, 10}, {16, 18}, 2.0f},
        {{100, 100}, {100, 110}, {-5, 0}, {-5, 2.5f}, 0.25f},
        {{0, 0}, {1, 0}, {0, 0}, {0, 1}, 1.0f},
    };
    for (const Case& c : cases) {
        AffineTransform out;
        ASSERT_EQ(fitScaleTransformToTwoPoints(c.p0, c.p1, c.q0, c.q1, out), FIT_OK);
        // The origin must stay put exactly, hence the tolerance of 0. The fit adds no translation,
        // so p0 need not land on q0.
        expectNear(out.apply(FloatCartesianPoint(0, 0)), FloatCartesianPoint(0, 0), 0.0f);
        expectNear(out.apply(FloatCartesianPoint(1, -2)), FloatCartesianPoint(c.scale, -2 * c.scale), 1e-6f);
    }
}

TEST(TransformUtilities, FitScaleRefusalLeavesOutput)
{
    // One pass makes the source points coincide and the other the target points. The scale of 3
    // set beforehand must survive both.
    for (const bool sourceCoincides : {true, false}) {
        AffineTransform out = somethingElse();
        const FloatCartesianPoint p1 = sourceCoincides ? FloatCartesianPoint(1, 1) : FloatCartesianPoint(2, 1);
        const FloatCartesianPoint q1 = sourceCoincides ? FloatCartesianPoint(4, 4) : FloatCartesianPoint(0, 0);
        EXPECT_EQ(fitScaleTransformToTwoPoints({1, 1}, p1, {0, 0}, q1, out), FIT_DEGENERATE_PAIR);
        EXPECT_EQ(out.getForwardCoefficient(0), 3.0f);
    }
}

}  // namespace
}  // namespace lmsx
