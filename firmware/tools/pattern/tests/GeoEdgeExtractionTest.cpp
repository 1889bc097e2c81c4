// Edge extraction of the work object: thresholds, axis suppression,
// direction codes, the grey mask and the 3-4 distance map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/tests/GeoTestSupport.h"

namespace lmsx::test {
namespace geo_edge_extraction_test {

using namespace geo_support;

// Drives the steps of edge extraction one at a time on the work object that GeoToolsFixture
// creates, writing its buffers directly instead of showing an image. For thinning, setGradients
// fills both gradient planes and thin then runs edgeThinning, returning the edge list and leaving
// directions and magnitudes in the fixture. Both must be given the same width and height, because
// the planes are packed with the width as row pitch. Other tests write the grey or edge image and
// check the mask, the edge mean and the distance map, and the last one checks the time limit.
class GeoEdgeExtractionTest : public GeoToolsFixture {
protected:
    // Gradients given directly, w x h, all zero but the listed pixels.
    void setGradients(int w, int h, std::initializer_list<std::array<int, 4>> pixels)
    {
        std::memset(tools->gradientX(), 0, sizeof(int16_t) * w * h);
        std::memset(tools->gradientY(), 0, sizeof(int16_t) * w * h);
        for (const auto& p : pixels) {
            // Each listed pixel is x, y, gx, gy.
            tools->gradientX()[p[1] * w + p[0]] = static_cast<int16_t>(p[2]);
            tools->gradientY()[p[1] * w + p[0]] = static_cast<int16_t>(p[3]);
        }
    }
    std::vector<SimpleEdgePoint> thin(int w, int h, TY_GEO_SEARCH_PARAMETERS& params, int level = 0)
    {
        // Cleared on each call, so what a test reads afterwards comes from this run alone.
        directions.assign(static_cast<size_t>(w) * h, 0);
        magnitude.assign(static_cast<size_t>(w) * h, 0);
        std::vector<SimpleEdgePoint> edges;
        tools->edgeThinning(level, params, w, h, directions.data(), magnitude.data(), edges);
        return edges;
    }

    std::vector<uint8_t> directions;
    std::vector<int16_t> magnitude;
};

TEST_F(GeoEdgeExtractionTest, AutomaticThresholdIsClampedPerLevel)
{
    // The unclamped rows fit a factor on the mean that falls with the level: 30 gives 105 at level
    // 0 (3.5 times), 75 at level 2 (2.5 times) and 60 at level 4 (twice). Mean 4 would give 14 and
    // is raised to 20; mean 100 would give 350 and is cut to 240.
    const struct {
        int mean;
        int level;
        int threshold;
    } cases[] = {{4, 0, 20}, {100, 0, 240}, {10, 1, 25}, {10, 3, 20}, {30, 0, 105}, {30, 2, 75}, {30, 4, 60}};
    for (const auto& c : cases) {
        TY_GEO_SEARCH_PARAMETERS params;
        params.edge_mean = c.mean;
        setGradients(8, 8, {});
        thin(8, 8, params, c.level);
        EXPECT_EQ(params.edge_threshold, c.threshold) << c.mean << " at " << c.level;
        // The parameters are fresh for each case, so a nonzero value here can only come from a
        // level 0 run.
        EXPECT_EQ(params.level0_edge_threshold, c.level == 0 ? c.threshold : 0);
    }
    TY_GEO_SEARCH_PARAMETERS fixed;
    fixed.using_adaptive_threshold = 0;
    fixed.fixed_threshold = 8;  // not clamped
    thin(8, 8, fixed);
    EXPECT_EQ(fixed.edge_threshold, 8);
}

TEST_F(GeoEdgeExtractionTest, SuppressionLooksAlongTheDominantAxisOnly)
{
    TY_GEO_SEARCH_PARAMETERS params;
    params.using_adaptive_threshold = 0;
    params.fixed_threshold = 20;
    params.is_ref_image = 1;  // directions go into the edge list
    // Row 2: a plateau of two equal x responses; the left one is the edge.
    // Row 4: x dominant with a weak y: code from gx alone (2, and 6 for a
    // negative gx). Row 6: |gx| = |gy|: only the y test, code 1.
    setGradients(12, 9, {{{3, 2, 50, 0}}, {{4, 2, 50, 0}}, {{3, 4, 60, 10}}, {{7, 4, -60, 10}}, {{5, 6, 40, 40}}});
    const std::vector<SimpleEdgePoint> edges = thin(12, 9, params);
    // Five pixels pass the threshold but only four are edges, listed row by row; the right half of
    // the plateau is dropped.
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].x, 3);
    EXPECT_EQ(edges[0].y, 2);
    EXPECT_EQ(edges[0].direction, 2u);
    EXPECT_EQ(edges[1].direction, 2u);
    EXPECT_EQ(edges[2].direction, 6u);
    EXPECT_EQ(edges[3].x, 5);
    EXPECT_EQ(edges[3].direction, 1u);
    EXPECT_EQ(magnitude[2 * 12 + 3], 50);
    // The suppressed pixel is marked explicitly and does not keep the zero that thin filled in.
    EXPECT_EQ(directions[2 * 12 + 4], NO_EDGE_DIRECTION);
}

