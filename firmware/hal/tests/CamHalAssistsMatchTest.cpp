// The facade's tool memory, edge-template match error, grey correlation,
// region statistics, white-balance tables and overlay: engine results
// against the arithmetic the tools rely on, computed here independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "CamHalAssistsFixture.h"
#include "runtime/rootwork/ROIData.h"
#include "sensorhw/ImageEngine.h"
#include "vision/ImageProcessing/EdgePoint.h"
#include "vision/ImageProcessing/ROI/LineROI.h"
#include "vision/Math/PointTransform.h"
#include "vxworks/console.h"
#include "vision/ImageProcessing/WhiteBalanceMap.h"

namespace lmsx::test::camhal_assists_match_test {

using assists_fixture::DmaBuffer;
using assists_fixture::noise;
using CamHalMatchTest = assists_fixture::AssistFixture;

// An upright rectangle as the region's shape; false when it has no segment.
bool setRectangle(ROIData& region, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Both corners belong to the rectangle: a region set to 10..29 by 20..29 is later expected to
    // count 20 * 10 = 200 pixels.
    ROIData::RECTANGLE rectangle;
    rectangle.left = left;
    rectangle.top = top;
    rectangle.right = right;
    rectangle.bottom = bottom;
    return region.SetROI(&rectangle) != nullptr;
}

// A distance map of values up to 60 loaded into SRAM, so that a batch of
// 1022 points stays within the engine's 16-bit sum; false when it could not
// be placed or loaded.
bool loadSmallValueMap(CamHal& hal, uint32_t width, uint32_t height, uint32_t seed, std::vector<uint8_t>& map,
                       uint32_t& mapWord, uint32_t& sizeWord)
{
    // Reducing each byte modulo 61 bounds a full batch at 1022 * 60 = 61320, below 65536. With
    // unreduced noise, 1022 * 255 = 260610 would overflow the 16-bit sum, and the point-by-point
    // sums would no longer be comparable.
    map = noise(size_t{width} * height, seed);
    for (uint8_t& v : map) {
        v = static_cast<uint8_t>(v % 61);
    }
    uint32_t address = 0;
    // createDistanceMap returns true on failure, so a true result here means there is no address
    // to load to.
    if (hal.createDistanceMap(true, width, height, address, mapWord, sizeWord)) {
        return false;
    }
    // The map is copied into a DMA buffer because that is what the load is given to read; the
    // vector stays with the caller as the reference for computing expected sums.
    DmaBuffer buffer(map.size());
    std::memcpy(buffer.as<uint8_t>(), map.data(), map.size());
    return hal.ldDistanceMap(address, buffer.as<uint8_t>(), static_cast<uint32_t>(map.size())) == 0;
}

// n template points, x within -xReach..xReach and y within -yReach..yReach.
std::vector<SimpleEdgePoint> randomEdgePoints(uint32_t n, uint32_t seed, int xReach, int yReach)
{
    // Each point uses two noise bytes, the even one for x and the odd one for y, so the same seed
    // and count repeat the same template.
    std::vector<SimpleEdgePoint> points(n);
    const std::vector<uint8_t> r = noise(2 * n, seed);
    for (uint32_t i = 0; i < n; ++i) {
        // The modulus is the number of values in the range: a reach of 50 gives byte % 101 - 50,
        // which is -50..50. One byte has 256 values, so a reach above 127 would leave part of the
        // range unused.
        points[i].x = r[2 * i] % (2 * xReach + 1) - xReach;
        points[i].y = r[2 * i + 1] % (2 * yReach + 1) - yReach;
    }
    return points;
}

// The second map lands on the same SRAM start as the first although that one was already placed,
// which shows that each of these calls begins with an empty tool memory.
TEST_F(CamHalMatchTest, DistanceMapsArePlacedBySizeAndTheToolMemoryResets)
{
    struct Case {
        uint32_t width, height;
        bool sram;
    };
    // The two smaller maps take 76800 and 307200 bytes and go to SRAM; the largest takes 1310720
    // bytes and is expected at the start of the SDRAM tool area.
    for (const Case c : {Case{320, 240, true}, Case{640, 480, true}, Case{1280, 1024, false}}) {
        uint32_t address = 0, offsetWord = 0, sizeWord = 0;
        ASSERT_FALSE(hal->createDistanceMap(true, c.width, c.height, address, offsetWord, sizeWord));
        // The size word packs the width into the low 11 bits and the height from bit 11 up: 640 x
        // 480 gives 640 + 480 * 2048 = 983680. A width of 2048 or more would run into the height.
        EXPECT_EQ(sizeWord, c.width | c.height << 11);
        if (c.sram) {
            EXPECT_EQ(address, g_memmap_fpga_sram_start);
            EXPECT_EQ(offsetWord, 0u);
        } else {
            EXPECT_EQ(address, hal->getToolAreaStart());
            // In SDRAM the word is the byte offset from the start of that memory with the flag
            // set. A map at the SRAM start has neither offset nor flag, hence the plain 0 above.
            EXPECT_EQ(offsetWord, (address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
        }
    }
}

// One request with four placements is compared with a software loop over the same points and map,
// so the totals must come out right across the boundary between the two batches.
TEST_F(CamHalMatchTest, MatchErrorsOverBatchesEqualTheScoresComputedPointByPoint)
{
    const uint32_t mapW = 200, mapH = 150;
    std::vector<uint8_t> map;
    uint32_t mapWord = 0, sizeWord = 0;
    ASSERT_TRUE(loadSmallValueMap(*hal, mapW, mapH, 9, map, mapWord, sizeWord));

    const uint32_t n = 1500;  // one full batch of 1022 and a partial one of 478
    // The reach of 50 by 40 is chosen against the 200 x 150 map: placed unrotated at (100, 75),
    // the points span 50..150 by 35..115 and none is missing.
    const std::vector<SimpleEdgePoint> points = randomEdgePoints(n, 10, 50, 40);
    uint32_t templateAddress = 0, templateWord = 0;
    ASSERT_FALSE(hal->createAndLoadTemplate(true, points.data(), n, templateAddress, templateWord));

    struct Location {
        int x, y, sine, cosine;
    };
    // Sine and cosine are in units of 1/512. The third entry is a quarter turn; the last combines
    // a turn with shrinking, since 181 and 362 have a length of about 405 instead of 512. Only the
    // second placement can push points off the map, with x and y down to -20.
    const Location locations[] = {{100, 75, 0, 512}, {30, 20, 0, 512}, {90, 70, 512, 0}, {120, 60, 181, 362}};
    std::vector<uint32_t> words;
    for (const Location& l : locations) {
        uint32_t first = 0, second = 0;
        // Every location becomes two words, position first and rotation second, and comferrHw
        // reads them as consecutive pairs: four locations make eight words.
        hal->formatComferrSearchLocation(l.x, l.y, l.sine, l.cosine, first, second);
        words.push_back(first);
        words.push_back(second);
    }
    CamHal::ComferrResult results[4];
    ASSERT_EQ(hal->comferrHw(true, templateWord, n, 1.0f, mapWord, sizeWord, words.data(), 4, results), 0);
    for (size_t k = 0; k < 4; ++k) {
        // The search's placement: rotation by sine and cosine times 512.
        const Location& l = locations[k];
        uint64_t sum = 0;
        uint32_t missing = 0;
        for (const SimpleEdgePoint& p : points) {
            // The shift rounds towards minus infinity, which a division by 512 would not do for
            // negative values. With sine 181 and cosine 362 the point (1, -1) gives -543 for y;
            // shifted by 9 that is -2, so y is 60 - 2 = 58, where a division would give 59.
            const int x = l.x + ((l.cosine * p.x + l.sine * p.y) >> 9);
            const int y = l.y + ((l.cosine * p.y - l.sine * p.x) >> 9);
            // A point off the map adds nothing to the sum and is only counted, so a placement with
            // many missing points would look good if the sum alone were compared.
            if (x < 0 || y < 0 || x >= static_cast<int>(mapW) || y >= static_cast<int>(mapH)) {
                ++missing;
            } else {
                sum += map[static_cast<size_t>(y) * mapW + x];
            }
        }
        EXPECT_EQ(results[k].missing, missing) << k;
        EXPECT_EQ(results[k].sum, sum) << k;
        // The score charges missing points at the average of those found: 30000 over 1000 of 1500
        // points becomes 30000 * 1500 / 1000 = 45000. A placement that misses every point would
        // divide by zero here, so each location must keep part of the template on the map.
        EXPECT_EQ(results[k].score, missing == 0 ? sum : sum * n / (n - missing)) << k;
    }
    EXPECT_GT(results[1].missing, 0u) << "the second placement overhangs the map";
}

// The refusals come first and use made-up words; the requests after them reuse one valid template
// and map, so the only thing that changes between them is whether the template has to be loaded.
TEST_F(CamHalMatchTest, MatchErrorRequestsAreCheckedAndTheTemplateReloadsOnlyWhenItChanges)
{
    // There is room for 129 pairs of words and 129 results, so even the request refused for its
    // location count describes arrays that really exist.
    uint32_t words[2 * 129] = {};
    CamHal::ComferrResult results[129];
    // No points, no locations and 129 locations are each refused with 1, a code distinct from the
    // 2 that a request gets when the engine's results stay away.
    EXPECT_EQ(hal->comferrHw(true, 0x02000000, 0, 1.0f, 0, 0, words, 1, results), 1);
    EXPECT_EQ(hal->comferrHw(true, 0x02000000, 10, 1.0f, 0, 0, words, 0, results), 1);
    EXPECT_EQ(hal->comferrHw(true, 0x02000000, 10, 1.0f, 0, 0, words, 129, results), 1);

    const SimpleEdgePoint point{};
    uint32_t address = 0, templateWord = 0, mapAddress = 0, mapWord = 0, sizeWord = 0;
    ASSERT_FALSE(hal->createAndLoadTemplate(false, &point, 1, address, templateWord));
    ASSERT_FALSE(hal->createDistanceMap(true, 8, 8, mapAddress, mapWord, sizeWord));
    // The register is read anew at each call, so each check sees the control word left by the
    // request just before it.
    const auto controlWord = [] { return hw(0x120); };
    ASSERT_EQ(hal->comferrHw(false, templateWord, 1, 1.0f, mapWord, sizeWord, words, 1, results), 0);
    // Bit 0x40 asks for the template to be fetched and bit 0x80 says that its points are double
    // words. The first request with a new template therefore shows both.
    EXPECT_EQ(controlWord() & 0xC0, 0xC0u) << "reload, double words";
    // The same template word again needs no fetch, so the reload bit must be clear this time.
    ASSERT_EQ(hal->comferrHw(false, templateWord, 1, 1.0f, mapWord, sizeWord, words, 1, results), 0);
    EXPECT_EQ(controlWord() & 0x40, 0u);
    // The flush makes the facade forget which template is loaded; without it the next request,
    // identical to the last, would again go without a reload.
    hal->flushEdgePoint();
    ASSERT_EQ(hal->comferrHw(false, templateWord, 1, 1.0f, mapWord, sizeWord, words, 1, results), 0);
    EXPECT_EQ(controlWord() & 0x40, 0x40u);
}

// The older engine's single run is started and left: once all its result
// words are there they decode to what comferrHw reports for the same request
// (the engine keeps the scale that request loaded).
TEST_F(CamHalMatchTest, TheObsoleteMatchErrorRunGivesTheResultsOfTheBatchedRequest)
{
    std::vector<uint8_t> map;
    uint32_t mapWord = 0, sizeWord = 0;
    // All 200 points fit into a single batch of 1022, which makes one run of the older engine
    // comparable with the batched request.
    ASSERT_TRUE(loadSmallValueMap(*hal, 60, 40, 15, map, mapWord, sizeWord));
    const uint32_t n = 200;
    const std::vector<SimpleEdgePoint> points = randomEdgePoints(n, 16, 20, 15);
    uint32_t templateAddress = 0, templateWord = 0;
    ASSERT_FALSE(hal->createAndLoadTemplate(true, points.data(), n, templateAddress, templateWord));
    // These are the packed location words written by hand: x in the low 11 bits and y from bit 11,
    // so (30, 20) is 30 + 20 * 2048 = 40990. The rotation word is packed the same way, 512 alone
    // standing for no rotation at full size.
    const uint32_t words[] = {30 | 20u << 11, 512, 5 | 5u << 11, 512, 40 | 25u << 11, 181u << 11 | 362};
    CamHal::ComferrResult expected[3];
    // This request has to come before the older run, which takes no scale argument; in the other
    // order that run would work with whatever scale was loaded earlier.
    ASSERT_EQ(hal->comferrHw(true, templateWord, n, 1.0f, mapWord, sizeWord, words, 3, expected), 0);
    ASSERT_GT(expected[1].missing, 0u) << "the second placement overhangs the map";

    DmaBuffer out(3 * 4);
    // The decoder waits for a marker bit in each result word. Clearing the buffer first keeps old
    // contents from passing as results that have arrived.
    std::memset(out.as<uint32_t>(), 0, 3 * 4);
    // The engine writes the results itself, so it is given the buffer's bus address and not the
    // pointer that the processor uses.
    ASSERT_EQ(hal->comferrHwObsolete(true, templateWord, n, mapWord, sizeWord, words, 3,
                                     sysBusAddress(out.as<uint32_t>())),
              0);
    CamHal::ComferrResult got[3];
    // The three steps depend on each other: the results are cleared, then the words are added to
    // them as they arrive, and only then are the scores formed from the complete sums, the missing
    // counts and n.
    CamHal::initializeComferrResults(3, got);
    ASSERT_EQ(CamHal::accumulateComferrResults(3, out.as<uint32_t>(), got), 0) << "waits for every word";
    CamHal::finalizeComferrResults(3, n, got);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(got[k].missing, expected[k].missing) << k;
        EXPECT_EQ(got[k].sum, expected[k].sum) << k;
        EXPECT_EQ(got[k].score, expected[k].score) << k;
    }
}

// The older engine keeps a template of fewer than 256 single-word or 128
// double-word points; it fetches the template again when it changes or
// reaches that length.
TEST_F(CamHalMatchTest, TheObsoleteMatchErrorRunReloadsANewTemplateOrOneTooLongToKeep)
{
    // All points are zero and the results are never decoded here; only the template's address word
    // and the requested length matter to the reload decision.
    const std::vector<SimpleEdgePoint> points(256);
    uint32_t address = 0, longWord = 0, shortWord = 0, mapAddress = 0, mapWord = 0, sizeWord = 0;
    ASSERT_FALSE(hal->createAndLoadTemplate(false, points.data(), 256, address, longWord));
    ASSERT_FALSE(hal->createAndLoadTemplate(false, points.data(), 1, address, shortWord));
    ASSERT_FALSE(hal->createDistanceMap(true, 8, 8, mapAddress, mapWord, sizeWord));
    const uint32_t location[2] = {4 | 4u << 11, 512};
    DmaBuffer out(4);
    // The table is one continuous sequence, each step depending on the template left by those
    // before it, so its order must be kept. Single-word runs keep the template at 255 points and
    // fetch at 256, every time; double-word runs keep it at 127 and fetch at 128. The change to
    // the short template then costs one fetch, and its repeat none.
    const struct {
        bool singleWord;
        uint32_t templateWord;
        uint32_t points;
        bool reload;
    } steps[] = {
        {true, longWord, 10, true},  // nothing loaded after the flush
        {true, longWord, 10, false},
        {true, longWord, 255, false},
        {true, longWord, 256, true},
        {true, longWord, 256, true},
        {false, longWord, 127, false},
        {false, longWord, 128, true},
        {false, shortWord, 1, true},
        {false, shortWord, 1, false},
    };
    hal->flushEdgePoint();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        ASSERT_EQ(hal->comferrHwObsolete(step.singleWord, step.templateWord, step.points, mapWord, sizeWord, location,
                                         1, sysBusAddress(out.as<uint32_t>())),
                  0);
        const uint32_t control = step.reload ? 0x40 : 0;
        // The mask leaves out bits 0x10 and 0x20, which this check does not judge. The first step
        // must read 0x44 (reload, single word), the one with 127 points 0x84 (double word, no
        // reload) and the one with 128 points 0xC4.
        EXPECT_EQ(hw(sensorhw::fpga::kImageProcessingControl) & 0x1CF, 4 | control | (step.singleWord ? 0 : 0x80))
            << "step " << i;
    }
    uint32_t locations[2 * 129] = {};
    // The count is bounded on both sides: an empty request and one of 129 locations are refused
    // with 1.
    for (const uint32_t count : {0u, 129u}) {
        EXPECT_EQ(hal->comferrHwObsolete(true, shortWord, 1, mapWord, sizeWord, locations, count,
                                         sysBusAddress(out.as<uint32_t>())),
                  1)
            << count << " locations";
    }
}

// The older engine stops at the location marked last, so a caller's output
// sized to its own locations is enough: none of the window's other slots is
// written past it. The buffer has room for every slot, so an overrun lands
// in the guard and not in someone else's memory.
TEST_F(CamHalMatchTest, TheObsoleteMatchErrorRunWritesNothingPastItsLocations)
{
    const uint32_t slots = static_cast<uint32_t>(MAX_COMFERR_LOCATIONS);
    const std::vector<SimpleEdgePoint> points(4);
    uint32_t address = 0, templateWord = 0, mapAddress = 0, mapWord = 0, sizeWord = 0;
    ASSERT_FALSE(hal->createAndLoadTemplate(true, points.data(), 4, address, templateWord));
    ASSERT_FALSE(hal->createDistanceMap(true, 8, 8, mapAddress, mapWord, sizeWord));
    std::vector<uint32_t> locations(2 * slots);
    for (uint32_t k = 0; k < slots; ++k) {
        // The positions walk over the 8 x 8 map and start again after 64: k = 10 is x = 2, y = 1,
        // packed as 2 + 2048 = 2050. Staying on the map keeps every location an ordinary one.
        locations[2 * k] = (k % 8) | (k / 8 % 8) << 11;
        locations[2 * k + 1] = 512;
    }
    const size_t guardBytes = 16;
    // The counts cover a single location, a few, one slot short of the window and the full window.
    // With the full window only the 16 guard bytes remain to show an overrun.
    for (const uint32_t count : {1u, 3u, slots - 1, slots}) {
        SCOPED_TRACE(testing::Message() << count << " locations");
        const size_t outputBytes = 4 * size_t{count};
        // The check below relies on the buffer arriving filled with 0xEE. Only the caller's own
        // output is zeroed afterwards: for 3 locations bytes 0 to 11 are cleared and everything
        // from byte 12 on is guard.
        DmaBuffer out(4 * size_t{slots} + guardBytes);
        // Zeroed result words have no "valid" bit, so the wait below sees each one written.
        std::memset(out.as<uint32_t>(), 0, outputBytes);
        ASSERT_EQ(hal->comferrHwObsolete(true, templateWord, 4, mapWord, sizeWord, locations.data(), count,
                                         sysBusAddress(out.as<uint32_t>())),
                  0);
        std::vector<CamHal::ComferrResult> results(count);
        // The wait comes before the look at the guard, because the guard says nothing about a run
        // whose results are still being written.
        ASSERT_EQ(CamHal::accumulateComferrResults(count, out.as<uint32_t>(), results.data()), 0);
        const size_t after = 4 * size_t{slots} + guardBytes - outputBytes;
        EXPECT_EQ(out.bytes(outputBytes, after), std::vector<uint8_t>(after, 0xEE)) << "written past the output";
    }
}

// The static helpers are called with hand-made sums, so these scores need neither the fixture nor
// an engine.
TEST(CamHalComferrResults, ScoresScaleUpMissingPointsWithoutWrapping)
{
    struct Case {
        uint32_t sum, missing, points, score;
    };
    // In the first case 8 of 10 points were found, so 80 * 10 / 8 = 100. With all points missing
    // there is no average, and the score is the fixed value 0x80000000. The last case is
    // 7500000000 / 1490, rounded down to 5033557; a 32-bit product would have wrapped before the
    // division.
    const Case cases[] = {
        {80, 2, 10, 100},
        {80, 0, 10, 80},
        {80, 10, 10, 0x80000000u},
        {5000000, 10, 1500, 5033557},  // sum * points exceeds 32 bits
    };
    for (const Case& c : cases) {
        // The initialiser's order is missing, sum, score, while the table lists the sum first;
        // swapping the two would still compile.
        CamHal::ComferrResult result{c.missing, c.sum, 0};
        CamHal::finalizeComferrResults(1, c.points, &result);
        EXPECT_EQ(result.score, c.score) << c.sum << " " << c.missing;
    }
    // Bit 31 marks a word as delivered. The first word has it and the second does not, so the wait
    // gives up on the second and the call returns 2 instead of 0.
    uint32_t pending[2] = {0x80000005u, 0x00000007u};  // the second result never arrives
    CamHal::ComferrResult results[2] = {};
    EXPECT_EQ(CamHal::accumulateComferrResults(2, pending, results), 2);
}

// The span template of a w x h patch at (px, py) of level 0, as teaching
// builds it: rows of w pixels (w odd) each closed by 255.
struct SpanTemplate {
    // The stream holds the pixels row after row with a closing 255 behind each row, so a 5 x 3
    // patch takes 18 bytes although n is 15.
    std::vector<uint8_t> stream;
    // There is one word per row: its length in byte pairs from bit 20 up, and below that its
    // distance from the patch's first pixel, also in byte pairs.
    std::vector<uint32_t> spans;
    uint32_t n = 0;
    uint64_t sum = 0, squares = 0;
};

// The pixels, the span words and the three totals are gathered in one pass over the patch. The
// totals must describe exactly what is in the stream, since calc_ngc is handed them separately and
// combines them with the engine's sums.
SpanTemplate templateOf(const uint8_t* image, uint32_t pitch, int px, int py, int w, int h)
{
    SpanTemplate t;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // The value 255 closes a row, so a real 255 is lowered to 254, and 0 is raised to 1.
            // The totals use the clamped value; taking them from the image would make them
            // disagree with the stream wherever a pixel was clamped.
            const uint8_t v = std::min<uint8_t>(254, std::max<uint8_t>(1, image[(py + row) * pitch + px + col]));
            t.stream.push_back(v);
            t.sum += v;
            t.squares += static_cast<uint64_t>(v) * v;
        }
        t.stream.push_back(255);
        // For w = 15 the row and its closing byte are 16 bytes, hence 8 pairs. With a pitch of
        // 640, row 2 starts 1280 bytes or 640 pairs further on, so its word is 8 << 20 | 640.
        t.spans.push_back(static_cast<uint32_t>((w + 1) / 2) << 20 | static_cast<uint32_t>(row * pitch) / 2);
    }
    t.n = static_cast<uint32_t>(w * h);
    return t;
}

