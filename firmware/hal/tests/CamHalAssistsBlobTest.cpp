// The facade's blob assist against the software blob search on the same
// level-0 image, the streak diagnostic, and the rectangle grid loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CamHalAssistsFixture.h"
#include "sensorhw/ImageEngine.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/PointTransform.h"
#include "vxworks/console.h"

namespace lmsx::test::camhal_assists_blob_test {

using assists_fixture::noise;
using CamHalBlobTest = assists_fixture::AssistFixture;

// The blobs of one search, deleted with it.
struct Search {
    // The caller of a search owns its blobs. smallest and largest are not deleted here: they refer
    // to entries of the list, or in one test to a local marker.
    ~Search()
    {
        for (Blob* b : blobs) {
            delete b;
        }
    }
    int result = -1;
    std::vector<Blob*> blobs;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    BlobFinder::FilteringResults filtered;

    // Gives a pointer's place in the list, so that two searches with separate blob objects can be
    // compared; null or a foreign pointer gives -1.
    ptrdiff_t indexOf(const Blob* b) const
    {
        for (size_t i = 0; i < blobs.size(); ++i) {
            if (blobs[i] == b) {
                return static_cast<ptrdiff_t>(i);
            }
        }
        return -1;
    }
};

// The fatal check on the counts makes the index i valid for both lists. A fatal failure leaves
// just this function, and the calling test goes on.
void expectSameBlobs(const Search& hw, const Search& sw)
{
    ASSERT_EQ(hw.result, sw.result);
    ASSERT_EQ(hw.blobs.size(), sw.blobs.size());
    EXPECT_EQ(hw.indexOf(hw.smallest), sw.indexOf(sw.smallest));
    EXPECT_EQ(hw.indexOf(hw.largest), sw.indexOf(sw.largest));
    EXPECT_EQ(hw.filtered.hasBlobBeenFiltered(), sw.filtered.hasBlobBeenFiltered());
    for (size_t i = 0; i < hw.blobs.size(); ++i) {
        const Blob& a = *hw.blobs[i];
        const Blob& b = *sw.blobs[i];
        ASSERT_EQ(a.area, b.area) << i;
        EXPECT_EQ(a.minColumn, b.minColumn) << i;
        EXPECT_EQ(a.maxColumn, b.maxColumn) << i;
        EXPECT_EQ(a.minRow, b.minRow) << i;
        EXPECT_EQ(a.maxRow, b.maxRow) << i;
        EXPECT_EQ(a.onBoundary, b.onBoundary) << i;
        EXPECT_EQ(std::vector<Streak>(a.streaks.begin(), a.streaks.end()),
                  std::vector<Streak>(b.streaks.begin(), b.streaks.end()))
            << i;
    }
}

// A scene of blobs: noise thinned into dark specks and bright patches.
std::vector<uint8_t> blobScene(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> image = noise(width * height, 21);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t& p = image[y * width + x];
            // Cells of 23 x 17 pixels; those whose column and row numbers add up to a multiple of
            // 5 form diagonal rows of patches.
            const bool patch = ((x / 23 + y / 17) % 5) == 0;
            // Three separate ranges result: specks 0 to 19, ground 92 to 121 and patches 150 to
            // 213. The thresholds in the tests rely on them: 19 is the top of the specks, 140 lies
            // between ground and patches, and the band 100 to 180 cuts into both.
            p = patch ? static_cast<uint8_t>(150 + p / 4) : static_cast<uint8_t>(p < 20 ? p : 90 + p / 8);
        }
    }
    return image;
}