TEST_F(GeoEdgeExtractionTest, BorderRowsAndColumnsNeverHoldEdges)
{
    TY_GEO_SEARCH_PARAMETERS params;
    params.using_adaptive_threshold = 0;
    params.fixed_threshold = 20;
    // Each gradient is far above the threshold and points across its own border, where the
    // neighbour needed for suppression would lie outside the image.
    setGradients(6, 6, {{{0, 3, 90, 0}}, {{5, 3, 90, 0}}, {{3, 0, 0, 90}}, {{3, 5, 0, 90}}});
    EXPECT_TRUE(thin(6, 6, params).empty());
}

TEST_F(GeoEdgeExtractionTest, ABrightPixelMasksItsFiveByFiveNeighbourhood)
{
    const int w = 12;
    const int h = 10;
    // A flat 100 lies inside the limits 0 to 250, so the single 255 is the only cause of masking.
    // Its block, x 4 to 8 and y 2 to 6, fits in the image without being cut.
    std::memset(tools->greyImage, 100, static_cast<size_t>(w) * h);
    tools->greyImage[4 * w + 6] = 255;
    tools->setupThresholdMask(w, h, 0, 250);
    int masked = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = std::abs(x - 6) <= 2 && std::abs(y - 4) <= 2;
            EXPECT_EQ(tools->greyMask[y * w + x], inside ? 1 : 0) << x << "," << y;
            masked += tools->greyMask[y * w + x];
        }
    }
    EXPECT_EQ(masked, 25);
    // Masked pixels drop out of the edge mean and lose their gradients.
    setGradients(w, h, {{{6, 4, 80, 0}}, {{2, 2, 80, 0}}});
    // The interior has 10 * 8 = 80 pixels, of which 55 stay unmasked, and 80 / 55 gives 1. If the
    // masked gradient still counted, the sum of 160 would give 2.
    EXPECT_EQ(tools->computeEdgeMean(w, h, 0, 250), 80 / ((w - 2) * (h - 2) - 25));
    EXPECT_EQ(tools->gradientX()[4 * w + 6], 0);
    // Without limits every interior pixel counts.
    setGradients(w, h, {{{6, 4, 80, 0}}, {{2, 2, 80, 0}}});
    EXPECT_EQ(tools->computeEdgeMean(w, h, 0, 255), 160 / ((w - 2) * (h - 2)));
}

TEST_F(GeoEdgeExtractionTest, DistanceMapEqualsTheBruteForceChamferDistance)
{
    const int sizes[][2] = {{1, 1}, {7, 5}, {23, 17}, {90, 70}};
    // A fixed seed makes the same edge pattern on each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (const auto& size : sizes) {
        const int w = size[0];
        const int h = size[1];
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::vector<std::pair<int, int>> edges;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is below 6 for about one pixel in 43. The single pixel of the 1x1
                // image is not an edge, which covers a map with no edges at all.
                const bool edge = (seed >> 24) < 6;
                // Edge pixels get values from 1 to 8, so both maps must accept more than one
                // nonzero value as an edge.
                tools->edgeImage[y * w + x] = static_cast<int16_t>(edge ? 1 + (seed & 7) : 0);
                if (edge) {
                    edges.emplace_back(x, y);
                }
            }
        }
        std::vector<uint8_t> ours(static_cast<size_t>(w) * h);
        tools->dt(w, h, ours.data());
        std::vector<uint8_t> facade(static_cast<size_t>(w) * h);
        ASSERT_EQ(hal->calcDistanceMapSw(tools->edgeImage, w, h, facade.data()), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Distances stop at 250, which is also the result when there is no edge.
                int best = 250;
                for (const auto& e : edges) {
                    const int dx = std::abs(e.first - x);
                    const int dy = std::abs(e.second - y);
                    // A diagonal step costs 4 and a straight one 3: for dx = 5 and dy = 2 that is
                    // two diagonal and three straight steps, 8 + 9 = 17.
                    best = std::min(best, 4 * std::min(dx, dy) + 3 * (std::max(dx, dy) - std::min(dx, dy)));
                }
                ASSERT_EQ(ours[y * w + x], best) << x << "," << y;
                ASSERT_EQ(facade[y * w + x], best) << x << "," << y;
            }
        }
    }
}

TEST_F(GeoEdgeExtractionTest, DeadlineLatchesOncePassed)
{
    tools->timeLimit = 0;
    tools->resetTimeoutTime();
    // Polls a bounded number of times, since the clock may not have moved on at the first call.
    for (int i = 0; i < 1000 && !tools->hasTimedOut(); ++i) {
    }
    EXPECT_TRUE(tools->hasTimedOut());
    tools->timeLimit = 60000;
    // The reset must also clear the latched state, otherwise the larger limit would still read as
    // passed.
    tools->resetTimeoutTime();
    EXPECT_FALSE(tools->hasTimedOut());
}

}  // namespace geo_edge_extraction_test
}  // namespace lmsx::test