// The coefficient is computed in floating point straight from its definition, sharing no
// arithmetic with the facade's fixed-point version that it is compared with.
double pearsonSquared(const uint8_t* image, uint32_t pitch, int x, int y, const SpanTemplate& t, int w, int h)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    size_t k = 0;
    // k is advanced once more at the end of each row to step over the closing 255; without that
    // every later row would be compared one byte out of place.
    for (int row = 0; row < h; ++row, ++k) {
        for (int col = 0; col < w; ++col, ++k) {
            const double a = image[(y + row) * pitch + x + col];
            const double b = t.stream[k];
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
        }
    }
    const double n = w * h;
    const double cov = n * sab - sa * sb;
    // Both variances and the covariance carry a factor of n that cancels in the quotient. Squaring
    // drops the sign, so an inverted patch counts as much as an equal one. A constant window makes
    // this 0 / 0, so it must not be used for one.
    return cov * cov / ((n * saa - sa * sa) * (n * sbb - sb * sb));
}

// Noise over a smooth ramp, so that neighbouring scores vary gently.
std::vector<uint8_t> smoothScene(uint32_t width, uint32_t height, uint32_t seed, uint32_t slope)
{
    std::vector<uint8_t> image = noise(width * height, seed);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The noise contributes at most 63 and the ramp at most 126, so a pixel is at most 189
            // and the cast cannot wrap. With a slope of 7 the ramp rises by 14 per column until it
            // starts again.
            image[y * width + x] = static_cast<uint8_t>((image[y * width + x] / 4) + ((x * slope + y * 3) % 64) * 2);
        }
    }
    return image;
}

