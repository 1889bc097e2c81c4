/*
 * Checks an imager quality analysis on synthetic images whose outcome is worked out by hand or by
 * a second implementation. A case typically builds a pixel vector, hands its pointer and shape to
 * ImagerQualityTest, sets thresholds with configure and runs analyse before it reads failed
 * pixels, lines, clusters, deltas or the report. Many cases start from a flat 32 by 32 image of
 * level 100, so the deltas come from the few pixels they change. Noisy images of other shapes are
 * compared with a pixel by pixel rule written here, and generated ones with the output of a Python
 * program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "service/ImagerQualityTest.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

using lmsx::ImagerQualityTest;

namespace {

// Line totals below depend on this side: a row or column threshold of 5 per pixel means a delta
// sum of 5 * 32 = 160 over the line. A changed side shifts which marks are enough to fail a line.
constexpr uint32_t kIqtSide = 32;

// Column comes first, so {10, 12, 255} is column 10 of row 12. iqtRuleDelta takes its coordinates
// the other way round, row first.
struct IqtPixel {
    uint32_t column;
    uint32_t row;
    uint8_t value;
};

// The marks overwrite the flat level in list order, so the later of two marks on one place wins.
// Column and row must both be below kIqtSide, as the index is not checked: {10, 12} lands at 12 *
// 32 + 10 = 394.
std::vector<unsigned char> iqtFlatImage(std::initializer_list<IqtPixel> marks, uint8_t level = 100)
{
    std::vector<unsigned char> image(kIqtSide * kIqtSide, level);
    for (const IqtPixel& mark : marks) {
        image[mark.row * kIqtSide + mark.column] = mark.value;
    }
    return image;
}

// Thresholds as the constructor sets them, with the cluster check switched
// on where a case asks for it.
void iqtConfigure(ImagerQualityTest& test, uint32_t largestCluster = 0, uint32_t borderWidth = 1,
                  uint32_t borderPixelThreshold = 20)
{
    // The order matters, as the arguments are plain numbers: first the row and column threshold
    // and its border version, then the pixel threshold; the fifth and sixth are the global
    // threshold and the number of pixels allowed beyond it. The last two belong to the cluster
    // check, which a largestCluster of 0 switches off; the final 0 allows no cluster once it is
    // on.
    test.configure(5, 9, 20, 5, 100, 1, borderWidth, borderPixelThreshold, largestCluster, 0);
}

std::string iqtReport(const ImagerQualityTest& test)
{
    // open_memstream fills in text and length when the stream is flushed or closed, so they are
    // read only after fclose. The buffer then belongs to the caller: it is copied into the string
    // first and freed afterwards.
    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    test.printResultSummary(file);
    std::fclose(file);
    std::string report(text, length);
    std::free(text);
    return report;
}

TEST(ImagerQualityTest, FlatImagePassesWithEveryDeltaZero)
{
    const std::vector<unsigned char> image = iqtFlatImage({});
    ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
    iqtConfigure(test);
    test.analyse();
    EXPECT_TRUE(test.imagerOK());
    EXPECT_FLOAT_EQ(test.averagePixelValue(), 100.0f);
    EXPECT_TRUE(test.locallyFailedPixels().empty());
    EXPECT_TRUE(test.globallyFailedPixels().empty());
    EXPECT_TRUE(test.failedRows().empty());
    EXPECT_TRUE(test.failedColumns().empty());
    // The ranking of worst pixels is filled whether or not anything failed: a flat image still
    // lists ten, each with delta 0 at the head of the order.
    ASSERT_EQ(test.worstLocalPixels().size(), 10u);
    EXPECT_EQ(test.worstLocalPixels()[0].value, 0u);
    const std::string report = iqtReport(test);
    // Both cluster limits are 0 here, and the report words them as no limit instead of printing a
    // zero that would read as "none allowed".
    EXPECT_NE(report.find("= [all clusters allowed]\r\n"), std::string::npos);
    EXPECT_NE(report.find("= [any number]\r\n"), std::string::npos);
    EXPECT_NE(report.find("Largest failed cluster               = 0px (0.0, 0.0)\r\n"), std::string::npos);
    EXPECT_NE(report.find("| Final result: PASS\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Failed Pixel Details"), std::string::npos);
}

// One hot pixel is allowed by the global count, two are not; the hot
// pixel's neighbours drop it as their maximum and keep delta 0.
TEST(ImagerQualityTest, HotPixelsCountAgainstTheGlobalAllowance)
{
    struct Case {
        const char* name;
        std::initializer_list<IqtPixel> hot;
        bool ok;
    };
    const Case cases[] = {
        {"one", {{10, 12, 255}}, true},
        {"two apart", {{10, 12, 255}, {20, 5, 255}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> image = iqtFlatImage(c.hot);
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
        iqtConfigure(test);
        test.analyse();
        EXPECT_EQ(test.imagerOK(), c.ok);
        // The image average is 102555 / 1024 = 100.1 with one hot pixel and 100.3 with two, cut to
        // 100 in both cases. Each hot pixel is therefore 255 - 100 = 155 away, beyond the global
        // threshold of 100.
        ASSERT_EQ(test.globallyFailedPixels().size(), c.hot.size());
        EXPECT_EQ(test.globallyFailedPixels()[0].value, 155u);
        EXPECT_EQ(test.locallyFailedPixels().size(), c.hot.size());
        EXPECT_EQ(test.worstLocalPixels()[0].value, 155u);
        // The hot pixel's own neighbours are all 100, so its local delta is 155 as well. That adds
        // 155 to its row, just under the 160 that would fail the row, so the verdict rests on the
        // global count alone.
        EXPECT_EQ(test.deltaImage()[12 * kIqtSide + 10], 155);
        EXPECT_EQ(test.deltaImage()[12 * kIqtSide + 11], 0);
        EXPECT_EQ(test.deltaImage()[11 * kIqtSide + 10], 0);
        EXPECT_NE(iqtReport(test).find(c.ok ? "Final result: PASS" : "Final result: FAIL"), std::string::npos);
    }
}

// Two neighbours per axis at a corner: nothing is dropped before averaging.
TEST(ImagerQualityTest, CornerPixelAveragesItsTwoNeighboursWithoutDropping)
{
    // Pixel (0, 0) has only columns 1 and 2 beside it, 130 and 100, which average 115 and give a
    // delta of 15. The vertical neighbours are both 100 and give 0, and the greater of the two
    // distances counts.
    const std::vector<unsigned char> image = iqtFlatImage({{1, 0, 130}});
    ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
    iqtConfigure(test);
    test.analyse();
    EXPECT_EQ(test.deltaImage()[0], 15);
}

// Clusters are 4-connected groups of two or more locally failed pixels; with
// no cluster allowed any one fails the imager.
TEST(ImagerQualityTest, ClustersAreSideConnectedLocalFailures)
{
    struct Case {
        const char* name;
        std::initializer_list<IqtPixel> marked;
        size_t clusters;
        uint32_t largest;
        bool ok;
    };
    const Case cases[] = {
        {"single", {{5, 5, 140}}, 0, 0, true},
        {"side by side", {{5, 5, 140}, {6, 5, 140}}, 1, 2, false},
        {"one above the other", {{5, 5, 140}, {5, 6, 140}}, 1, 2, false},
        {"diagonal", {{5, 5, 140}, {6, 6, 140}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> image = iqtFlatImage(c.marked);
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
        iqtConfigure(test, 5);
        test.analyse();
        // Only the marked pixels may fail. For the pair in columns 5 and 6, column 4 sees 100,
        // 100, 140 and 140, drops one of each and averages 120; its delta of 20 equals the
        // threshold, and only a greater one fails.
        EXPECT_EQ(test.locallyFailedPixels().size(), c.marked.size());
        // The horizontal pair puts 20 + 40 + 40 + 20 = 120 into its row, below the 160 needed to
        // fail it. A failing verdict in these cases therefore comes from the cluster and not from
        // a line.
        EXPECT_TRUE(test.failedRows().empty());
        EXPECT_EQ(test.clusters().size(), c.clusters);
        EXPECT_EQ(test.largestClusterSize(), c.largest);
        EXPECT_EQ(test.imagerOK(), c.ok);
        if (c.clusters != 0) {
            EXPECT_NE(iqtReport(test).find("Imager Failed due to having too many cluster(s).\r\n"), std::string::npos);
        }
    }
}

// A pixel is held to the border threshold (here 255, above any delta) only
// inside the border, on each of the four sides, and to the pixel threshold
// (20) one place further in.
TEST(ImagerQualityTest, BorderWidthChoosesTheEdgeThreshold)
{
    constexpr uint32_t kLast = kIqtSide - 1;
    struct Case {
        const char* name;
        IqtPixel bright;
        uint32_t borderWidth;
        size_t failures;
    };
    const Case cases[] = {
        {"left edge, no border", {0, 10, 140}, 0, 1},
        {"left edge", {0, 10, 140}, 1, 0},
        {"top edge", {10, 0, 140}, 1, 0},
        {"right edge", {kLast, 10, 140}, 1, 0},
        {"right edge, no border", {kLast, 10, 140}, 0, 1},
        {"bottom edge", {10, kLast, 140}, 1, 0},
        {"bottom edge, no border", {10, kLast, 140}, 0, 1},
        {"next to the right edge", {kLast - 1, 10, 140}, 1, 1},
        {"next to the bottom edge", {10, kLast - 1, 140}, 1, 1},
        {"next to the bottom edge, border of two", {10, kLast - 1, 140}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> image = iqtFlatImage({c.bright});
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
        // The cluster check stays off, so only the choice of threshold is tested. The bright pixel
        // has a delta of 40, which fails against 20 and cannot fail against 255; its neighbours
        // reach at most 20 and pass either way.
        iqtConfigure(test, 0, c.borderWidth, 255);
        test.analyse();
        EXPECT_EQ(test.locallyFailedPixels().size(), c.failures);
    }
}

// A line of average local delta 7 per pixel fails against the row/column
// threshold (5) and passes against the border one (9): lines at each edge
// are border lines, and only those.
TEST(ImagerQualityTest, EdgeLinesAreHeldToTheBorderRowColumnThreshold)
{
    constexpr uint32_t kLast = kIqtSide - 1;
    struct Case {
        const char* name;
        bool row;
        uint32_t line;
        uint32_t borderWidth;
        bool fails;
    };
    const Case cases[] = {
        {"first row", true, 0, 1, false},
        {"last row", true, kLast, 1, false},
        {"last row, no border", true, kLast, 0, true},
        {"first column", false, 0, 1, false},
        {"last column", false, kLast, 1, false},
        {"last column, no border", false, kLast, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> image = iqtFlatImage({});
        for (uint32_t i = 0; i < kIqtSide; ++i) {
            // For a row the line index picks the row and i runs along it; for a column the two
            // swap. Along the line all pixels are 107 and differ by 0, while across it the
            // neighbours average 100, so the delta is 7 for each pixel.
            image[c.row ? c.line * kIqtSide + i : i * kIqtSide + c.line] = 107;
        }
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
        iqtConfigure(test, 0, c.borderWidth);
        test.analyse();
        const ImagerQualityTest::ElementList& failed = c.row ? test.failedRows() : test.failedColumns();
        ASSERT_EQ(failed.size(), c.fails ? 1u : 0u);
        if (c.fails) {
            EXPECT_EQ(failed[0].position, c.line);
            // The stored value is the sum over the line, 7 * 32 = 224, although the threshold is
            // meant per pixel.
            EXPECT_EQ(failed[0].value, 7u * kIqtSide);
        }
        // Each line crossing the raised one holds a single delta of 7, about 0.2 per pixel, so
        // nothing fails on the other axis. A delta of 7 is also below the pixel threshold of 20.
        EXPECT_TRUE((c.row ? test.failedColumns() : test.failedRows()).empty());
        EXPECT_TRUE(test.locallyFailedPixels().empty());
    }
}

TEST(ImagerQualityTest, BrightRowFailsAndItsPixelsAreNotIsolated)
{
    std::vector<unsigned char> image = iqtFlatImage({});
    std::fill(image.begin() + 10 * kIqtSide, image.begin() + 11 * kIqtSide, 130);
    ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
    iqtConfigure(test);
    test.analyse();
    ASSERT_EQ(test.failedRows().size(), 1u);
    EXPECT_EQ(test.failedRows()[0].position, 10u);
    // Each of the 32 pixels differs from the rows above and below by 30. The adjacent rows stay at
    // delta 0, because a single 130 among their vertical neighbours is dropped as the maximum.
    EXPECT_EQ(test.failedRows()[0].value, 30u * kIqtSide);
    EXPECT_TRUE(test.failedColumns().empty());
    EXPECT_EQ(test.locallyFailedPixels().size(), kIqtSide);
    ImagerQualityTest::ElementList isolated;
    // All 32 failed pixels lie in the failed row, so none is left over as an isolated failure. The
    // report can then put them down to the row.
    test.chooseIsolatedPixels(isolated);
    EXPECT_TRUE(isolated.empty());
    EXPECT_FALSE(test.imagerOK());
    const std::string report = iqtReport(test);
    // Delta is the summed distance of the row, 30 * 32 = 960, whereas the average on the next
    // checked line is that of the raw pixel values.
    EXPECT_NE(report.find("|   Row   10\r\n|     Delta       = 960\r\n"), std::string::npos);
    EXPECT_NE(report.find("|     Avg value of row 10 = 130.00\r\n"), std::string::npos);
}

// A mosaic flat within each channel passes as colour (same-channel
// neighbours, per-channel averages) and fails as grey.
TEST(ImagerQualityTest, ColourImagerComparesWithinItsChannel)
{
    std::vector<unsigned char> image(kIqtSide * kIqtSide);
    for (uint32_t row = 0; row < kIqtSide; ++row) {
        for (uint32_t column = 0; column < kIqtSide; ++column) {
            // Start colour GB: G B on even rows, R G on odd ones.
            const bool green = (row + column) % 2 == 0;
            image[row * kIqtSide + column] = green ? 100 : (row % 2 == 0 ? 200 : 50);
        }
    }
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour);
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, colour, lmsx::BAYER_GB);
        iqtConfigure(test);
        test.analyse();
        // Read as grey, a green pixel on an even row has horizontal neighbours 100, 100, 200 and
        // 200. After dropping one at each end they average 150, and the delta of 50 exceeds 20.
        EXPECT_EQ(test.imagerOK(), colour);
        EXPECT_EQ(test.locallyFailedPixels().empty(), colour);
        // Even as grey no pixel fails globally: the average of 100, 100, 200 and 50 is cut to 112,
        // and the farthest value, 200, is 88 away, within the threshold of 100.
        EXPECT_TRUE(test.globallyFailedPixels().empty());
    }
}

// The local delta of one pixel straight from the rule: the neighbours at
// step, 2 step, ... range on each side along one axis, extremes dropped
// when more than two, truncated average; the greater distance of the two.
uint32_t iqtRuleDelta(const std::vector<unsigned char>& image, uint32_t width, uint32_t height, uint32_t row,
                      uint32_t column, int step, int range)
{
    const int p = image[row * width + column];
    int worst = 0;
    for (const bool vertical : {true, false}) {
        std::vector<int> near;
        // The range must be a multiple of the step, or offset would skip 0 and the neighbours
        // would fall on wrong places. Step 2 with range 4 visits -4, -2, 0, 2 and 4; offset 0 is
        // the pixel itself and is left out.
        for (int offset = -range; offset <= range; offset += step) {
            const int r = static_cast<int>(row) + (vertical ? offset : 0);
            const int c = static_cast<int>(column) + (vertical ? 0 : offset);
            if (offset != 0 && r >= 0 && c >= 0 && r < static_cast<int>(height) && c < static_cast<int>(width)) {
                near.push_back(image[r * width + c]);
            }
        }
        std::sort(near.begin(), near.end());
        // With three or four neighbours one goes at each end, leaving one or two. With two or
        // fewer, dropping would leave nothing to average, so they are kept as they are.
        if (near.size() > 2) {
            near = std::vector<int>(near.begin() + 1, near.end() - 1);
        }
        int sum = 0;
        for (int v : near) {
            sum += v;
        }
        // An axis too short to hold any neighbour compares the pixel with itself and adds a
        // distance of 0, which also avoids dividing by zero.
        const int average = near.empty() ? p : sum / static_cast<int>(near.size());
        worst = std::max(worst, std::abs(p - average));
    }
    return static_cast<uint32_t>(worst);
}

// The first ten of (index, value) sorted by value, largest first, equal
// values in scan order.
ImagerQualityTest::ElementList iqtTopTen(ImagerQualityTest::ElementList all)
{
    // The sort has to be stable, since the noisy images have many equal deltas and the expected
    // order among them is the scan order.
    std::stable_sort(all.begin(), all.end(), lmsx::valueIsGreater);
    // The smallest image, 3 by 3, has only nine pixels, so the list may be shorter than ten.
    all.resize(std::min<size_t>(all.size(), 10));
    return all;
}

std::vector<std::pair<uint32_t, uint32_t>> iqtPairs(const ImagerQualityTest::ElementList& list)
{
    // Position and value become plain pairs, so that two lists compare element by element, in
    // order, and a mismatch prints readable numbers.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const ImagerQualityTest::FailedElement& e : list) {
        pairs.emplace_back(e.position, e.value);
    }
    return pairs;
}

// Noisy images with bright and dark pixels, of shapes where the whole image
// lies near an edge, where rows span several chunks of pixels, and where the
// border is wider than the image: the deltas, the failed pixels, the rankings
// and the cluster mask all follow the rule pixel by pixel.
TEST(ImagerQualityTest, EveryPixelFollowsTheRuleWhateverTheImageShape)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        bool colour;
        uint32_t borderWidth;
    };
    const Case cases[] = {
        {3, 3, false, 1},  {4, 9, false, 1},    {5, 5, false, 0},    {70, 6, false, 1},  {131, 9, false, 2},
        {5, 40, false, 7}, {8, 12, true, 1},    {9, 10, true, 1},    {131, 11, true, 2}, {200, 3, false, 1},
    };
    constexpr uint32_t kPixel = 20;
    // Here the border is stricter than the inside, 10 against 20, the reverse of the 255 used in
    // the border test. A pixel judged by the wrong threshold shows up in either direction.
    constexpr uint32_t kBorderPixel = 10;
    constexpr uint32_t kGlobal = 50;
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.colour ? " colour" : " grey"));
        std::vector<unsigned char> image(c.width * c.height);
        for (unsigned char& p : image) {
            // The seed runs on from case to case, so each shape gets other noise while every run
            // repeats the same images. The product wraps at 32 bits by unsigned arithmetic, and
            // the high bits are used because the low ones of such a generator repeat quickly.
            seed = seed * 1664525u + 1013904223u;
            const uint32_t r = seed >> 20;
            // Most pixels lie between 100 and 107, with rare bright and dark ones. For example r =
            // 74 is a multiple of 37 and gives 220, r = 82 is a multiple of 41 and gives 20, and r
            // = 83 gives 103.
            p = static_cast<unsigned char>(r % 37 == 0 ? 220 : r % 41 == 0 ? 20 : 100 + r % 8);
        }
        // The Bayer pattern repeats every two pixels, so a colour image needs twice the step and
        // twice the range to reach the same number of neighbours in its own channel.
        const int step = c.colour ? 2 : 1;
        const int range = c.colour ? 4 : 2;
        std::vector<unsigned char> deltas(image.size());
        std::vector<unsigned char> mask(image.size());
        ImagerQualityTest::ElementList local;
        ImagerQualityTest::ElementList global;
        ImagerQualityTest::ElementList allLocal;
        ImagerQualityTest::ElementList allGlobal;
        uint32_t sum = 0;
        for (unsigned char p : image) {
            sum += p;
        }
        // The average is cut to a whole number before the distances are taken; a rounded or
        // fractional one would shift global deltas by one.
        const uint32_t mean = sum / static_cast<uint32_t>(image.size());
        for (uint32_t row = 0, i = 0; row < c.height; ++row) {
            for (uint32_t column = 0; column < c.width; ++column, ++i) {
                const uint32_t d = iqtRuleDelta(image, c.width, c.height, row, column, step, range);
                deltas[i] = static_cast<unsigned char>(d);
                // The width is added to the index and not subtracted from the size, because 5 - 7
                // would wrap for the unsigned 5 by 40 case with a border of 7. There every pixel
                // counts as border. With height 9 and border 2, rows 7 and 8 form the lower edge.
                const bool border = row < c.borderWidth || row + c.borderWidth >= c.height ||
                                    column < c.borderWidth || column + c.borderWidth >= c.width;
                const bool fails = d > (border ? kBorderPixel : kPixel);
                mask[i] = fails ? 255 : 0;
                if (fails) {
                    local.push_back({i, d});
                }
                allLocal.push_back({i, d});
                const uint32_t g = static_cast<uint32_t>(std::abs(static_cast<int>(image[i]) - static_cast<int>(mean)));
                if (g > kGlobal) {
                    global.push_back({i, g});
                }
                allGlobal.push_back({i, g});
            }
        }
        ImagerQualityTest test(image.data(), c.width, c.height, c.colour, lmsx::BAYER_GB);
        test.configure(5, 9, kPixel, 5, kGlobal, 1, c.borderWidth, kBorderPixel, 0, 0);
        test.analyse();
        EXPECT_EQ(test.deltaImage(), deltas);
        EXPECT_EQ(iqtPairs(test.locallyFailedPixels()), iqtPairs(local));
        EXPECT_EQ(iqtPairs(test.worstLocalPixels()), iqtPairs(iqtTopTen(allLocal)));
        // The expected global lists use one average over the whole image. A colour imager is
        // judged by an average per channel, so they hold only for grey images.
        if (!c.colour) {
            EXPECT_EQ(iqtPairs(test.globallyFailedPixels()), iqtPairs(global));
            EXPECT_EQ(iqtPairs(test.worstGlobalPixels()), iqtPairs(iqtTopTen(allGlobal)));
        }
        // Nonzero cluster limits switch the cluster check on, and analyse then leaves the mask of
        // failed pixels, 255 or 0, in deltaImage in place of the deltas. The first run has to be
        // compared before this second one replaces its results.
        test.configure(5, 9, kPixel, 5, kGlobal, 1, c.borderWidth, kBorderPixel, 1000, 1000);
        test.analyse();
        EXPECT_EQ(test.deltaImage(), mask);
    }
}

// The run answers the verdict (the shell's value), and leaves the report
// and the image on the RAM disk.
TEST(ImagerQualityTest, RunStoresTheReportAndImageAndAnswersTheVerdict)
{
    TempDataRoot root;
    // The firmware's path /RamDisk0 is looked up below the temporary root, so the directory must
    // exist there before the run stores its files.
    std::filesystem::create_directories(root.path() + "/RamDisk0");
    struct Case {
        const char* name;
        std::initializer_list<IqtPixel> hot;
        int answer;
        const char* printed;
        const char* reported;
    };
    const Case cases[] = {
        {"one hot pixel", {{10, 12, 255}}, 1, "ImagerQualityTest: PASSED\n", "| Final result: PASS\r\n"},
        {"two hot pixels", {{10, 12, 255}, {20, 5, 255}}, 0, "ImagerQualityTest: FAILED\n",
         "| Final result: FAIL\r\n"},
    };
    // These follow the argument order of configure and equal the defaults of iqtConfigure, so one
    // hot pixel passes and two fail as in the global allowance test. Neither configure nor analyse
    // is called here, as runImagerQualityTest does both.
    const unsigned int defaults[10] = {5, 9, 20, 5, 100, 1, 1, 20, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> image = iqtFlatImage(c.hot);
        ImagerQualityTest test(image.data(), kIqtSide, kIqtSide, false, lmsx::BAYER_GB);
        ConsoleCapture capture;
        EXPECT_EQ(lmsx::runImagerQualityTest(test, defaults), c.answer);
        const std::string printed = capture.text();
        EXPECT_NE(printed.find("Stored a summary of the test results in /RamDisk0/ImagerQualityTest-Summary.txt"),
                  std::string::npos);
        EXPECT_NE(printed.find("Stored captured image to /RamDisk0/ImagerQualityTest-Image.bmp.\n"),
                  std::string::npos);
        EXPECT_NE(printed.find(c.printed), std::string::npos);
        std::ifstream summary(root.path() + "/RamDisk0/ImagerQualityTest-Summary.txt", std::ios::binary);
        std::stringstream text;
        text << summary.rdbuf();
        EXPECT_NE(text.str().find(c.reported), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(root.path() + "/RamDisk0/ImagerQualityTest-Image.bmp"));
    }
}

// Generated images with hot pixels, spots and clumps, judged by a reference
// written apart from the firmware (peers/iqt_reference.py): both must find
// the same failed pixels, rows, columns and clusters and the same verdict.
TEST(ImagerQualityTest, AgreesWithTheReferenceOnGeneratedImages)
{
    // Error output is merged into the pipe, so that a Python failure appears in the message of the
    // exit status check below.
    const std::string command = ktest::peerGuarded(std::string("python3 ") + LMSX_SOURCE_DIR +
                                                   "/firmware/service/tests/peers/iqt_reference.py 7 40 2>&1");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t got = 0;
    // The pipe is read to its end before pclose, which waits for the program to finish; the exit
    // status is checked before any line is trusted as a case.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, got);
    }
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    std::string line;
    int cases = 0;
    int passes = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        uint32_t width = 0;
        uint32_t height = 0;
        std::string hex;
        size_t local = 0;
        size_t global = 0;
        size_t rows = 0;
        size_t columns = 0;
        size_t clusters = 0;
        uint32_t largest = 0;
        int ok = 0;
        // One line is one case: the shape, the pixels as hex digits, the expected counts and the
        // verdict. A missing or malformed field stops the test instead of comparing against zeros.
        ASSERT_TRUE(fields >> width >> height >> hex >> local >> global >> rows >> columns >> clusters >> largest >> ok)
            << line;
        // Two digits per pixel are required before the decoding loop, since substr and stoul throw
        // on a string that is too short. Pixel 3, for instance, is read from characters 6 and 7,
        // and "ff" becomes 255.
        ASSERT_EQ(hex.size(), size_t{width} * height * 2);
        std::vector<unsigned char> image(size_t{width} * height);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        }
        SCOPED_TRACE(cases);
        ImagerQualityTest test(image.data(), width, height, false, lmsx::BAYER_GB);
        // Unlike the defaults of iqtConfigure, the cluster check is on here, with a size limit of
        // 3 and one cluster allowed, so clusters also take part in the verdict.
        test.configure(5, 9, 20, 5, 100, 1, 1, 20, 3, 1);
        test.analyse();
        EXPECT_EQ(test.locallyFailedPixels().size(), local);
        EXPECT_EQ(test.globallyFailedPixels().size(), global);
        EXPECT_EQ(test.failedRows().size(), rows);
        EXPECT_EQ(test.failedColumns().size(), columns);
        EXPECT_EQ(test.clusters().size(), clusters);
        EXPECT_EQ(test.largestClusterSize(), largest);
        EXPECT_EQ(test.imagerOK(), ok == 1);
        ++cases;
        passes += ok;
    }
    // The generator must give both verdicts for the comparison to mean anything.
    EXPECT_GT(passes, 0);
    EXPECT_LT(passes, cases);
}

}  // namespace