// Runs each case through the facade and through findBlobs() on the same bytes and demands equal
// results, down to the order of the blobs and their streaks.
TEST_F(CamHalBlobTest, EngineBlobsEqualTheSoftwareSearch)
{
    const std::vector<uint8_t> scene = blobScene(w0, h0);
    fillLevel0(scene);
    const Image<unsigned char> image(static_cast<int32_t>(w0), static_cast<int32_t>(h0), scene.data());

    // A rectangle with an elliptical hole, an ellipse, a region partly
    // outside the image, and one of more than two batches of segments.
    RectangularROI masked(FloatCartesianPoint(100, 50), FloatCartesianPoint(400, 300));
    masked.addMask(EllipticalROI(FloatCartesianEllipse(FloatCartesianPoint(250, 170), 60, 40, 0.3)));
    EllipticalROI ellipse(FloatCartesianEllipse(FloatCartesianPoint(320, 240), 200, 150, 0.5));
    RectangularROI overhanging(FloatCartesianPoint(-20, 400), FloatCartesianPoint(700, 520));
    RectangularROI comb(FloatCartesianPoint(0, 0), FloatCartesianPoint(639, 359));
    // Each mask is a line one column wide down the image. Two of them split a row into three
    // segments, and 360 rows give 1080, above the 1020 checked below.
    for (const float x : {150.0f, 330.0f}) {
        comb.addMask(RectangularROI(FloatCartesianPoint(x, 0), FloatCartesianPoint(x, 479)));
    }
    ASSERT_GT(comb.getMaskedSegments().size(), 1020u);

    BlobFinder::Filters areaFilter;
    areaFilter.useArea = true;
    areaFilter.areaMin = 4;
    areaFilter.areaMax = 400;
    struct Case {
        const char* name;
        const AreaROI* region;
        uint8_t threshold, upper;
        int32_t bright;
        bool keepEdgeBlobs;
        bool filtered;
        uint32_t memory;
    };
    const Case cases[] = {
        {"dark specks, boundary blobs dropped", &masked, 19, 255, 0, false, false, 0xFFFFFFFF},
        {"bright band, boundary blobs kept", &ellipse, 100, 180, 1, true, false, 0xFFFFFFFF},
        {"bright patches, filtered by area", &overhanging, 140, 255, 1, false, true, 0xFFFFFFFF},
        {"over several batches", &comb, 19, 255, 0, false, false, 0xFFFFFFFF},
        {"streak limit", &ellipse, 100, 180, 1, true, false, 224 * 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobFinderParameters p;
        p.threshold = c.threshold;
        p.upperThreshold = c.upper;
        p.brightBlobs = c.bright;
        p.minBlobSize = 0;
        p.maxBlobSize = 1000000;
        p.keepEdgeBlobs = c.keepEdgeBlobs;
        p.computeStatistics = true;
        p.storeStreaks = true;
        const BlobFinder::Filters filters = c.filtered ? areaFilter : BlobFinder::Filters{};
        Search hw, sw;
        // The two calls order their arguments differently: the facade takes largest before
        // smallest and the memory limit before the filters. Swapped blob pointers would still
        // compile; the index checks in expectSameBlobs() are there to show it.
        hw.result = hal->findBlobsHW(*c.region, p, hw.blobs, hw.largest, hw.smallest, c.memory, filters, hw.filtered);
        sw.result = findBlobs(image, *c.region, p, sw.blobs, sw.smallest, sw.largest, filters, sw.filtered, c.memory);
        expectSameBlobs(hw, sw);
        // Two empty lists would also compare equal, so the unlimited cases must find more than two
        // blobs. The case limited to 11200 bytes has to fail, and expectSameBlobs() has already
        // compared the two result codes.
        if (c.memory == 0xFFFFFFFF) {
            EXPECT_GT(hw.blobs.size(), 2u) << "the scene must give the search something to join";
        } else {
            EXPECT_NE(hw.result, BLOB_FINDER_OK) << "a limit of the finder";
        }
    }
}

TEST_F(CamHalBlobTest, BlobSearchFailsWithoutSegmentsOrWhenTheEngineHangs)
{
    fillLevel0(blobScene(w0, h0));
    BlobFinderParameters p;
    p.threshold = 19;
    p.maxBlobSize = 1000000;
    BlobFinder::Filters filters;
    // Serves as a non-null start value, so that the null checks below prove that the search clears
    // both pointers.
    Blob marker(Streak{1, 1, 1, 0}, 0);

    RectangularROI covered(FloatCartesianPoint(10, 10), FloatCartesianPoint(50, 50));
    // The mask covers the whole region, which leaves no segment to search.
    covered.addMask(RectangularROI(FloatCartesianPoint(0, 0), FloatCartesianPoint(60, 60)));
    Search empty;
    empty.largest = empty.smallest = &marker;
    EXPECT_EQ(hal->findBlobsHW(covered, p, empty.blobs, empty.largest, empty.smallest, 0xFFFFFFFF, filters,
                               empty.filtered),
              BLOB_FINDER_NO_SEGMENTS);
    EXPECT_EQ(empty.largest, nullptr);
    EXPECT_EQ(empty.smallest, nullptr);

    RectangularROI region(FloatCartesianPoint(10, 10), FloatCartesianPoint(300, 300));
    device().setEngineStalled(true);
    ConsoleCapture console;
    Search hung;
    EXPECT_EQ(hal->findBlobsHW(region, p, hung.blobs, hung.largest, hung.smallest, 0xFFFFFFFF, filters, hung.filtered),
              2);
    EXPECT_EQ(console.text(), "findBlobsHW() hung up.\n");
    EXPECT_TRUE(hung.blobs.empty()) << "a batch without its streaks gives no blobs";
}

TEST_F(CamHalBlobTest, StreakDiagnosticPrintsEachOutputBesideItsInput)
{
    // Row 3 gets a dark run of five pixels, columns 101 to 105, on a ground of 80; the 60 passed
    // below lies between 10 and 80.
    std::vector<uint8_t> image(w0 * h0, 80);
    for (uint32_t x = 101; x <= 105; ++x) {
        image[3 * w0 + x] = 10;
    }
    fillLevel0(image);
    // The pixel position sits in the low bits and a second number from bit 21 up: the first word
    // joins 3 x 640 + 100 = 2020 and 10 into 0x014007E4. The second points to row 4, which has no
    // dark pixel, and no line is expected for it.
    const uint32_t words[] = {(3 * w0 + 100) | 10u << 21, (4 * w0) | 4u << 21, 0};
    {
        // In a scope of its own, so that this capture ends before the second one starts.
        ConsoleCapture console;
        EXPECT_EQ(hal->getHorizontalImageHw(words, 3, 0, 60, 0, false), 0);
        char expected[64];
        std::snprintf(expected, sizeof expected, "  0, 0x%08X, 0x00000805\n", words[0]);
        EXPECT_EQ(console.text(), expected);
    }
    device().setEngineStalled(true);
    ConsoleCapture console;
    EXPECT_EQ(hal->getHorizontalImageHw(words, 3, 0, 60, 0, false), 2);
    // Searched for rather than compared whole, so other console lines may stand beside it.
    EXPECT_NE(console.text().find("CamHal::getHorizontalImageHw() - INT_IMAGE_PROCESSING_COMPLETE hung up.\n"),
              std::string::npos);
}

TEST_F(CamHalBlobTest, RectangleGridsAreStoredAsFixedPointWordsAndSampled)
{
    const std::vector<uint8_t> image = noise(w0 * h0, 22);
    fillLevel0(image);
    RectangularROI rectangle(FloatCartesianPoint(200, 100), FloatCartesianPoint(229, 111), 0.4f);
    std::vector<FloatCartesianPoint> grid;
    BoundingBox expectedBox;
    // The software grid and box, computed with the same arguments as the facade call below, are
    // the expected values.
    rectangle.computeRotatedGrid(true, false, 5, grid, expectedBox);
    ASSERT_FALSE(grid.empty());

    int words = 0;
    BoundingBox box;
    const uint32_t address = hal->LoadRectangularRoiHwAssist(rectangle, words, true, false, 5, box);
    ASSERT_NE(address, 0u);
    ASSERT_EQ(words, static_cast<int>(2 * grid.size()));
    EXPECT_EQ(box, expectedBox);
    const auto* stored = static_cast<const uint16_t*>(sysBusToHost(address, 2 * static_cast<size_t>(words)));
    for (size_t i = 0; i < grid.size(); ++i) {
        // Sixteenths of a pixel with the rest cut off: 200.25 is stored as 3204.
        ASSERT_EQ(stored[2 * i], static_cast<uint16_t>(grid[i].x * 16.0f)) << i;
        ASSERT_EQ(stored[2 * i + 1], static_cast<uint16_t>(grid[i].y * 16.0f)) << i;
    }

    // At identity the engine samples each stored point on the quarter-pixel grid.
    Image<unsigned char> samples(static_cast<int32_t>(grid.size()), 1);
    ASSERT_EQ(hal->RunLineToolHwAssist(address, static_cast<uint32_t>(words), PointTransform(), samples), 0);
    for (size_t i = 0; i < grid.size(); ++i) {
        // Repeats the cut to sixteenths before widening to 14 fraction bits, because the engine
        // starts from the stored words: 200.25 becomes 3204, then 3280896. Scaling the float by
        // 16384 at once would keep bits that the stored words have lost.
        const int32_t fx = static_cast<int32_t>(grid[i].x * 16.0f) << 10;
        const int32_t fy = static_cast<int32_t>(grid[i].y * 16.0f) << 10;
        ASSERT_EQ(samples.pixels[i], sensorhw::engine::sampleQuarterPixel(image.data(), w0, fx, fy, false)) << i;
    }

    RectangularROI leftOfImage(FloatCartesianPoint(-5, 100), FloatCartesianPoint(20, 110));
    EXPECT_EQ(hal->LoadRectangularRoiHwAssist(leftOfImage, words, false, false, 0, box), 0u)
        << "a negative x would wrap in the unsigned words";
}

// The template block takes the caller's bytes and zero padding up to a
// multiple of 4, without reading past the caller's data.
TEST_F(CamHalBlobTest, TemplateBlocksArePaddedWithZeros)
{
    // Exactly 5 bytes on the heap, so that a memory checker can catch a read beyond the fifth. The
    // string literal itself has a closing zero that would hide one.
    const auto data = std::make_unique<uint8_t[]>(5);
    std::memcpy(data.get(), "\x01\x02\x03\x04\x05", 5);
    const uint32_t address = hal->createTemplate(data.get(), 5, 0);
    ASSERT_NE(address, 0u);
    const auto* stored = static_cast<const uint8_t*>(sysBusToHost(address, 8));
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
}

}  // namespace lmsx::test::camhal_assists_blob_test