// Every position of a small search is scored first and checked against the independent
// coefficient; the checkerboard run is then checked against those scores instead of being derived
// a second time.
TEST_F(CamHalMatchTest, CorrelationScoresAreAPearsonCoefficientSquaredTimes1024)
{
    const std::vector<uint8_t> image = smoothScene(w0, h0, 11, 7);
    fillLevel0(image);
    const int w = 15, h = 9, px = 200, py = 100;
    const SpanTemplate t = templateOf(image.data(), w0, px, py, w, h);
    const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
    ASSERT_NE(address, 0u);
    // The engine addresses the template by its offset in SDRAM with the flag set, while
    // createTemplate returns a bus address, so the start of that memory is subtracted.
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    // This is n times the sum of squares minus the square of the sum, which stays a whole number.
    // It is n * n times the usual variance, and calc_ngc expects it in that form.
    const uint64_t variance = t.n * t.squares - t.sum * t.sum;
    const tagRECT rect{px - 4, py - 1, px + 5, py + 1};  // 10 x 3 positions
    // The start value -7 is below anything expected here, so a position that was skipped without
    // being written shows up as a mismatch.
    std::vector<int16_t> scores(30, -7);
    ASSERT_EQ(hal->calc_ngc(false, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                            static_cast<uint32_t>(t.sum), variance, 0, rect, scores.data()),
              0);
    for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) {
            const double expected = 1024.0 * pearsonSquared(image.data(), w0, x, y, t, w, h);
            const int16_t got = scores[(y - rect.top) * 10 + (x - rect.left)];
            // Below 1024 / 16 the quotient's operands are more than 4 bits
            // apart in magnitude and the fixed point reports 1.
            if (got == 1) {
                EXPECT_LT(expected, 64.0) << x << "," << y;
            } else {
                // The allowance grows with the score because the fixed-point operands lose low
                // bits: at 1024 it is 2 + 16 = 18, near 64 only 3.
                EXPECT_NEAR(got, expected, 2.0 + expected / 64) << x << "," << y;
            }
        }
    }
    // The patch was taken at (200, 100), which is row 1, column 4 of the searched rectangle. A
    // perfect match is 1024; a few units are left for rounding.
    EXPECT_GE(scores[1 * 10 + 4], 1020) << "the taught position";

    // Checkerboard: every second pair is skipped, shifted by a pair from row to row.
    std::vector<int16_t> board(30, -7);
    ASSERT_EQ(hal->calc_ngc(true, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                            static_cast<uint32_t>(t.sum), variance, 0, rect, board.data()),
              0);
    for (int row = 0; row < 3; ++row) {
        for (int pair = 0; pair < 5; ++pair) {
            // Row 0 computes pairs 0, 2 and 4, that is columns 0, 1, 4, 5, 8 and 9; row 1 computes
            // pairs 1 and 3. Skipped positions must hold 0 and not the -7 they started with.
            const bool skipped = (pair + row) % 2 == 1;
            for (int i = 0; i < 2; ++i) {
                const int16_t v = board[row * 10 + 2 * pair + i];
                if (skipped) {
                    EXPECT_EQ(v, 0) << row << "/" << pair;
                } else {
                    EXPECT_EQ(v, scores[row * 10 + 2 * pair + i]) << row << "/" << pair;
                }
            }
        }
    }
    // A list of 512 spans is more than a correlation accepts, and the request fails with -1.
    std::vector<uint32_t> tooMany(512, t.spans[0]);
    EXPECT_EQ(hal->calc_ngc(false, templateWord, tooMany.data(), 512, t.n, 0, variance, 0, rect, scores.data()), -1);
}

