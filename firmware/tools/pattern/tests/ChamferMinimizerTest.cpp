// The chamfer mismatch: the software sum and the FPGA assist against a
// brute-force sum, the hardware and software minimizers against each other
// on the same map, the wrap of found angles and the assist call's retry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/ChamferMismatchMinimizer.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace chamfer_minimizer_test {

using namespace geo_support;

constexpr int kMapW = 96;
constexpr int kMapH = 80;

// Outline points of a 30 x 20 box with a notch, relative to its centre.
std::vector<SimpleEdgePoint> outline()
{
    std::vector<SimpleEdgePoint> points;
    for (int x = -15; x <= 15; ++x) {
        points.push_back({x, -10, 0});
        if (x < 0 || x > 6) {
            points.push_back({x, 10, 0});
        }
    }
    for (int y = -9; y <= 9; ++y) {
        points.push_back({-15, y, 0});
        points.push_back({15, y, 0});
    }
    for (int y = 4; y <= 9; ++y) {
        points.push_back({0, y, 0});
        points.push_back({6, y, 0});
    }
    return points;
}

class ChamferMinimizerTest : public GeoFixture {
protected:
    void SetUp() override
    {
        GeoFixture::SetUp();
        setUpFacade(true);
        tools = std::make_unique<GeoSearchBasicTools>();
        ASSERT_TRUE(tools->buffersValid());
        params.rotation_ccw_limit = -300;
        params.rotation_cw_limit = 300;
        pattern.setupScales(1, outline(), GeoRectangularROI(0, 0, 30, 20), params, 100);
        map.assign(static_cast<size_t>(kMapW) * kMapH, 0);
        image.region.initialize(0, 0, kMapW - 1, kMapH - 1);
        image.distanceMap = map.data();
    }
    void TearDown() override
    {
        tools.reset();
        GeoFixture::TearDown();
    }
    // The map of the pattern placed at (x, y, angle).
    void placePattern(int x, int y, int angle)
    {
        std::vector<SimpleEdgePoint> placed;
        transformEdges(pattern.edges, angle, 1.0f, x, y, placed, false);
        std::fill_n(tools->edgeImage, kMapW * kMapH, 0);
        for (const SimpleEdgePoint& p : placed) {
            tools->edgeImage[p.y * kMapW + p.x] = 1;
        }
        tools->dt(kMapW, kMapH, map.data());
    }
    // The template and the map in FPGA memory, as the tool loads them.
    void loadIntoFpga() { loadIntoFpga(pattern); }
    void loadIntoFpga(ReferencePattern& loaded)
    {
        uint32_t cpu = 0;
        ASSERT_FALSE(hal->createAndLoadTemplate(loaded.single_address_mode != 0, loaded.edges.data(),
                                                static_cast<uint32_t>(loaded.edges.size()), cpu,
                                                loaded.fpga_address));
        ASSERT_FALSE(hal->createDistanceMap(true, kMapW, kMapH, fpgaMap.cpuAddress, fpgaMap.fpgaAddress,
                                            fpgaMap.sizeWord));
        ASSERT_EQ(hal->ldDistanceMap(fpgaMap.cpuAddress, map.data(), static_cast<uint32_t>(map.size())), 0);
    }

    std::unique_ptr<GeoSearchBasicTools> tools;
    TY_GEO_SEARCH_PARAMETERS params;
    ReferencePattern pattern;
    std::vector<uint8_t> map;
    AcquiredImage image;
    HAL_Dist_Addr fpgaMap;
};

