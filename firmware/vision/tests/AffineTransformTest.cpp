/*
 * Checks how affine transforms map points and direction angles forward and back, how they compose,
 * when they count as reversible and what they print. The tests build transforms from the factories
 * or from six raw coefficients, and several of them loop over a table of cases. Computed points
 * are mostly compared within a tolerance, while copied coefficients must match exactly. The
 * printing tests read the console through a capture object that has to exist before the print
 * call.
 */
#include "vision/Math/Transform/AffineTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;

// The tolerance absorbs float rounding: kPi / 2 is not exactly a right angle, so the turned point
// (1, 0) gets an x close to 0 but not equal to it.
void expectNear(const FloatCartesianPoint& p, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// Exact comparison in both directions. It can't serve for nil transforms, because their reverse
// coefficients are NaN and NaN is unequal even to itself.
void expectSameCoefficients(const AffineTransform& a, const AffineTransform& b)
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a.getForwardCoefficient(i), b.getForwardCoefficient(i)) << i;
        EXPECT_EQ(a.getReverseCoefficient(i), b.getReverseCoefficient(i)) << i;
    }
}

TEST(AffineTransform, DefaultIsIdentity)
{
    const AffineTransform t;
    EXPECT_TRUE(t.isUnity());
    EXPECT_TRUE(t.isReversible());
    EXPECT_EQ(t.apply(FloatCartesianPoint(3, 4)), FloatCartesianPoint(3, 4));
    EXPECT_EQ(t.applyReverse(FloatCartesianPoint(3, 4)), FloatCartesianPoint(3, 4));
}

TEST(AffineTransform, NilTransformCollapsesEverything)
{
    const AffineTransform nil = AffineTransform::makeNilTransform();
    EXPECT_EQ(nil.apply(FloatCartesianPoint(12, -7)), FloatCartesianPoint(0, 0));
    EXPECT_FALSE(nil.isUnity());
    EXPECT_FALSE(nil.isReversible());
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isnan(nil.getReverseCoefficient(i))) << i;
}