// Every score equals the one of the engine's single-pair sums at its
// position, over rectangles of few and many rows, wide rows, odd and even
// pair counts and one column, started whole or (checkerboard) row by row;
// in checkerboard mode every other pair is computed, shifted by a pair from
// row to row where the rows hold whole pairs, and the others score 0.
TEST_F(CamHalMatchTest, CorrelationScoresOverRowsOfEveryShapeAreThoseOfSinglePairs)
{
    const std::vector<uint8_t> image = smoothScene(w0, h0, 16, 5);
    fillLevel0(image);
    const int w = 11, h = 7;
    const SpanTemplate t = templateOf(image.data(), w0, 150, 120, w, h);
    const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
    ASSERT_NE(address, 0u);
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    const uint64_t variance = t.n * t.squares - t.sum * t.sum;
    // The reference evaluates the pair that starts exactly at x and takes its left value. It can
    // therefore be asked for any column, odd or even, regardless of how the search grouped the
    // columns into pairs.
    const auto single = [&](int32_t x, int32_t y) {
        uint32_t sums[7];
        sensorhw::engine::spanCorrelation(image.data() + static_cast<size_t>(y) * w0 + x, t.spans.data(),
                                          t.spans.size(), t.stream.data(), sums);
        int16_t values[2];
        CamHal::ngcValues(sums, t.n, static_cast<uint32_t>(t.sum), variance, values);
        return values[0];
    };
    struct Case {
        const char* name;
        tagRECT rect;
    };
    // In turn the rectangles have 4 pairs, 5 pairs, 9 columns, 310 pairs in each row, 100 rows of
    // 360 columns, and a single column.
    for (const Case c : {Case{"even pairs", tagRECT{140, 115, 147, 118}}, Case{"odd pairs", tagRECT{141, 116, 150, 118}},
                         Case{"odd columns", tagRECT{143, 117, 151, 119}},
                         Case{"wide rows", tagRECT{2, 118, 621, 120}},
                         Case{"many rows", tagRECT{30, 40, 389, 139}},
                         Case{"one column", tagRECT{150, 118, 150, 121}}}) {
        SCOPED_TRACE(c.name);
        const tagRECT& r = c.rect;
        const int32_t columns = r.right - r.left + 1;
        const int32_t rows = r.bottom - r.top + 1;
        for (const bool checkerboard : {false, true}) {
            SCOPED_TRACE(checkerboard ? "checkerboard" : "every position");
            std::vector<int16_t> scores(static_cast<size_t>(columns) * rows, -7);
            ASSERT_EQ(hal->calc_ngc(checkerboard, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                                    static_cast<uint32_t>(t.sum), variance, 0, r, scores.data()),
                      0);
            // With 3 columns or fewer the checkerboard request is expected to compute every
            // position, as the single-column case shows.
            const bool board = checkerboard && columns > 3;
            for (int32_t y = r.top; y <= r.bottom; ++y) {
                for (int32_t x = r.left; x <= r.right; ++x) {
                    const int32_t pair = (x - r.left) / 2;
                    // A row of an odd column count ends in a half pair,
                    // and every row starts with a computed pair.
                    const int32_t phase = columns % 2 == 1 ? 0 : y - r.top;
                    // With 8 columns, row 1 begins with a skipped pair, since (0 + 1) % 2 is 1.
                    // With 9 columns the phase stays 0, so pair 0 and the half pair in column 8
                    // are computed in every row.
                    const bool skipped = board && (pair + phase) % 2 == 1;
                    // The check stops at the first wrong score; the largest rectangle has 36000
                    // positions, and one shifted row would otherwise bury the useful message.
                    ASSERT_EQ(scores[static_cast<size_t>(y - r.top) * columns + (x - r.left)],
                              skipped ? 0 : single(x, y))
                        << x << "," << y;
                }
            }
        }
    }
}