TEST_F(ChamferMinimizerTest, SoftwareSumCompensatesPointsOutsideTheMap)
{
    SoftwareCMM cmm;
    std::vector<uint8_t> small(4 * 3);
    for (size_t i = 0; i < small.size(); ++i) {
        small[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    const std::vector<SimpleEdgePoint> four = {{0, 0, 0}, {1, 1, 0}, {3, 2, 0}, {4, 0, 0}};
    // (4, 0) lies outside: (1 + 26 + 56) * 4 / 3 = 110.
    EXPECT_EQ(cmm.computeMismatchError(0, 0, four, small.data(), 4, 3), 110u);
    EXPECT_EQ(cmm.computeMismatchError(0, 0, {{0, 0, 0}, {1, 1, 0}}, small.data(), 4, 3), 1u + 26u);
    EXPECT_EQ(cmm.computeMismatchError(-5, 0, four, small.data(), 4, 3), CMM_ALL_OUTSIDE);
    EXPECT_EQ(cmm.mismatchCount, 3u);
}

TEST_F(ChamferMinimizerTest, FpgaAssistSumsEqualABruteForceSum)
{
    placePattern(40, 35, 0);
    loadIntoFpga();
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    const struct {
        int x, y, angle;
    } placements[] = {{40, 35, 0}, {43, 33, 0}, {5, 5, 0}, {40, 35, 250}, {70, 60, -170}, {90, 2, 900}};
    uint32_t words[2 * 6];
    CamHal::ComferrResult results[6];
    for (size_t i = 0; i < 6; ++i) {
        hal->formatComferrSearchLocation(placements[i].x, placements[i].y, table->sin(placements[i].angle),
                                         table->cos(placements[i].angle), words[2 * i], words[2 * i + 1]);
    }
    ASSERT_EQ(hal->comferrHw(pattern.single_address_mode != 0, pattern.fpga_address,
                             static_cast<uint32_t>(pattern.edges.size()), 1.0f, fpgaMap.fpgaAddress, fpgaMap.sizeWord,
                             words, 6, results),
              0);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Brute force: place every point in double precision with the
        // table's sine and cosine and floor, sum the map, compensate.
        const double s = table->sin(placements[i].angle) / 512.0;
        const double c = table->cos(placements[i].angle) / 512.0;
        uint64_t sum = 0;
        uint32_t missing = 0;
        for (const SimpleEdgePoint& p : pattern.edges) {
            const int x = placements[i].x + static_cast<int>(std::floor(c * p.x + s * p.y));
            const int y = placements[i].y + static_cast<int>(std::floor(c * p.y - s * p.x));
            if (x >= 0 && y >= 0 && x < kMapW && y < kMapH) {
                sum += map[static_cast<size_t>(y) * kMapW + x];
            } else {
                ++missing;
            }
        }
        const auto n = static_cast<uint32_t>(pattern.edges.size());
        EXPECT_EQ(results[i].missing, missing);
        EXPECT_EQ(results[i].sum, sum);
        const uint32_t score = missing == 0 ? static_cast<uint32_t>(sum)
                                            : static_cast<uint32_t>(sum * n / (n - missing));
        EXPECT_EQ(results[i].score, score);
        // The software sum of the same placement agrees.
        std::vector<SimpleEdgePoint> placed;
        transformEdges(pattern.edges, placements[i].angle, 1.0f, 0, 0, placed, false);
        SoftwareCMM cmm;
        EXPECT_EQ(cmm.computeMismatchError(placements[i].x, placements[i].y, placed, map.data(), kMapW, kMapH),
                  results[i].score);
    }
    EXPECT_EQ(results[0].sum, 0u);
}

TEST_F(ChamferMinimizerTest, HardwareAndSoftwareMinimizersReachTheSamePose)
{
    const int angle = 2 * pattern.getBasePattern().rotation_step;
    placePattern(48, 40, angle);
    loadIntoFpga();
    // Starts inside the basin: farther out the map has plateaus, where the
    // software walk (ties go to the later position) may wander off.
    std::vector<MatchPoint> starts;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            starts.emplace_back(48 + dx, 40 + dy, angle, pattern.base_scale_index);
            starts.emplace_back(48 + dx, 40 + dy, angle - pattern.getBasePattern().rotation_step,
                                pattern.base_scale_index);
        }
    }
    for (const bool rotate : {false, true}) {
        SCOPED_TRACE(rotate ? "x, y and angle" : "x and y");
        std::vector<MatchPoint> software = starts;
        std::vector<MatchPoint> hardware = starts;
        SoftwareCMM sw;
        HardwareCMM hw(*tools);
        tools->resetTimeoutTime();
        if (rotate) {
            ASSERT_EQ(sw.searchXYR(software, pattern, image, fpgaMap, false, *tools), 0);
            ASSERT_EQ(hw.searchXYR(hardware, pattern, image, fpgaMap, false, *tools), 0);
        } else {
            ASSERT_EQ(sw.searchXY(software, pattern, image, fpgaMap, false, *tools), 0);
            ASSERT_EQ(hw.searchXY(hardware, pattern, image, fpgaMap, false, *tools), 0);
        }
        EXPECT_GT(hw.mismatchCount, 0u);
        for (size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(software[i] == hardware[i])
                << software[i].x << "," << software[i].y << "," << software[i].angle << " vs " << hardware[i].x
                << "," << hardware[i].y << "," << hardware[i].angle;
            EXPECT_EQ(software[i].error, hardware[i].error);
            if (rotate || starts[i].angle == angle) {
                EXPECT_EQ(software[i].x, 48);
                EXPECT_EQ(software[i].y, 40);
                EXPECT_EQ(software[i].error, 0u);
            }
        }
    }
}

