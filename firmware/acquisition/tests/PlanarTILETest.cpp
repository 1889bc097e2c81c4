// PlanarPOINT and PlanarTILE: rounding, slopes and angles of points; the
// tile's angle normalisation with the firmware's twelve-digit turn, its
// extents, corners and their ordering by extreme.
#include "acquisition/PlanarTILE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "acquisition/PlanarPOINT.h"

namespace lmsx::planar_tile_test {

constexpr double kTurn = 6.28318530718;

void expectPoint(const PlanarPOINT& p, double x, double y)
{
    EXPECT_NEAR(p.get_X(), x, 1e-9);
    EXPECT_NEAR(p.get_Y(), y, 1e-9);
}

TEST(PlanarPOINT, RoundsHalfAwayFromZeroAndSaturates)
{
    struct Case {
        double v;
        int32_t rounded;
    };
    const Case cases[] = {
        {2.5, 3},   {-2.5, -3}, {-0.4, 0}, {2.49, 2}, {-2.51, -3}, {0.0, 0},
        {1e20, std::numeric_limits<int32_t>::max()}, {-1e20, std::numeric_limits<int32_t>::min()},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        const PlanarPOINT p(c.v, c.v);
        EXPECT_EQ(p.get_rounded_X(), c.rounded) << c.v;
        EXPECT_EQ(p.get_rounded_Y(), c.rounded) << c.v;
    }
}

TEST(PlanarPOINT, SlopeIsRunOverRiseWithTheNearHorizontalRule)
{
    struct Case {
        double x, y, slope;
    };
    const Case cases[] = {
        {3.0, 0.0, 3e12},
        {3.0, -1e-13, -3e12},
        {-200000.0, 0.0, -99999.99 / 1e-12},
        {200000.0, -1e-12, 99999.99 / -1e-12},
        {6.0, 2.0, 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PlanarPOINT(c.x, c.y).get_vector_slope(), c.slope) << c.x << ", " << c.y;

    double sine = 0.0;
    double cosine = 0.0;
    const double a = PlanarPOINT(1.0, 1.0).get_vector_angle(sine, cosine);  // 45 degrees from the y axis
    EXPECT_NEAR(a, std::atan(1.0), 1e-15);
    EXPECT_NEAR(sine, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(cosine, std::sqrt(0.5), 1e-15);
}

TEST(PlanarPOINT, VectorOperations)
{
    PlanarPOINT p;
    expectPoint(p, 0.0, 0.0);
    p.setup(2.0, 1.0, 0.0);  // length 2 in the direction sine 1, cosine 0
    expectPoint(p, 0.0, 2.0);
    p.setup(1.0, 0.0);
    p.rotate(std::atan(1.0) * 2);  // a quarter turn counter-clockwise (y up)
    expectPoint(p, 0.0, 1.0);
    p.setup(3.0, 4.0);
    EXPECT_DOUBLE_EQ(p.get_vector_length(), 5.0);
    EXPECT_DOUBLE_EQ(p.get_distance_from(PlanarPOINT(0.0, 8.0)), 5.0);
    EXPECT_DOUBLE_EQ(p.get_dot_product(PlanarPOINT(2.0, -1.0)), 2.0);
    p.slide(1.0, -1.0);
    p.scale(2.0, -1.0);
    expectPoint(p, 8.0, -3.0);
    PlanarPOINT q;
    q.copyFrom(p);
    expectPoint(q, 8.0, -3.0);
    EXPECT_DOUBLE_EQ(q.set_X(1.5), 1.5);
    EXPECT_DOUBLE_EQ(q.set_Y(-2.5), -2.5);
}

TEST(PlanarTILE, AngleIsNormalisedWithTheFirmwaresTurn)
{
    struct Case {
        double in, stored;
    };
    const Case cases[] = {
        {-0.5, -0.5 + kTurn},
        {kTurn, 0.0},
        {13.0, 13.0 - 2 * kTurn},
        {1.0, 1.0},
    };
    for (const Case& c : cases) {
        PlanarTILE tile;
        tile.set_Angle(c.in);
        EXPECT_DOUBLE_EQ(tile.get_Angle(), c.stored) << c.in;
    }
    PlanarTILE tile(0, 0, 1, 1, 5.0);
    tile.rotate(2.0);
    EXPECT_DOUBLE_EQ(tile.get_Angle(), 7.0 - kTurn);
}

// Stepping whole turns off an infinite angle never ends, and off a huge one
// takes too long: both must come back in range at once.
TEST(PlanarTILE, AnglesOfManyTurnsOrInfiniteComeIntoRange)
{
    for (double angle : {1e300, -1e300, 1e15 + 0.25, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        PlanarTILE tile;
        tile.set_Angle(angle);
        EXPECT_GE(tile.get_Angle(), 0.0) << angle;
        EXPECT_LT(tile.get_Angle(), kTurn) << angle;
    }
}

TEST(PlanarTILE, ExtentsAreKeptPositiveAndTiltHasAThreshold)
{
    PlanarTILE tile;
    tile.set_Extents(-4.0, 3.0);
    EXPECT_EQ(tile.get_Width(), 4.0);
    EXPECT_EQ(tile.get_Height(), 3.0);
    tile.scale(-1.0, 1.0);
    EXPECT_EQ(tile.get_Width(), 4.0);
    EXPECT_EQ(tile.get_Area(), 12.0);

    struct Case {
        double angle;
        bool tilted;
    };
    const Case cases[] = {{0.0, false}, {1e-12, false}, {1e-11, true}, {6.28318530717, true}};
    for (const Case& c : cases) {
        tile.set_Angle(c.angle);
        EXPECT_EQ(tile.isTilted(), c.tilted) << c.angle;
    }
}

TEST(PlanarTILE, FromARectangleItsCornersLieOnPixelEdges)
{
    PlanarTILE tile;
    EXPECT_TRUE(tile.setup(tagRECT{1, 1, 639, 479}, 480));
    EXPECT_EQ(tile.get_MidX(), 320.0);
    EXPECT_EQ(tile.get_MidY(), 240.0);
    EXPECT_EQ(tile.get_Width(), 639.0);
    EXPECT_EQ(tile.get_Height(), 479.0);
    PlanarPOINT corners[4];
    PlanarPOINT ordered[4];
    ASSERT_EQ(tile.get_Corners(corners, ordered), 1);
    EXPECT_EQ(ordered[3].get_X(), 0.5);
    EXPECT_EQ(ordered[1].get_X(), 639.5);
    EXPECT_EQ(ordered[2].get_Y(), 0.5);
    EXPECT_EQ(ordered[0].get_Y(), 479.5);

    // Negative extents are stored as they are, and answer false.
    EXPECT_FALSE(tile.setup(tagRECT{10, 10, 4, 4}, 0));
    EXPECT_EQ(tile.get_Width(), -5.0);
}

TEST(PlanarTILE, CornersAndTheirExtremeOrder)
{
    const PlanarTILE tile(10, 20, 4, 2, 0);
    PlanarPOINT corners[4];
    PlanarPOINT ordered[4];
    ASSERT_EQ(tile.get_Corners(corners, ordered), 1);
    const double want[4][2] = {{8, 21}, {12, 21}, {12, 19}, {8, 19}};
    const double wantOrdered[4][2] = {{12, 21}, {12, 19}, {8, 19}, {8, 21}};
    for (int i = 0; i < 4; ++i) {
        expectPoint(corners[i], want[i][0], want[i][1]);
        expectPoint(ordered[i], wantOrdered[i][0], wantOrdered[i][1]);
    }

    // Whatever the angle, ordered gives the greatest y, the greatest x, the
    // least y and the least x, in the cyclic corner order.
    struct Case {
        double angle;
        int first;  // the corner ordered[0] is
    };
    const Case cases[] = {{0.3, 1}, {1.5707963267948966, 1}, {1.6, 2}, {3.0, 2}, {3.5, 3}, {5.0, 0}, {6.0, 0}};
    for (const Case& c : cases) {
        const PlanarTILE turned(10, 20, 4, 2, c.angle);
        turned.get_Corners(corners, ordered);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ordered[i].get_X(), corners[(c.first + i) % 4].get_X()) << c.angle;
            EXPECT_EQ(ordered[i].get_Y(), corners[(c.first + i) % 4].get_Y()) << c.angle;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(ordered[0].get_Y(), corners[i].get_Y() - 1e-9) << c.angle;
            EXPECT_GE(ordered[1].get_X(), corners[i].get_X() - 1e-9) << c.angle;
            EXPECT_LE(ordered[2].get_Y(), corners[i].get_Y() + 1e-9) << c.angle;
            EXPECT_LE(ordered[3].get_X(), corners[i].get_X() + 1e-9) << c.angle;
        }
    }

    PlanarPOINT untouched[4];
    EXPECT_EQ(tile.get_Corners(nullptr, untouched), 0);
    expectPoint(untouched[0], 0.0, 0.0);
}

TEST(PlanarTILE, CopiesAndComposites)
{
    PlanarTILE tile(1, 2, 3, 4, 0.5);
    PlanarTILE copy(tile);
    EXPECT_EQ(copy.get_MidX(), 1.0);
    EXPECT_EQ(copy.get_MidY(), 2.0);
    EXPECT_EQ(copy.get_Width(), 3.0);
    EXPECT_EQ(copy.get_Height(), 4.0);
    EXPECT_EQ(copy.get_Angle(), 0.5);
    copy.slide(-1, 1);
    copy.scale(2, 0.5);
    EXPECT_EQ(copy.get_MidX(), 0.0);
    EXPECT_EQ(copy.get_MidY(), 3.0);
    EXPECT_EQ(copy.get_Area(), 12.0);
}

}  // namespace lmsx::planar_tile_test