// A search over nearly the whole image needs more sum words than the
// facade's buffer grows to (4 MiB): it is started in bands of rows, and
// every score, across the bands' seams too, is that of the single pair at
// its position. The facade's sums end as the last pair's.
TEST_F(CamHalMatchTest, ASearchOverTheBufferCapIsStartedInBandsOfRows)
{
    const std::vector<uint8_t> image = smoothScene(w0, h0, 17, 3);
    fillLevel0(image);
    const SpanTemplate t = templateOf(image.data(), w0, 300, 200, 2, 2);
    const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
    ASSERT_NE(address, 0u);
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    const uint64_t variance = t.n * t.squares - t.sum * t.sum;
    // Both values of the pair are needed here, the left pixel's and the right one's, so that the
    // comparison below can advance two columns at a time.
    const auto pair = [&](int32_t x, int32_t y, int16_t values[2]) {
        uint32_t sums[7];
        sensorhw::engine::spanCorrelation(image.data() + static_cast<size_t>(y) * w0 + x, t.spans.data(),
                                          t.spans.size(), t.stream.data(), sums);
        CamHal::ngcValues(sums, t.n, static_cast<uint32_t>(t.sum), variance, values);
    };
    // 319 pairs on 479 rows: 1,069,607 words.
    const tagRECT rect{0, 0, static_cast<int32_t>(w0) - 3, static_cast<int32_t>(h0) - 2};
    const int32_t columns = rect.right + 1;
    std::vector<int16_t> scores(static_cast<size_t>(columns) * (rect.bottom + 1), -7);
    ASSERT_EQ(hal->calc_ngc(false, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                            static_cast<uint32_t>(t.sum), variance, 0, rect, scores.data()),
              0);
    // The capacity is counted in words, so it is converted to bytes before being compared with the
    // 4 MiB cap.
    EXPECT_LE(hal->m_ngcRunCapacity * sizeof(uint32_t), size_t{4} << 20);
    for (int32_t y = 0; y <= rect.bottom; ++y) {
        for (int32_t x = 0; x <= rect.right; x += 2) {
            int16_t values[2];
            pair(x, y, values);
            ASSERT_EQ(scores[static_cast<size_t>(y) * columns + x], values[0]) << x << "," << y;
            ASSERT_EQ(scores[static_cast<size_t>(y) * columns + x + 1], values[1]) << x + 1 << "," << y;
        }
    }
    int16_t last[2];
    int16_t expected[2];
    hal->NGC_ULINT(last);
    // The last pair covers columns 636 and 637 of the bottom row, hence right - 1. It belongs to
    // the last band, so sums left over from an earlier band would differ.
    pair(rect.right - 1, rect.bottom, expected);
    EXPECT_EQ(std::vector<int16_t>(last, last + 2), std::vector<int16_t>(expected, expected + 2));
}

// In a flat window of 35 pixels of 90, n times the sum of squares and the square of the sum are
// both 9922500. The variance is 0 and cannot serve as a divisor, so the score is expected to be 1
// at all four positions.
TEST_F(CamHalMatchTest, CorrelationOfAConstantWindowScoresOne)
{
    fillLevel0(std::vector<uint8_t>(w0 * h0, 90));
    // The template comes from a different, noisy image, so that only the searched window is
    // constant and the template still has a variance.
    std::vector<uint8_t> varied = noise(w0 * h0, 12);
    const SpanTemplate t = templateOf(varied.data(), w0, 10, 10, 7, 5);
    const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    std::vector<int16_t> scores(4);
    ASSERT_EQ(hal->calc_ngc(false, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                            static_cast<uint32_t>(t.sum), t.n * t.squares - t.sum * t.sum, 0, tagRECT{50, 50, 53, 50},
                            scores.data()),
              0);
    EXPECT_EQ(scores, std::vector<int16_t>(4, 1));
}

// The image loads copy through the engine's input FIFO, which holds the
// template's span words during a correlation: a correlation, completed or
// failed, hands the FIFO over empty, so the load that follows goes through,
// and the next correlation of the same template still scores as the first.
TEST_F(CamHalMatchTest, ACorrelationHandsTheFifoOverEmptyToTheImageLoads)
{
    const std::vector<uint8_t> image = noise(w0 * h0, 15);
    fillLevel0(image);
    const SpanTemplate t = templateOf(image.data(), w0, 300, 200, 11, 7);
    const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
    ASSERT_NE(address, 0u);
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    const tagRECT rect{296, 199, 303, 201};  // 8 x 3 positions
    const auto correlate = [&](std::vector<int16_t>& scores) {
        // The scores are reset on each call; otherwise those of the run before could stand in for
        // ones that a failed correlation did not deliver.
        scores.assign(24, -7);
        // The console is captured so that the message of the deliberately hung run does not end up
        // in the test's output.
        ConsoleCapture quiet;
        return hal->calc_ngc(false, templateWord, t.spans.data(), static_cast<int>(t.spans.size()), t.n,
                             static_cast<uint32_t>(t.sum), t.n * t.squares - t.sum * t.sum, 0, rect, scores.data());
    };
    std::vector<int16_t> reference;
    // The reference is taken before anything disturbs the FIFO. Image and template stay the same
    // from here on, so later correlations must reproduce it exactly.
    ASSERT_EQ(correlate(reference), 0);
    EXPECT_GE(reference[1 * 8 + 4], 1020) << "the taught position";

    for (const bool engineHangs : {false, true}) {
        SCOPED_TRACE(engineHangs ? "the correlation hung" : "the correlation completed");
        std::vector<int16_t> scores;
        // The engine is stalled for the correlation only and released before the load. A failure
        // of the load could then come only from what the correlation left in the FIFO.
        device().setEngineStalled(engineHangs);
        EXPECT_EQ(correlate(scores), engineHangs ? -1 : 0);
        device().setEngineStalled(false);
        EXPECT_TRUE(apex->isInFifoEmpty());
        {
            ConsoleCapture console;
            // The return value alone is not relied on: the console must not report a hang either,
            // and the bytes in SDRAM are compared afterwards.
            EXPECT_EQ(hal->putImageDirectly(image.data(), w0, h0, false), 0);
            EXPECT_EQ(console.text().find("hung up"), std::string::npos) << console.text();
        }
        EXPECT_EQ(std::memcmp(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(0), image.size()),
                              image.data(), image.size()),
                  0);
        // Since the FIFO was emptied, the template's span words have to be supplied again. A
        // facade that still believed them loaded would give other scores or hang here.
        ASSERT_EQ(correlate(scores), 0);
        EXPECT_EQ(scores, reference);
    }
}