TEST_F(ChamferMinimizerTest, HopelessCandidatesAreRejectedAtOnce)
{
    // Ten points, a flat map of 11: the first sum, 110, exceeds 10 per point.
    ReferencePattern ten;
    std::vector<SimpleEdgePoint> points;
    for (int i = 0; i < 10; ++i) {
        points.push_back({i - 5, 0, 0});
    }
    ten.setupScales(1, points, GeoRectangularROI(0, 0, 10, 2), params, 100);
    std::fill(map.begin(), map.end(), 11);
    std::vector<MatchPoint> one{MatchPoint(40, 40, 0, ten.base_scale_index)};
    SoftwareCMM sw;
    tools->resetTimeoutTime();
    sw.searchXY(one, ten, image, fpgaMap, false, *tools);
    EXPECT_EQ(one[0].error, CMM_REJECTED);
    EXPECT_EQ(sw.mismatchCount, 1u);
    std::fill(map.begin(), map.end(), 10);
    one = {MatchPoint(40, 40, 0, ten.base_scale_index)};
    sw.searchXY(one, ten, image, fpgaMap, false, *tools);
    EXPECT_EQ(one[0].error, 100u);
}

// A neighbour whose mismatch equals the best so far moves the walk, and of
// equal neighbours the later one in row-major order wins. With one edge
// point at the pattern centre the mismatch at a position is the map's value
// there (9 where the case gives none); every walk starts at (10, 10) and may
// use one rotation plane above its start, where the values are the same.
TEST_F(ChamferMinimizerTest, TiesMoveTheWalkAndTheLaterNeighbourWins)
{
    struct Value {
        int x, y;
        uint8_t mismatch;
    };
    const struct {
        const char* what;
        std::vector<Value> map;
        int x, y;
        uint32_t error;
    } cases[] = {
        // The later tie (11, 11) leads on to 4 at (12, 12); the earlier tie
        // (9, 9) would have led to 3 at (8, 8), and staying on ties kept 5.
        {"two ties", {{10, 10, 5}, {9, 9, 5}, {8, 8, 3}, {11, 11, 5}, {12, 12, 4}}, 12, 12, 4},
        // Two equal corners: the software walk must not swing between them
        // but widen its search, where (11, 10) is better.
        {"equal corners", {{10, 10, 5}, {11, 11, 5}, {11, 10, 0}}, 11, 10, 0},
    };
    ReferencePattern dot;
    dot.setupScales(1, {{0, 0, 0}}, GeoRectangularROI(0, 0, 2, 2), params, 100);
    ScaledReferencePattern& scaled = dot.scaled_patterns[static_cast<size_t>(dot.base_scale_index)];
    const int32_t step = scaled.rotation_step;
    scaled.ccw_limit = 0;
    scaled.cw_limit = step;
    for (const auto& c : cases) {
        std::fill(map.begin(), map.end(), 9);
        for (const Value& v : c.map) {
            map[static_cast<size_t>(v.y) * kMapW + v.x] = v.mismatch;
        }
        loadIntoFpga(dot);
        for (const bool rotate : {false, true}) {
            for (const bool software : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (software ? ", software" : ", hardware") +
                             (rotate ? ", x, y and angle" : ", x and y"));
                std::vector<MatchPoint> walk{MatchPoint(10, 10, 0, dot.base_scale_index)};
                std::unique_ptr<ChamferMismatchMinimizer> cmm;
                if (software) {
                    cmm = std::make_unique<SoftwareCMM>();
                } else {
                    cmm = std::make_unique<HardwareCMM>(*tools);
                }
                tools->resetTimeoutTime();
                ASSERT_EQ(rotate ? cmm->searchXYR(walk, dot, image, fpgaMap, false, *tools)
                                 : cmm->searchXY(walk, dot, image, fpgaMap, false, *tools),
                          0);
                EXPECT_EQ(walk[0].x, c.x);
                EXPECT_EQ(walk[0].y, c.y);
                EXPECT_EQ(walk[0].angle, rotate ? step : 0);
                EXPECT_EQ(walk[0].error, c.error);
            }
        }
    }
}

// A found angle past one rotation limit moves a full turn when that lands
// inside the other limit; otherwise it stays.
TEST(ChamferAngleTest, AnglesWrapAFullTurnOnlyIntoTheLimits)
{
    const struct {
        int32_t angle, ccw, cw, wrapped;
    } cases[] = {
        {-1810, -1800, 1800, 1790},
        {1810, -1800, 1800, -1790},
        {-105, -100, 100, -105},
        {105, -100, 100, 105},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapIntoLimits(c.angle, c.ccw, c.cw), c.wrapped) << c.angle << " in " << c.ccw << ".." << c.cw;
    }
}