TEST(AffineTransform, Reversibility)
{
    struct Case {
        AffineTransform t;
        bool reversible;
    };
    // Scaling both axes by s gives a determinant of s * s, so the first two rows put the limit
    // between 1e-10 and 1e-8. The reflection has determinant -1 and still passes, so the sign must
    // not count.
    const Case cases[] = {
        {AffineTransform::makeScalingTransform(1e-5f), false},  // determinant 1e-10
        {AffineTransform::makeScalingTransform(1e-4f), true},
        {AffineTransform::makeScalingTransform(3.0f, 0.0f), false},
        {AffineTransform::makeReflectionTransform(), true},
        {AffineTransform::makeRotationTransform(1.0f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t.isReversible(), c.reversible);
}

TEST(AffineTransform, FactoriesMapPoints)
{
    struct Case {
        AffineTransform t;
        FloatCartesianPoint in;
        FloatCartesianPoint out;
    };
    // Scaling by 2 about (5, 5) doubles the offset from that point: (6, 4) is (1, -1) away and
    // lands at (7, 3). The quarter turn about (10, 0) likewise moves (11, 0) to (10, 1).
    const Case cases[] = {
        {AffineTransform::makeTranslationTransform(5, -2), {1, 1}, {6, -1}},
        {AffineTransform::makeScalingTransform(3), {1, -2}, {3, -6}},
        {AffineTransform::makeScalingTransform(2, 0.5f), {4, 4}, {8, 2}},
        {AffineTransform::makeScalingAboutPointTransform(2, 5, 5), {5, 5}, {5, 5}},
        {AffineTransform::makeScalingAboutPointTransform(2, 5, 5), {6, 4}, {7, 3}},
        {AffineTransform::makeReflectionTransform(), {3, 4}, {3, -4}},
        {AffineTransform::makeRotationTransform(kPi / 2), {1, 0}, {0, 1}},
        {AffineTransform::makeRotationAboutPointTransform(kPi / 2, 10, 0), {11, 0}, {10, 1}},
        {AffineTransform::makeRotationAboutPointTransform(kPi / 2, 10, 0), {10, 0}, {10, 0}},
    };
    for (const Case& c : cases) {
        expectNear(c.t.apply(c.in), c.out.x, c.out.y);
        // Needs a reversible transform in every row, since the expected output is mapped back to
        // the input as well.
        expectNear(c.t.applyReverse(c.out), c.in.x, c.in.y);
    }
}

TEST(AffineTransform, ReverseUndoesForward)
{
    const float coefficients[6] = {1.5f, -0.25f, 0.75f, 2.0f, 320.0f, -40.5f};
    const AffineTransform t(coefficients);
    EXPECT_NEAR(t.computeForwardDeterminant() * t.computeReverseDeterminant(), 1.0f, 1e-6f);
    for (const FloatCartesianPoint& p : {FloatCartesianPoint(0, 0), FloatCartesianPoint(639, 479),
                                         FloatCartesianPoint(-12.5f, 33.25f)}) {
        // Coordinates of several hundred pass through two float mappings here, and neighbouring
        // floats near 1000 are already about 6e-5 apart, hence the wider tolerance.
        const FloatCartesianPoint back = t.applyReverse(t.apply(p));
        expectNear(back, p.x, p.y, 1e-3f);
    }
}

TEST(AffineTransform, CompositionAppliesLeftOperandFirst)
{
    const AffineTransform t = AffineTransform::makeTranslationTransform(1, 0);
    const AffineTransform u = AffineTransform::makeScalingTransform(2);
    // Shift, then double: (1, 1) becomes (2, 1), then (4, 2). Swapped, it becomes (2, 2), then (3,
    // 2).
    expectNear((t * u).apply(FloatCartesianPoint(1, 1)), 4, 2);
    expectNear((u * t).apply(FloatCartesianPoint(1, 1)), 3, 2);
}

TEST(AffineTransform, CompositionWithUnityCopiesOtherOperand)
{
    const float coefficients[6] = {0.5f, 0.1f, -0.2f, 3.0f, 7.0f, 8.0f};
    const AffineTransform t(coefficients);
    const AffineTransform unity = AffineTransform::makeUnityTransform();
    expectSameCoefficients(t * unity, t);
    expectSameCoefficients(unity * t, t);
    const AffineTransform nil = AffineTransform::makeNilTransform();
    expectNear((nil * unity).apply(FloatCartesianPoint(4, 4)), 0, 0);
    EXPECT_TRUE(std::isnan((unity * nil).getReverseCoefficient(0)));
}

TEST(AffineTransform, MapsDirectionAngles)
{
    struct Case {
        AffineTransform t;
        float in;
        float out;
    };
    // Apart from the unity row, results are expected between -pi and pi: 3.0 + 0.25 exceeds pi and
    // comes back as 3.25 - 2 * pi, about -3.03. Scaling y by 2 turns direction (1, 1) into (1, 2),
    // and a translation leaves directions alone.
    const Case cases[] = {
        {AffineTransform::makeUnityTransform(), 7.0f, 7.0f},  // not reduced
        {AffineTransform::makeReflectionTransform(), 0.5f, -0.5f},
        {AffineTransform::makeReflectionTransform(), kPi / 2, -kPi / 2},
        {AffineTransform::makeReflectionTransform(), -kPi / 2, kPi / 2},
        {AffineTransform::makeRotationTransform(0.25f), 1.0f, 1.25f},
        {AffineTransform::makeRotationTransform(0.25f), 3.0f, 3.25f - 2 * kPi},
        {AffineTransform::makeScalingTransform(1, 2), kPi / 4, std::atan2(2.0f, 1.0f)},
        {AffineTransform::makeScalingTransform(-1), 0.0f, kPi},
        {AffineTransform::makeTranslationTransform(50, 50), 2.5f, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.t.apply(c.in), c.out, 1e-5f) << c.in;
}

TEST(AffineTransform, ReverseAngleUndoesForwardAngle)
{
    const AffineTransform t = AffineTransform::makeRotationAboutPointTransform(0.7f, 30, 40) *
                              AffineTransform::makeScalingTransform(2.5f);
    // 2.9 + 0.7 passes pi and wraps to about -2.68; the way back wraps again to 2.9. The inputs
    // stay within -pi to pi, or the result could differ by a full turn.
    for (float a : {-3.0f, -1.0f, 0.0f, 0.4f, 2.9f})
        EXPECT_NEAR(t.applyReverse(t.apply(a)), a, 1e-5f) << a;
}

TEST(AffineTransform, VirtualSlotsReachOverrides)
{
    const AffineTransform affine = AffineTransform::makeTranslationTransform(1, 2);
    const UnityTransform unity;
    // The calls go through base pointers, so they fail here if a derived signature stops
    // overriding the virtual one.
    const Transform* transforms[] = {&affine, &unity};
    EXPECT_EQ(transforms[0]->apply(FloatCartesianPoint(0, 0)), FloatCartesianPoint(1, 2));
    EXPECT_FALSE(transforms[0]->isUnity());
    EXPECT_EQ(transforms[1]->applyReverse(FloatCartesianPoint(5, 6)), FloatCartesianPoint(5, 6));
    EXPECT_TRUE(transforms[1]->isReversible());
}

TEST(AffineTransform, PrintsSummary)
{
    ConsoleCapture capture;
    AffineTransform().printSummary();
    EXPECT_EQ(capture.text(),
              "Affine Transform\n"
              "   Forward:                              Reverse (VALID):\n"
              "        1.0000      0.0000     (0.0000)        1.0000      0.0000     (0.0000)\n"
              "        0.0000      1.0000     (0.0000)        0.0000      1.0000     (0.0000)\n"
              "        0.0000      0.0000     (1.0000)        0.0000      0.0000     (1.0000)\n"
              "\n");
}

TEST(AffineTransform, SummaryMarksSingularReverseInvalid)
{
    ConsoleCapture capture;
    AffineTransform::makeScalingTransform(0.0f).printSummary();
    EXPECT_NE(capture.text().find("Reverse (INVALID):\n"), std::string::npos);
}

TEST(UnityTransform, PrintsName)
{
    ConsoleCapture capture;
    UnityTransform().printSummary();
    EXPECT_EQ(capture.text(), "UnityTransform\n");
}

}  // namespace
}  // namespace lmsx