// The mean is compared with one summed directly, the threshold with the middle between the two
// grey levels. The same region is then used for the two cases in which no threshold can be found.
TEST_F(CamHalMatchTest, RegionMeanAndAdaptiveThresholdFollowTheRegionsPixels)
{
    std::vector<uint8_t> image(w0 * h0);
    for (uint32_t y = 0; y < h0; ++y) {
        for (uint32_t x = 0; x < w0; ++x) {
            image[y * w0 + x] = x < 100 ? 40 : 200;
        }
    }
    // A single pixel departs from its class: the region's total is 800 * 40 + 800 * 200 + 30 =
    // 192030, which over 1600 pixels is 120.02.
    image[30 * w0 + 90] = 70;
    fillLevel0(image);
    ROIData region(tagRECT{0, 0, 639, 479});
    ASSERT_TRUE(setRectangle(region, 60, 20, 139, 39));
    double total = 0;
    int count = 0;
    for (int y = 20; y <= 39; ++y) {
        for (int x = 60; x <= 139; ++x) {
            total += image[y * w0 + x];
            ++count;
        }
    }
    int mean = 0;
    ASSERT_EQ(hal->getPixelSum(nullptr, region, 0, 0, mean), 0);
    // The mean is cut off, not rounded; the cast does the same to the expected value.
    EXPECT_EQ(mean, static_cast<int>(total / count));
    int threshold = 128;
    EXPECT_EQ(hal->calc_adaptive_threshold(nullptr, region, threshold, 0, 255, 0, false), 0);
    // The classes average about 40 and 200, so the threshold settles near their middle, 120, even
    // though it started at 128.
    EXPECT_NEAR(threshold, 120, 2);

    // Two classes 5 apart are one class.
    std::vector<uint8_t> close(w0 * h0);
    for (size_t i = 0; i < close.size(); ++i) {
        close[i] = (i % w0) < 100 ? 100 : 105;
    }
    fillLevel0(close);
    // The start value lies between 100 and 105, so both classes do have pixels and the result 5 is
    // about their distance, not about an empty class.
    threshold = 103;
    EXPECT_EQ(hal->calc_adaptive_threshold(nullptr, region, threshold, 0, 255, 0, false), 5);

    // Every pixel below the second threshold: nothing counted, which is
    // neither a time-out nor a threshold, and the start value stays.
    threshold = 103;
    EXPECT_EQ(hal->calc_adaptive_threshold(nullptr, region, threshold, 106, 255, 0, false),
              CamHal::ADAPTIVE_THRESHOLD_NO_PIXELS);
    EXPECT_EQ(threshold, 103);
}

TEST_F(CamHalMatchTest, WhiteBalanceTablesGoToTheirMosaicCellsWithoutZeros)
{
    // The three tables differ so that a mix-up is visible: red rises, green falls and blue is
    // constant. Red has its zero at index 0 and green at index 255, so the replacement of zeros is
    // tried at both ends.
    unsigned char red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = static_cast<unsigned char>(i);
        green[i] = static_cast<unsigned char>(255 - i);
        blue[i] = 77;
    }
    hal->loadWhiteBalanceLut(red, green, blue);
    const uint32_t start = static_cast<uint32_t>(hal->getBayerStartColorForCurrentFOV()) & 3;
    for (uint32_t cell = 0; cell < 4; ++cell) {
        // The cell number is combined with the start colour by exclusive or. For a start colour of
        // 1 the cells 0 to 3 become 1, 0, 3 and 2: blue, green, green and red.
        const uint32_t colour = start ^ cell;
        const unsigned char* table = colour == 2 ? red : (colour == 1 ? blue : green);
        for (int i = 0; i < 256; ++i) {
            const uint32_t expected = table[i] == 0 ? 1 : table[i];
            // The four tables lie one after another, 256 words each, so entry 5 of cell 2 is at
            // 0x8000 + 517 * 4 = 0x8814. A zero entry must arrive as 1.
            ASSERT_EQ(hw(0x8000 + (cell * 256 + static_cast<uint32_t>(i)) * 4), expected) << cell << "/" << i;
        }
    }
    WhiteBalanceMap map;
    EXPECT_EQ(hal->loadWhiteBalanceLut(map), IMAGE_PATTERN_GREY) << "a grey imager takes no tables";
}

TEST_F(CamHalMatchTest, OverlayTextIsBoundedByItsBufferAndPlacedForTheImager)
{
    std::vector<uint16_t> text(16, 0x4142);
    ASSERT_EQ(hal->OverlayTextOnNtsc(text.data(), 16, 10, false), 0);
    EXPECT_EQ(hw(0x174), 209u);
    EXPECT_EQ(hw(0x178), hal->getNtscOverlayAddr());
    // The length is given in 16-bit words, so the 32 bytes of this text are registered as 16.
    EXPECT_EQ(hw(0x17C), 16u);
    const auto* buffer = static_cast<const uint16_t*>(
        sysBusToHost(g_memmap_fpga_sdram_start + hal->getNtscOverlayAddr(), 32));
    EXPECT_EQ(std::vector<uint16_t>(buffer, buffer + 16), text);

    // The buffer size is in bytes and the text in 16-bit words, so half the size plus one is the
    // shortest text that does not fit. It is refused before the registers are touched, which the
    // unchanged length confirms.
    std::vector<uint16_t> tooLong(CamHal::kNtscOverlaySize / 2 + 1, 0x4141);
    EXPECT_EQ(hal->OverlayTextOnNtsc(tooLong.data(), static_cast<uint32_t>(tooLong.size()), 10, false), 2);
    EXPECT_EQ(hw(0x17C), 16u) << "nothing changed";
}

}  // namespace lmsx::test::camhal_assists_match_test