// Captures the console and releases a hung engine when the retry is
// announced, so that only the first of the two calls finds it hung.
class ReleaseEngineOnRetry : public ConsoleCapture {
public:
    void write(const char* text, size_t length) override
    {
        ConsoleCapture::write(text, length);
        if (std::string(text, length).find("Trying again") != std::string::npos) {
            device().setEngineStalled(false);
        }
    }
};

// A failed assist call is made once more with the same arguments: a retry
// that succeeds goes on with its sums; a second failure gives up with its
// messages.
TEST_F(ChamferMinimizerTest, AFailedAssistCallIsRetriedOnce)
{
    placePattern(40, 35, 0);
    loadIntoFpga();
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    uint32_t location[2];
    hal->formatComferrSearchLocation(43, 33, table->sin(0), table->cos(0), location[0], location[1]);
    const auto points = static_cast<uint32_t>(pattern.edges.size());
    const bool single = pattern.single_address_mode != 0;
    CamHal::ComferrResult unfailed{};
    ASSERT_EQ(hal->comferrHw(single, pattern.fpga_address, points, 1.0f, fpgaMap.fpgaAddress, fpgaMap.sizeWord,
                             location, 1, &unfailed),
              0);
    ASSERT_GT(unfailed.sum, 0u);

    const std::string retry = "Failure during call to CamHal::comferrHw.\tTrying again...\n";
    const std::string hung =
        "CamHal::accumulateComferrOuput() - retry count (10000000) exceeded acceptable limit while attempting to "
        "extract the results from comferrHw.  Final raw response was 00000000, error occured while reading result "
        "for search location 0 of 1\n"
        "An error occurred in accumulateComferrOutput while processing a partial batch.\n";
    const std::string refused = "Attempt to cal CamHal::comferrHw with zero search points is invalid.\n";
    const struct {
        const char* what;
        bool hangsOnce;
        uint32_t locations;
        int returned;
        std::string text;
    } cases[] = {
        {"the engine hangs once", true, 1, 0, hung + retry + "\tRetry was OK. Continuing normally.\n\n"},
        {"no search location", false, 0, 1,
         refused + retry + refused +
             "\tSecond consecutive failure during call to CamHal::comferrHw from within "
             "GeoSearchBasicTools::cSearchNoRotHw  Giving up.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device().setEngineStalled(c.hangsOnce);
        HardwareCMM hw(*tools);
        CamHal::ComferrResult result{};
        ReleaseEngineOnRetry console;
        EXPECT_EQ(hw.comferrHwRetryWrapper(single, pattern.fpga_address, points, 1.0f, fpgaMap.fpgaAddress,
                                           fpgaMap.sizeWord, location, c.locations, &result),
                  c.returned);
        EXPECT_EQ(console.text(), c.text);
        if (c.returned == 0) {
            EXPECT_EQ(result.sum, unfailed.sum);
            EXPECT_EQ(result.missing, unfailed.missing);
            EXPECT_EQ(result.score, unfailed.score);
        }
    }
}

}  // namespace chamfer_minimizer_test
}  // namespace lmsx::test

namespace lmsx::test {
namespace chamfer_minimizer_test {

TEST_F(ChamferMinimizerTest, ErrorMapShowsTheMismatchAtEveryPosition)
{
    placePattern(48, 40, 0);
    loadIntoFpga();
    HardwareCMM hw(*tools);
    const int before = saveErrorMapCallCount;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(hw.saveErrorMap(0, pattern.base_scale_index, pattern, image, fpgaMap), 0);
    }
    ASSERT_EQ(saveErrorMapCallCount, before + 1);
    const std::string name = "host:error_map_" + std::to_string(saveErrorMapCallCount) + ".bmp";
    Image<unsigned char> grey;
    ASSERT_EQ(readImageFromFile(grey, name.c_str(), IMAGE_FILE_BMP), 0);
    ASSERT_EQ(grey.width, kMapW);
    ASSERT_EQ(grey.height, kMapH);
    // The pose itself is a perfect fit; one pixel off is not.
    EXPECT_EQ(grey.pixels[40 * kMapW + 48], 0);
    EXPECT_GT(grey.pixels[40 * kMapW + 49], 0);
    const std::string basins = "host:error_basins_" + std::to_string(saveErrorMapCallCount) + ".bmp";
    EXPECT_TRUE(std::filesystem::exists(volumeResolve(basins.c_str()).value()));
}

}  // namespace chamfer_minimizer_test
}  // namespace lmsx::test
