// The sine table, the direction sectors and the fixed-point edge transform.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/pattern/SinCosLookupTable.h"

namespace lmsx {
namespace sin_cos_lookup_table_test {

TEST(SinCosLookupTableTest, TableRowsFollowTheWidenedSinglePrecisionStep)
{
    const SinCosLookupTable* t = SinCosLookupTable::getInstance();
    const struct {
        int index;
        int value;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {10, 8}, {300, 256}, {450, 362}, {899, 511}, {900, 512}};
    for (const auto& r : rows) {
        EXPECT_EQ(t->value(r.index), r.value) << r.index;
    }
}

TEST(SinCosLookupTableTest, SineAndCosineOverEveryQuadrantAndOneWrap)
{
    const SinCosLookupTable* t = SinCosLookupTable::getInstance();
    EXPECT_EQ(t->sin(900), 512);
    EXPECT_EQ(t->sin(-900), -512);
    EXPECT_EQ(t->cos(0), 512);
    EXPECT_EQ(t->cos(1800), -512);
    EXPECT_EQ(t->sin(1800), 0);
    EXPECT_EQ(t->sin(-1800), 0);
    EXPECT_EQ(t->sin(3700), t->value(100));
    // Against the C library within the table's truncation, every tenth of
    // a degree over one and a half turns.
    for (int a = -5399; a <= 5399; a += 7) {
        const double r = a * M_PI / 1800.0;
        EXPECT_NEAR(t->sin(a), 512.0 * std::sin(r), 1.01) << a;
        EXPECT_NEAR(t->cos(a), 512.0 * std::cos(r), 1.01) << a;
    }
}

TEST(SinCosLookupTableTest, GradientDirectionSectorsUseTheirOwnLimits)
{
    const struct {
        int tenths;
        int steps;
    } cases[] = {{229, 0},  {230, 1},  {-230, 0}, {-231, 7}, {679, 1},   {680, 2},   {1129, 2}, {1130, 3},
                 {1589, 3}, {1590, 4}, {-1591, 4}, {-1590, 5}, {-1111, 5}, {-1110, 6}, {-671, 6}, {-670, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(degreeToGradientDirection(c.tenths), c.steps) << c.tenths;
    }
}

TEST(SinCosLookupTableTest, TransformEdgesMovesRotatesScalesAndTurnsDirections)
{
    std::vector<SimpleEdgePoint> in = {{3, -4, 2}, {-7, 5, 22}, {0, 0, 7}};
    std::vector<SimpleEdgePoint> out;
    transformEdges(in, 0, 1.0f, 10, -3, out, true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 13);
    EXPECT_EQ(out[0].y, -7);
    EXPECT_EQ(out[0].direction, 2u);
    EXPECT_EQ(out[1].direction, 8u);  // no direction stays without one

    // A quarter turn: (x, y) -> (y, -x), directions two steps on.
    transformEdges(in, 900, 1.0f, 0, 0, out, true);
    EXPECT_EQ(out[0].x, -4);
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[0].direction, 4u);
    EXPECT_EQ(out[2].direction, 1u);

    // Scale 2 doubles; without the flag directions are kept.
    transformEdges(in, 0, 2.0f, 0, 0, out, false);
    EXPECT_EQ(out[1].x, -14);
    EXPECT_EQ(out[1].y, 10);
    EXPECT_EQ(out[1].direction, 22u);
}

TEST(SinCosLookupTableTest, FarthestPointDistance)
{
    EXPECT_EQ(distanceToFarthestPoint({}), 0.0f);
    EXPECT_FLOAT_EQ(distanceToFarthestPoint({{3, 4, 0}, {-1, 1, 0}}), 5.0f);
}

}  // namespace sin_cos_lookup_table_test
}  // namespace lmsx