namespace lmsx::test::camhal_assists_match_test {

// The engine's sample at a grid point (x, y) moved by whole pixels (dx, dy):
// the quarter-pixel bilinear sample at the stored sixteenths.
uint8_t expectedSample(const std::vector<uint8_t>& image, uint32_t pitch, float x, float y, int dx, int dy)
{
    // The coordinate is first cut to sixteenths, as stored for the engine, and only then moved:
    // 100.3 becomes 1604, plus 5 * 16 is 1684, which is 105.25. Shifting by 10 turns sixteenths
    // into the sampler's fixed point, where one pixel is 16384. Adding the offset before the cut
    // could round differently.
    const int32_t fx = (static_cast<int32_t>(x * 16.0f) + 16 * dx) << 10;
    const int32_t fy = (static_cast<int32_t>(y * 16.0f) + 16 * dy) << 10;
    return sensorhw::engine::sampleQuarterPixel(image.data(), pitch, fx, fy, false);
}

TEST_F(CamHalMatchTest, LineRegionsAreStoredOnceAndSampledUnderATransform)
{
    const std::vector<uint8_t> image = noise(w0 * h0, 13);
    fillLevel0(image);
    // The line is 39 pixels long and so has 40 samples on each of its 3 paths: 120 points, stored
    // as 240 words because each point has an x and a y.
    LineROI line(FloatCartesianPoint(100.3f, 50.6f), FloatCartesianPoint(139.3f, 50.6f), 5, 1);
    // The paths must be computed before the region's size and points are used, both by the check
    // below and by the load.
    line.computePaths();
    ASSERT_EQ(line.getWidth() * line.getHeight(), 120);
    std::vector<uint16_t> words(240);
    const uint32_t address = hal->LoadLineToolHwAssist(line, words.data());
    ASSERT_NE(address, 0u);
    const auto* stored = static_cast<const uint16_t*>(sysBusToHost(address, 480));
    EXPECT_EQ(std::vector<uint16_t>(stored, stored + 240), words);

    struct Case {
        float tx, ty;
    };
    // The stored points are used for both transforms without being loaded again. The moves are
    // whole pixels without rotation, so the expected position is the stored one plus a multiple of
    // 16 sixteenths.
    for (const Case c : {Case{0, 0}, Case{5, 3}}) {
        PointTransform transform(FloatCartesianPoint(c.tx, c.ty), FloatCartesianPoint(0, 0), 0.0f);
        Image<unsigned char> samples(40, 3);
        ASSERT_EQ(hal->RunLineToolHwAssist(address, 240, transform, samples), 0);
        for (int path = 0; path < 3; ++path) {
            for (int s = 0; s < 40; ++s) {
                const FloatCartesianPoint& p = line.GetPoint(path, s);
                // Samples are laid out path by path, 40 to a row, in the order in which GetPoint
                // numbers them.
                ASSERT_EQ(samples.pixels[path * 40 + s],
                          expectedSample(image, w0, p.x, p.y, static_cast<int>(c.tx), static_cast<int>(c.ty)))
                    << path << "/" << s;
            }
        }
    }
}

TEST_F(CamHalMatchTest, LineAssistRefusesPointsOutsideAndImagesOfTheWrongSize)
{
    // Stored as unsigned sixteenths, -3 would be -48, which is 65536 - 48 = 65488. The load
    // reports the refusal by returning address 0.
    LineROI line(FloatCartesianPoint(-3.0f, 50.0f), FloatCartesianPoint(30.0f, 50.0f), 1, 1);
    line.computePaths();
    std::vector<uint16_t> words(2 * 34);
    EXPECT_EQ(hal->LoadLineToolHwAssist(line, words.data()), 0u) << "a negative x would wrap to 65488";

    // From 10 to 29 there are 20 samples, which is where the 40 words passed to the runs below
    // come from.
    LineROI inside(FloatCartesianPoint(10.0f, 50.0f), FloatCartesianPoint(29.0f, 50.0f), 1, 1);
    inside.computePaths();
    const uint32_t address = hal->LoadLineToolHwAssist(inside, words.data());
    ASSERT_NE(address, 0u);
    // 40 words are 20 samples: an image of another size draws a warning, and
    // one too small for the samples is refused untouched.
    const struct {
        // With 20 samples to store, a width of 10 is refused and warned about, 20 fits without
        // comment, and 25 is filled in part and warned about.
        int32_t width;
        int result;
        bool warned;
    } sizes[] = {{10, 2, true}, {20, 0, false}, {25, 0, true}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.width);
        Image<unsigned char> samples(c.width, 1);
        // The filler shows afterwards which pixels were written.
        std::memset(samples.pixels, 0x5A, static_cast<size_t>(c.width));
        ConsoleCapture printed;
        EXPECT_EQ(hal->RunLineToolHwAssist(address, 40, PointTransform(), samples), c.result);
        EXPECT_EQ(printed.text() ==
                      "CamHal::RunLineToolHwAssist() Warning - Mismatch between ROI size and allocated image memory "
                      "size \n",
                  c.warned)
            << printed.text();
        // Nothing but the samples is written, and nothing at all when refused.
        for (int32_t i = c.result == 2 ? 0 : 20; i < c.width; ++i) {
            EXPECT_EQ(samples.pixels[i], 0x5A) << i;
        }
    }
    Image<unsigned char> samples(20, 1);
    // Address 0 is what a refused load returns, so passing it on unchecked must fail with 2 and
    // not sample from whatever lies there.
    EXPECT_EQ(hal->RunLineToolHwAssist(0, 40, PointTransform(), samples), 2);
}

}  // namespace lmsx::test::camhal_assists_match_test

namespace lmsx::test::camhal_assists_match_test {

// A hung engine: every request that waits for it fails instead of using
// whatever its buffers held.
TEST_F(CamHalMatchTest, MissingEngineResultsFailTheRequest)
{
    fillLevel0(noise(w0 * h0, 14));
    const std::vector<uint8_t> patch(16, 100);
    const uint32_t address = hal->createTemplate(patch.data(), 16, 0);
    const int templateWord = static_cast<int>((address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag);
    const uint32_t span = 8u << 20;
    // The engine is stalled only after the image and the correlation template are in place, so the
    // failure that follows is that of the correlation itself.
    device().setEngineStalled(true);
    std::vector<int16_t> scores(4, -7);
    // The totals passed here need not match the patch, since no sums arrive from which a score
    // could be formed.
    EXPECT_EQ(hal->calc_ngc(false, templateWord, &span, 1, 15, 1500, 100, 0, tagRECT{10, 10, 13, 10}, scores.data()),
              -1);

    uint32_t mapAddress = 0, mapWord = 0, sizeWord = 0, pointAddress = 0, pointWord = 0;
    const SimpleEdgePoint point{};
    // Placing the template and the map succeeds even with the engine stalled. The 2 from the
    // request below therefore comes from its wait for results, not from its preparation.
    ASSERT_FALSE(hal->createAndLoadTemplate(true, &point, 1, pointAddress, pointWord));
    ASSERT_FALSE(hal->createDistanceMap(true, 8, 8, mapAddress, mapWord, sizeWord));
    uint32_t location[2] = {4 | 4 << 11, 512};
    CamHal::ComferrResult result{};
    EXPECT_EQ(hal->comferrHw(true, pointWord, 1, 1.0f, mapWord, sizeWord, location, 1, &result), 2);

    const double x = 10, y = 10;
    const unsigned int count = 8;
    DmaBuffer out(8);
    uint32_t words = 0;
    EXPECT_EQ(hal->getRotatedImageHw(&x, &y, &count, 1, 0, 1, out.as<uint32_t>(), 2, words, 0, false), 2);
    // The word count must be 0 as well, so a caller that goes by the count alone does not read the
    // buffer.
    EXPECT_EQ(words, 0u);
}

}  // namespace lmsx::test::camhal_assists_match_test

namespace lmsx::test::camhal_assists_match_test {

// In the resulting image 0 means outside the region, so a black pixel inside has to become 1 or it
// would be taken for one that does not belong. The count of zeros still reports how many source
// pixels were black.
TEST_F(CamHalMatchTest, SearchImagesKeepOnlyTheRegionAndMarkItsZeros)
{
    std::vector<uint8_t> source(w0 * h0, 60);
    // One black and one white pixel are put inside the region, so each of the two counters must
    // come out as exactly 1.
    source[25 * w0 + 15] = 0;
    source[25 * w0 + 16] = 255;
    ROIData region(tagRECT{0, 0, 639, 479});
    ASSERT_TRUE(setRectangle(region, 10, 20, 29, 29));
    uint32_t pixels = 0, zeros = 0, saturated = 0;
    hal->putImageDirectly(source.data(), w0, h0, region, 0, 0, pixels, zeros, saturated);
    EXPECT_EQ(pixels, 20u * 10u);
    EXPECT_EQ(zeros, 1u);
    EXPECT_EQ(saturated, 1u);
    const unsigned char* level0 = hal->getCpuImagePtr(0);
    EXPECT_EQ(level0[25 * w0 + 15], 1);
    EXPECT_EQ(level0[25 * w0 + 16], 255);
    EXPECT_EQ(level0[20 * w0 + 10], 60);
    EXPECT_EQ(level0[19 * w0 + 10], 0) << "outside the region";
    // Column 30 is the first one right of the region, whose right edge 29 still belongs to it.
    EXPECT_EQ(level0[20 * w0 + 30], 0);
}

}  // namespace lmsx::test::camhal_assists_match_test

namespace lmsx::test::camhal_assists_match_test {

// The correlator's diagnostic prints the seven sum words of one pair, its
// image given by bus address or by the engine's address word, and says how
// many came when the engine gives none (the words then stay as they were).
// Its span words replace those of the correlation's template, which the
// next correlation so loads afresh.
TEST_F(CamHalMatchTest, TheCorrelatorDiagnosticPrintsOnePairsSums)
{
    const std::vector<uint8_t> image = smoothScene(w0, h0, 17, 3);
    fillLevel0(image);
    // The lambda returns the engine's address word, and so checks the address with EXPECT: gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    const auto stored = [&](const SpanTemplate& t) {
        const uint32_t address = hal->createTemplate(t.stream.data(), static_cast<uint32_t>(t.stream.size()), 0);
        EXPECT_NE(address, 0u);
        return (address - g_memmap_fpga_sdram_start) | CamHal::kSdramFlag;
    };
    const SpanTemplate searched = templateOf(image.data(), w0, 300, 200, 11, 7);
    const uint32_t searchedWord = stored(searched);
    const SpanTemplate probe = templateOf(image.data(), w0, 40, 30, 5, 3);
    const uint32_t probeWord = stored(probe);
    // The length is in 16-bit words and includes the closing bytes: 3 rows plus 15 pixels are 18
    // bytes, or 9 words.
    const uint32_t probeLength = (static_cast<uint32_t>(probe.spans.size()) + probe.n) / 2;

    const tagRECT rect{296, 199, 303, 201};
    const auto correlate = [&] {
        std::vector<int16_t> scores(24, -7);
        EXPECT_EQ(hal->calc_ngc(false, static_cast<int>(searchedWord), searched.spans.data(),
                                static_cast<int>(searched.spans.size()), searched.n, static_cast<uint32_t>(searched.sum),
                                searched.n * searched.squares - searched.sum * searched.sum, 0, rect, scores.data()),
                  0);
        return scores;
    };
    // The reference is taken before the first diagnostic, while only the correlation's own span
    // words have been in use.
    const std::vector<int16_t> reference = correlate();

    const uint32_t x = 101, y = 60;
    const uint32_t offset = hal->getFpgaImageAddr(0) + y * w0 + x;
    uint32_t sums[7];
    // The expected sums come from the engine's arithmetic applied directly to the image, at the
    // same pixel whose address the diagnostic is given.
    sensorhw::engine::spanCorrelation(image.data() + y * w0 + x, probe.spans.data(), probe.spans.size(),
                                      probe.stream.data(), sums);
    // The whole output is built as one string, so a missing, additional or reordered line fails
    // the comparison as well as a wrong number.
    std::string printed = "testNgc() results :\n";
    for (const uint32_t word : sums) {
        char line[32];
        std::snprintf(line, sizeof line, "\t0x%08X, %d\n", word, static_cast<int>(word));
        printed += line;
    }
    struct Case {
        const char* name;
        uint32_t address;
    };
    const auto probeAt = [&](uint32_t address) {
        ConsoleCapture console;
        hal->testNgc(probeWord, probeLength, address, probe.spans.data(), static_cast<int>(probe.spans.size()));
        return console.text();
    };
    for (const Case c : {Case{"bus address", g_memmap_fpga_sdram_start + offset},
                         Case{"engine word", offset | CamHal::kSdramFlag}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probeAt(c.address), printed);
        // The diagnostic has just replaced the span words. Equal scores show that the correlation
        // noticed and loaded its own again.
        EXPECT_EQ(correlate(), reference);
    }

    // A correlation ran last, so the diagnostic is run once more to put its own sums in place; a
    // hung run prints the words it finds, and these must be known.
    probeAt(g_memmap_fpga_sdram_start + offset);
    device().setEngineStalled(true);
    // Index 0 says that not a single word arrived. The sums printed after that line are those of
    // the run before.
    EXPECT_EQ(probeAt(g_memmap_fpga_sdram_start + offset), "testNgc() hung up (index = 0).\n" + printed);
}

// The normalisation shifts a value right until its high word is empty.
TEST(CamHalNgcNormalisationTest, ValuesAreShiftedByTheBitLengthOfTheirHighWord)
{
    struct Case {
        uint64_t value;
        int shift;
        uint64_t normalised;
    };
    // For 0x300000001 the high word is 3, two bits long, so the value is shifted by 2 to
    // 0xC0000000 and its lowest bit is lost. A high word of 0 needs no shift, and one with its top
    // bit set needs the full 32.
    for (const Case c : {Case{0xFFFFFFFFull, 0, 0xFFFFFFFFull}, Case{0x100000000ull, 1, 0x80000000ull},
                         Case{0x300000001ull, 2, 0xC0000000ull}, Case{0xFFFFFFFFFFull, 8, 0xFFFFFFFFull},
                         Case{0x8000000000000000ull, 32, 0x80000000ull}}) {
        uint64_t value = c.value;
        // Starting from -1 makes a shift that was left unset fail even where 0 is expected.
        int shift = -1;
        CamHal::ULINT2UINT(value, shift);
        EXPECT_EQ(shift, c.shift) << std::hex << c.value;
        EXPECT_EQ(value, c.normalised) << std::hex << c.value;
    }
}

// Sums no image can give (the pixel sum's square beyond N times the sum of
// squares) are reported word by word and keep the variance before them.
TEST(CamHalNgcValues, ImpossibleSumsAreReportedWithTheirWords)
{
    // With N = 2, a pixel sum of 100 and a sum of squares of 1, the variance would be 2 * 1 - 100
    // * 100. That is negative and would wrap in unsigned arithmetic.
    const uint32_t sums[7] = {100, 100, 1, 1, 0, 0, 0};
    int16_t values[2] = {-1, -1};
    ConsoleCapture console;
    CamHal::ngcValues(sums, 2, 10, 50, values);
    const std::string text = console.text();
    EXPECT_NE(text.find("\tm_sums_list[ix] = 0x00000064\n"), std::string::npos) << text;
    // The products are printed as a high and a low word; here N times the sum of squares is just
    // 2.
    EXPECT_NE(text.find("\ttemp1 = 0x00000000,0x00000002, N = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("sth. wrong in 'N * sumA2 - sumA * sumA' (1).\n"), std::string::npos) << text;
    // Both values start at -1, so the 1 in each shows that the pair was still given a result after
    // the report.
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 1);
}

}  // namespace lmsx::test::camhal_assists_match_test
