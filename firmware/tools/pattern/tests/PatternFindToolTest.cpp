// The pattern find tool over the simulated engine: teaching on a synthetic
// pattern, finding it moved and rotated, its scores against a Pearson
// correlation computed here, remote teach and a stored reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/CamTask.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "hal/tests/CamHalTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/inspection/tests/RectangleRegion.h"
#include "tools/pattern/PatternFindTool.h"
#include "vxworks/console.h"

namespace lmsx {
namespace pattern_find_tool_test {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPi = 3.14159265358979;
// The taught pattern: a 64 x 64 square centred here in the reference scene.
constexpr int kCx = 200;
constexpr int kCy = 180;
constexpr int kHalf = 32;

struct Blob {
    double u, v, sigma, amplitude;
};
constexpr Blob kBlobs[] = {{-14, -10, 6, 70}, {12, -16, 4, -60}, {8, 14, 8, 50}, {-18, 18, 3, -70}, {20, 4, 5, 40}};

// The pattern's grey value at (u, v) from its centre: smooth, so that
// rotated copies sample cleanly, and without symmetry.
double patternValue(double u, double v)
{
    double value = 110.0 + 0.9 * u - 0.4 * v;
    for (const Blob& b : kBlobs) {
        const double du = u - b.u;
        const double dv = v - b.v;
        value += b.amplitude * std::exp(-(du * du + dv * dv) / (2.0 * b.sigma * b.sigma));
    }
    return value;
}

double backgroundValue(int x, int y) { return 90.0 + 25.0 * std::sin(x * 0.031) * std::cos(y * 0.043); }

uint32_t noise(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// A scene with the pattern centred at (cx, cy), turned by angle degrees
// (clockwise on the image), its grey values as gain * value + offset, with
// noise of +-noiseAmplitude / 2 when asked.
std::vector<unsigned char> makeScene(double cx, double cy, double angle, bool withPattern = true, double gain = 1.0,
                                     double offset = 0.0, int noiseAmplitude = 0)
{
    std::vector<unsigned char> scene(static_cast<size_t>(kW) * kH);
    const double c = std::cos(angle * kPi / 180.0);
    const double s = std::sin(angle * kPi / 180.0);
    uint32_t state = 12345;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const double u = dx * c + dy * s;
            const double v = -dx * s + dy * c;
            double value = backgroundValue(x, y);
            if (withPattern && std::abs(u) <= kHalf && std::abs(v) <= kHalf) {
                value = gain * patternValue(u, v) + offset;
            }
            if (noiseAmplitude > 0) {
                value += static_cast<int>(noise(state) % static_cast<uint32_t>(noiseAmplitude)) - noiseAmplitude / 2;
            }
            scene[static_cast<size_t>(y) * kW + x] = static_cast<unsigned char>(std::lround(std::clamp(value, 1.0, 254.0)));
        }
    }
    return scene;
}

// The acquired image the tools read; a reference image put back by a teach
// becomes it.
class SceneSource : public inspection_test_support::GreyImageSource {
public:
    SceneSource() : GreyImageSource(kW, kH, 0) {}
    bool putImage(const unsigned char* pixels, int32_t w, int32_t h) override
    {
        if (w != kW || h != kH) {
            return false;
        }
        std::copy(pixels, pixels + static_cast<size_t>(w) * h, gray.pixels);
        ++puts;
        return true;
    }
    int puts = 0;
};

ROIData* makeRegion(int left, int top, int right, int bottom)
{
    return inspection_test_support::rectangleRegion(kW, kH, left, top, right, bottom);
}

// Every case runs with the engine assists off and on (the parameter): the
// image loads then go through the engine's input FIFO, which the correlator
// shares.
class PatternFindToolTest : public test::camhal_support::CamHalTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        test::device().setHardwareAssists(GetParam());
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        ActiveImageSource::setCurrent(&source);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    // The scene becomes the acquired image and the engine's level 0.
    void show(const std::vector<unsigned char>& scene)
    {
        std::copy(scene.begin(), scene.end(), source.gray.pixels);
        ASSERT_EQ(hal->putImageDirectly(scene.data(), kW, kH, false), 0);
    }

    TY_PATTERN_FIND_TOOL_PARAMS params(bool rotation = true)
    {
        TY_PATTERN_FIND_TOOL_PARAMS p;
        p.pattern_region = makeRegion(kCx - kHalf, kCy - kHalf, kCx + kHalf, kCy + kHalf);
        p.search_left = 0;
        p.search_top = 0;
        p.search_right = kW - 1;
        p.search_bottom = kH - 1;
        p.generate_status_and_search_level = 1;
        p.enable_rotation = rotation ? 1 : 0;
        p.inspection_number = -1;
        p.reference_point = Point{static_cast<double>(kCx), static_cast<double>(kCy)};
        return p;
    }

    // Teaches on the reference scene; the first match there.
    NGC_POINT_F teach(PatternFindTool& tool, TY_PATTERN_FIND_TOOL_PARAMS p)
    {
        show(makeScene(kCx, kCy, 0.0));
        ConsoleCapture quiet;
        EXPECT_EQ(tool.initialize(p), 1) << std::hex << tool.status();
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        EXPECT_EQ(tool.execute(&identity), 1);
        return tool.get_results_ptr()->matches.empty() ? NGC_POINT_F{} : tool.get_results_ptr()->matches[0];
    }

    SceneSource source;
};

TEST_P(PatternFindToolTest, FindsThePatternMovedAndRotatedWithinTheTaughtRange)
{
    PatternFindTool tool("pf");
    const NGC_POINT_F home = teach(tool, params());
    EXPECT_NEAR(home.x, kCx, 1.0);
    EXPECT_NEAR(home.y, kCy, 1.0);
    EXPECT_NEAR(home.angle, 0.0, 0.6);
    EXPECT_GT(home.ngc_percent, 95.0f);
    EXPECT_GE(tool.searchLevel(), 1);

    struct Case {
        double dx, dy, angle;
    };
    const Case cases[] = {{0, 0, 0}, {137, 85, 0}, {-93, 160, 0}, {240, -120, 6}, {60, 40, -9}, {300, 200, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", " << c.angle);
        show(makeScene(kCx + c.dx, kCy + c.dy, c.angle));
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        ASSERT_EQ(tool.execute(&identity), 1);
        const TY_PATTERN_FIND_TOOL_RESULTS& r = *tool.get_results_ptr();
        ASSERT_EQ(r.match_count, 1);
        const NGC_POINT_F& m = r.matches[0];
        EXPECT_NEAR(m.x, home.x + c.dx, 1.0);
        EXPECT_NEAR(m.y, home.y + c.dy, 1.0);
        // The turn is reported clockwise on the image, as the scene was made.
        EXPECT_NEAR(m.angle, c.angle, 1.0);
        EXPECT_GT(m.ngc_percent, 80.0f);
        // The exported translation is from the reference point to the match.
        EXPECT_NEAR(r.trans_rot.translation_x, m.x - kCx, 0.01);
        EXPECT_NEAR(r.trans_rot.translation_y, m.y - kCy, 0.01);
        float angle = 0;
        ASSERT_TRUE(tool.GetResult(TR_RESULT_FIRST_MATCH_ROTATION, angle, 0, false));
        EXPECT_EQ(angle, m.angle);
    }
}

// 1024 r^2 over the pattern pixels that the templates hold: the region
// without its last column and row (masked sampling drops the samples beside
// the region's outside), paired with the scene moved by (dx, dy).
double pearsonScore(const std::vector<unsigned char>& taught, const std::vector<unsigned char>& scene, int left,
                    int top, int right, int bottom, int dx, int dy)
{
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double a = taught[static_cast<size_t>(y) * kW + x];
            const double b = scene[static_cast<size_t>(y + dy) * kW + x + dx];
            n += 1;
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
        }
    }
    const double cov = n * sab - sa * sb;
    return 1024.0 * cov * cov / ((n * saa - sa * sa) * (n * sbb - sb * sb));
}

TEST_P(PatternFindToolTest, ScoresAgreeWithAPearsonCorrelationOverThePatternPixels)
{
    PatternFindTool tool("pf");
    TY_PATTERN_FIND_TOOL_PARAMS p = params(false);
    p.acceptance_level = 40;
    teach(tool, p);
    const std::vector<unsigned char> taught = makeScene(kCx, kCy, 0.0);
    struct Case {
        int dx, dy;
        double gain, offset;
        int noise;
    };
    // Contrast and brightness changes leave r at 1; noise lowers it.
    const Case cases[] = {{40, 30, 0.6, 40, 0}, {-70, 50, 1.0, 0, 40}, {100, -60, 0.8, 10, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", noise " << c.noise);
        const std::vector<unsigned char> scene = makeScene(kCx + c.dx, kCy + c.dy, 0.0, true, c.gain, c.offset, c.noise);
        show(scene);
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        ASSERT_EQ(tool.execute(&identity), 1);
        const NGC_POINT_F& m = tool.get_results_ptr()->matches[0];
        const double expected = pearsonScore(taught, scene, kCx - kHalf, kCy - kHalf, kCx + kHalf, kCy + kHalf,
                                             c.dx, c.dy);
        EXPECT_NEAR(m.ngc_percent * 1024.0 / 100.0, expected, 8.0);
        // Rotation off: the angle is a negated 0.
        EXPECT_EQ(m.angle, 0.0f);
        EXPECT_TRUE(std::signbit(m.angle));
    }
}

TEST_P(PatternFindToolTest, AnAbsentPatternGivesNoMatch)
{
    PatternFindTool first("first");
    teach(first, params());
    TY_PATTERN_FIND_TOOL_PARAMS countParams = params();
    countParams.search_type = 1;
    countParams.search_count = 3;
    PatternFindTool count("count");
    teach(count, countParams);

    show(makeScene(kCx, kCy, 0.0, false));
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    EXPECT_EQ(first.execute(&identity), 0);
    int value = -1;
    EXPECT_TRUE(first.GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(first.GetResult(TR_RESULT_MATCH_COUNT, value, 0));
    // Count mode succeeds with no match.
    EXPECT_EQ(count.execute(&identity), 1);
    EXPECT_EQ(count.get_results_ptr()->match_count, 0);
    EXPECT_EQ(count.get_results_ptr()->toleranced_acceptance_level, 80);
}

TEST_P(PatternFindToolTest, CountModeReportsSeparateCopies)
{
    TY_PATTERN_FIND_TOOL_PARAMS p = params();
    p.search_type = 1;
    p.search_count = 0;
    PatternFindTool tool("count");
    teach(tool, p);
    std::vector<unsigned char> scene = makeScene(kCx, kCy, 0.0);
    const std::vector<unsigned char> second = makeScene(450, 330, 0.0);
    for (int y = 330 - 40; y <= 330 + 40; ++y) {
        for (int x = 450 - 40; x <= 450 + 40; ++x) {
            scene[static_cast<size_t>(y) * kW + x] = second[static_cast<size_t>(y) * kW + x];
        }
    }
    show(scene);
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    ASSERT_EQ(tool.execute(&identity), 1);
    ASSERT_EQ(tool.get_results_ptr()->match_count, 2);
    int size = 0;
    EXPECT_TRUE(tool.GetArraySize(TR_RESULT_PATTERN_LOCATIONS, size));
    EXPECT_EQ(size, 2);
    tagFPOINT point;
    ASSERT_TRUE(tool.GetResult(TR_RESULT_PATTERN_LOCATIONS, point, 1, false));
    EXPECT_NEAR(std::abs(point.x - tool.get_results_ptr()->matches[0].x), 250.0, 2.0);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_PATTERN_LOCATIONS, point, 2, false));
    {
        ConsoleCapture console;
        EXPECT_FALSE(tool.GetResult(TR_RESULT_PATTERN_LOCATIONS, point, -1, false));
        EXPECT_NE(console.text().find("invalid array index (-1)"), std::string::npos);
    }
}

TEST_P(PatternFindToolTest, StatusCodesOfTheLifecycle)
{
    PatternFindTool tool("pf");
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    {
        ConsoleCapture console;
        EXPECT_EQ(tool.execute(&identity), 0);
        EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_NO_PATTERN);
        EXPECT_NE(console.text().find("PF_ERROR_NO_PATTERN\n"), std::string::npos);
    }
    teach(tool, params());
    {
        // A second teach is refused and the first stays in force.
        TY_PATTERN_FIND_TOOL_PARAMS again = params();
        ConsoleCapture console;
        EXPECT_EQ(tool.initialize(again), 0);
        EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_DOUBLE_PATTERN);
        delete again.pattern_region;
    }
    EXPECT_TRUE(tool.is_initialized());
    // A translation that moves the search region out of the view fails the run.
    TY_TRANS_ROT_DATA moved = IDENTITY_TRANS_ROT;
    moved.translation_x = 3.0;
    {
        ConsoleCapture quiet;
        EXPECT_EQ(tool.execute(&moved), 0);
    }
    EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_SEARCH_ROI_OUT_OF_FOV);
}

// The teach's search for its level runs the tool at each level in turn: a
// failed run lowers the level as a run without a match does, and the status
// of the last run (at level 1) is the teach's.
TEST_P(PatternFindToolTest, AFailedRunWhileChoosingTheLevelLowersTheLevel)
{
    PatternFindTool tool("pf");
    TY_PATTERN_FIND_TOOL_PARAMS p = params();
    p.search_right = kW;  // one column beyond the view: every run fails
    show(makeScene(kCx, kCy, 0.0));
    {
        ConsoleCapture quiet;
        EXPECT_EQ(tool.initialize(p), 0);
    }
    EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_SEARCH_ROI_OUT_OF_FOV);
    EXPECT_EQ(tool.searchLevel(), 1);
    EXPECT_NE(tool.flags() & PatternFindTool::PF_FLAG_TRANSLATION, 0u);
}

TEST_P(PatternFindToolTest, ASaturatedPatternTeachesWithAWarning)
{
    struct Case {
        int saturatedRows;  // of the 64 rows of the pattern
        bool warned;
    };
    const Case cases[] = {{0, false}, {8, false}, {20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saturatedRows);
        std::vector<unsigned char> scene = makeScene(kCx, kCy, 0.0);
        for (int y = kCy - kHalf; y < kCy - kHalf + c.saturatedRows; ++y) {
            for (int x = kCx - kHalf; x <= kCx + kHalf; ++x) {
                scene[static_cast<size_t>(y) * kW + x] = 255;
            }
        }
        show(scene);
        PatternFindTool tool("pf");
        TY_PATTERN_FIND_TOOL_PARAMS p = params();
        ConsoleCapture quiet;
        ASSERT_EQ(tool.initialize(p), 1);
        EXPECT_EQ((tool.flags() & PatternFindTool::PF_FLAG_SATURATED) != 0, c.warned);
        EXPECT_EQ(tool.get_results_ptr()->status_mask, tool.flags());
    }
}

TEST_P(PatternFindToolTest, PatternSizeAndThresholdRules)
{
    struct Case {
        int width;  // of the region's bounding rectangle
        uint8_t level, tolerance;
        bool teaches;
        int toleranced;
    };
    // A bounding rectangle of 21 or 22 pixels leaves 20 after the inward
    // moves; 20 leaves 18, too small.
    const Case cases[] = {{22, 80, 0, true, 80}, {21, 100, 0, true, 100}, {20, 80, 0, false, 0},
                          {40, 0, 0, true, 20},  {40, 80, 100, true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PatternFindTool tool("pf");
        TY_PATTERN_FIND_TOOL_PARAMS p = params();
        delete p.pattern_region;
        // The shape's corners are inclusive: right = left + width - 1.
        p.pattern_region = makeRegion(kCx - 10, kCy - 10, kCx - 10 + c.width - 1, kCy - 10 + c.width - 1);
        p.acceptance_level = c.level;
        p.acceptance_level_tolerance = c.tolerance;
        p.search_type = 1;
        show(makeScene(kCx, kCy, 0.0));
        ConsoleCapture quiet;
        EXPECT_EQ(tool.initialize(p), c.teaches ? 1 : 0);
        if (!c.teaches) {
            EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_PATTERN_ROI_TOO_SMALL);
            EXPECT_EQ(tool.get_results_ptr()->status_mask, PatternFindTool::PF_ERROR_PATTERN_ROI_TOO_SMALL);
            continue;
        }
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        ASSERT_EQ(tool.execute(&identity), 1);
        EXPECT_EQ(tool.get_results_ptr()->toleranced_acceptance_level, c.toleranced);
    }
}

TEST_P(PatternFindToolTest, RemoteTeachFollowsThePatternAndReportsFailures)
{
    PatternFindTool tool("pf");
    TY_PATTERN_FIND_TOOL_PARAMS unused;
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    {
        ConsoleCapture console;
        EXPECT_EQ(tool.remote_teach(unused, &identity), 0);
        EXPECT_NE(console.text().find("Attempt to remote teach uninitialized\nPattern tool\n"), std::string::npos);
    }
    TY_PATTERN_FIND_TOOL_PARAMS p = params();
    p.search_left = 100;
    p.search_top = 80;
    p.search_right = 419;
    p.search_bottom = 319;
    const NGC_POINT_F home = teach(tool, p);

    // The pattern now lies 60 right and 40 down: teach it there.
    show(makeScene(kCx + 60, kCy + 40, 0.0));
    TY_TRANS_ROT_DATA moved = IDENTITY_TRANS_ROT;
    moved.translation_x = 60;
    moved.translation_y = 40;
    {
        ConsoleCapture quiet;
        EXPECT_EQ(tool.pattern_tool_update(&moved, unused), 1);
    }
    EXPECT_TRUE(tool.is_initialized());
    ASSERT_EQ(tool.execute(&moved), 1);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, home.x + 60, 1.0);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].y, home.y + 40, 1.0);

    // Failures answer 0 and leave the last good teach usable.
    TY_TRANS_ROT_DATA outOfView = IDENTITY_TRANS_ROT;
    outOfView.translation_x = 400;  // the search region leaves the view
    TY_TRANS_ROT_DATA turnedOut = IDENTITY_TRANS_ROT;
    turnedOut.rotation_in_degrees = 60.0f;  // about (0, 0): the region leaves the view
    turnedOut.cos_of_rotation = 0.5f;
    turnedOut.sin_of_rotation = 0.866f;
    for (TY_TRANS_ROT_DATA* failing : {&outOfView, &turnedOut}) {
        {
            ConsoleCapture quiet;
            EXPECT_EQ(tool.remote_teach(unused, failing), 0);
        }
        EXPECT_TRUE(tool.is_initialized());
        show(makeScene(kCx + 60, kCy + 40, 0.0));
        ASSERT_EQ(tool.execute(&moved), 1);
        EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, home.x + 60, 1.0);
    }
}

TEST_P(PatternFindToolTest, ReloadRebuildsTheTemplatesAfterTheTemplateMemoryWasReset)
{
    PatternFindTool tool("pf");
    const NGC_POINT_F home = teach(tool, params());
    hal->resetTemplate();
    const std::vector<unsigned char> scene = makeScene(kCx + 30, kCy - 20, 4.0);
    show(scene);
    {
        ConsoleCapture quiet;
        tool.reload_FPGA();
    }
    EXPECT_TRUE(tool.is_initialized());
    // The current image stays what it was before the reload.
    EXPECT_TRUE(std::equal(scene.begin(), scene.end(), source.gray.pixels));
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    ASSERT_EQ(tool.execute(&identity), 1);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, home.x + 30, 1.0);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].angle, 4.0, 1.0);
}

// A stored inspection with the reference scene (width x height) as a BMP member.
void storeReference(const std::string& root, const std::vector<unsigned char>& scene, bool compress,
                    int32_t width = kW, int32_t height = kH)
{
    test::camhal_support::TestPicture picture{width, height,
                                              std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < scene.size(); ++i) {
        picture.rgb[3 * i] = picture.rgb[3 * i + 1] = picture.rgb[3 * i + 2] = scene[i];
    }
    const std::string bmp = root + "/reference.bmp";
    test::camhal_support::writeBmp(bmp, picture);
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::create_directories(volumeResolve("/Tffs0/InspRoot").value());
    InspectionContainer writer("/Tffs0/InspRoot/Insp0005.ins", InspectionContainer::Replace);
    ASSERT_TRUE(writer.WriteDataBlock("RefImage1.bmp", bytes.data(), static_cast<int32_t>(bytes.size()), compress));
    ASSERT_TRUE(writer.closeContainer());
}

TEST_P(PatternFindToolTest, TeachesFromAStoredReferenceImage)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "gzip member" : "stored member");
        const std::vector<unsigned char> reference = makeScene(kCx, kCy, 0.0);
        storeReference(root.path(), reference, compress);
        // The current image shows no pattern: only the stored one can teach.
        show(makeScene(kCx, kCy, 0.0, false));
        PatternFindTool tool("pf");
        TY_PATTERN_FIND_TOOL_PARAMS p = params();
        p.inspection_number = 5;
        {
            ConsoleCapture quiet;
            ASSERT_EQ(tool.initialize(p), 1) << std::hex << tool.status();
        }
        // The stored reference became the current image.
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), source.gray.pixels));
        show(makeScene(kCx + 50, kCy + 70, -5.0));
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        ASSERT_EQ(tool.execute(&identity), 1);
        EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, kCx + 50, 1.5);
        EXPECT_NEAR(tool.get_results_ptr()->matches[0].angle, -5.0, 1.0);
    }
}

// An image that cannot be loaded into the engine (a transfer that never
// ends) fails the teach: templates cut from whatever the engine held before
// would find nothing, or the wrong thing.
TEST_P(PatternFindToolTest, AFailedImageLoadFailsTheTeach)
{
    enum class Teach { FromTheCurrentImage, FromAStoredReference, Reload };
    for (const Teach way : {Teach::FromTheCurrentImage, Teach::FromAStoredReference, Teach::Reload}) {
        SCOPED_TRACE(static_cast<int>(way));
        PatternFindTool tool("pf");
        TY_PATTERN_FIND_TOOL_PARAMS p = params();
        if (way == Teach::Reload) {
            teach(tool, p);
        } else if (way == Teach::FromAStoredReference) {
            storeReference(root.path(), makeScene(kCx, kCy, 0.0), false);
            p.inspection_number = 5;
        }
        show(makeScene(kCx, kCy, 0.0, way == Teach::FromTheCurrentImage));
        test::device().setDmaStalled(true);
        {
            ConsoleCapture quiet;
            if (way == Teach::Reload) {
                tool.reload_FPGA();
            } else {
                EXPECT_EQ(tool.initialize(p), 0);
                EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_IN_HAL);
            }
        }
        test::device().setDmaStalled(false);
        EXPECT_FALSE(tool.is_initialized());
        show(makeScene(kCx, kCy, 0.0));
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        ConsoleCapture quiet;
        EXPECT_EQ(tool.execute(&identity), 0);
        EXPECT_EQ(tool.status(), PatternFindTool::PF_ERROR_NO_PATTERN);
    }
}

TEST_P(PatternFindToolTest, ALevelZeroSearchOverTheWholeViewFitsTheScratchBuffer)
{
    // One score per position over almost the whole view needs about twice
    // the view's bytes.
    PatternFindTool tool("pf");
    TY_PATTERN_FIND_TOOL_PARAMS p = params(false);
    delete p.pattern_region;
    p.pattern_region = makeRegion(kCx - 12, kCy - 12, kCx + 12, kCy + 12);
    p.generate_status_and_search_level = 0;
    p.top_search_level = 0;
    p.inspection_number = 7;  // no such inspection: the current image teaches
    show(makeScene(kCx, kCy, 0.0));
    {
        ConsoleCapture quiet;
        ASSERT_EQ(tool.initialize(p), 1) << std::hex << tool.status();
    }
    EXPECT_EQ(tool.searchLevel(), 0);
    show(makeScene(kCx + 41, kCy + 23, 0.0));
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    ASSERT_EQ(tool.execute(&identity), 1);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, kCx + 41, 1.5);
    EXPECT_NEAR(tool.get_results_ptr()->matches[0].y, kCy + 23, 1.5);
}

// The camera's own images on the colour imager: the camera task (not
// running) takes the images put back, and the active image manager
// demosaics its mosaic.
class CameraImages : public ActiveImageSource {
public:
    const Image<unsigned char>* getGrayImage() override
    {
        ActiveImageManager* images = ActiveImageManager::getInstance();
        return images->isGrayImageAvailable() ? &images->getGrayImage() : nullptr;
    }
    const Image<RGBPixel>* getRGBImage() override
    {
        ActiveImageManager* images = ActiveImageManager::getInstance();
        return images->isRGBImageAvailable() ? &images->getRGBImage() : nullptr;
    }
    const BayerImage* getBayerImage() override
    {
        ActiveImageManager* images = ActiveImageManager::getInstance();
        return images->isBayerImageAvailable() ? &images->getBayerImage() : nullptr;
    }
    bool getCurrentFov(int32_t& width, int32_t& height) override
    {
        CamHal::Instance()->getCurrentFov(width, height);
        return width > 0 && height > 0;
    }
    bool putImage(const unsigned char* pixels, int32_t width, int32_t height) override
    {
        return !CamTask::Instance()->putImage(reinterpret_cast<const char*>(pixels), static_cast<unsigned>(width),
                                              static_cast<unsigned>(height));
    }
};

// What the camera shows of its current image: the mosaic, the colour and
// the grey image.
struct Shown {
    std::vector<unsigned char> mosaic;
    std::vector<RGBPixel> colour;
    std::vector<unsigned char> grey;

    static Shown now(ActiveImageSource& images)
    {
        const BayerImage& m = *images.getBayerImage();
        const Image<RGBPixel>& c = *images.getRGBImage();
        const Image<unsigned char>& g = *images.getGrayImage();
        return Shown{{m.pixels, m.pixels + static_cast<size_t>(m.width) * m.height},
                     {c.pixels, c.pixels + static_cast<size_t>(c.width) * c.height},
                     {g.pixels, g.pixels + static_cast<size_t>(g.width) * g.height}};
    }
};

void expectUnchanged(const Shown& before, ActiveImageSource& images)
{
    const Shown after = Shown::now(images);
    EXPECT_TRUE(after.mosaic == before.mosaic) << "the raw colour data changed";
    EXPECT_TRUE(std::equal(after.colour.begin(), after.colour.end(), before.colour.begin(), before.colour.end(),
                           [](const RGBPixel& a, const RGBPixel& b) {
                               return a.red == b.red && a.green == b.green && a.blue == b.blue;
                           }))
        << "the colour image changed";
    EXPECT_TRUE(after.grey == before.grey) << "the grey image changed";
}

class ColourPatternFindToolTest : public test::camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(MICRON_CMOS_752_480_COLOR_IMAGER);
        ActiveImageSource::setCurrent(&images);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        test::camtask_support::dropCameraSingletons();
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    // A scene in colour, as the imager's mosaic: every site keeps its own
    // channel, and the channels differ. The reference scene holds the pattern.
    std::vector<unsigned char> mosaic(bool withPattern) const
    {
        int32_t width = 0;
        int32_t height = 0;
        hal->getCurrentFov(width, height);
        const BayerStartColor start = hal->getBayerStartColorForCurrentFOV();
        std::vector<unsigned char> sites(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double du = x - kCx;
                const double dv = y - kCy;
                double value = withPattern && std::abs(du) <= kHalf && std::abs(dv) <= kHalf
                                   ? patternValue(du, dv)
                                   : backgroundValue(x, y);
                switch (computeBayerColorOffset(start, x, y)) {
                case BAYER_R:
                    value = 0.5 * value + 100.0;
                    break;
                case BAYER_B:
                    value = 0.4 * value + 20.0;
                    break;
                default:
                    break;
                }
                sites[static_cast<size_t>(y) * width + x] =
                    static_cast<unsigned char>(std::lround(std::clamp(value, 1.0, 254.0)));
            }
        }
        return sites;
    }

    CameraImages images;
};

// Teaching and reloading overwrite the engine's level 0, where the colour
// camera keeps its mosaic; the reference handed back afterwards must be the
// mosaic, or the current image loses its colours until the next
// acquisition. A stored reference is the mosaic too: the teach works on the
// grey image the camera makes of it.
TEST_F(ColourPatternFindToolTest, TeachAndReloadLeaveTheColourImageAsItWas)
{
    int32_t width = 0;
    int32_t height = 0;
    hal->getCurrentFov(width, height);
    const std::vector<unsigned char> reference = mosaic(true);
    const std::vector<unsigned char> elsewhere = mosaic(false);
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "from a stored reference" : "from the current image");
        ASSERT_TRUE(images.putImage(reference.data(), width, height));
        const Shown before = Shown::now(images);
        ASSERT_TRUE(before.mosaic == reference);
        TY_PATTERN_FIND_TOOL_PARAMS p;
        p.pattern_region = inspection_test_support::rectangleRegion(width, height, kCx - kHalf, kCy - kHalf,
                                                                    kCx + kHalf, kCy + kHalf);
        p.search_left = 0;
        p.search_top = 0;
        p.search_right = width - 1;
        p.search_bottom = height - 1;
        p.generate_status_and_search_level = 1;
        p.inspection_number = -1;
        if (stored) {
            storeReference(root.path(), reference, false, width, height);
            p.inspection_number = 5;
            ASSERT_TRUE(images.putImage(elsewhere.data(), width, height));
        }
        PatternFindTool tool("pf");
        {
            ConsoleCapture quiet;
            ASSERT_EQ(tool.initialize(p), 1) << std::hex << tool.status();
        }
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        {
            SCOPED_TRACE("after the teach");
            expectUnchanged(before, images);
            ASSERT_EQ(tool.execute(&identity), 1);
            const NGC_POINT_F& match = tool.get_results_ptr()->matches[0];
            EXPECT_NEAR(match.x, kCx, 1.0);
            EXPECT_NEAR(match.y, kCy, 1.0);
            EXPECT_GT(match.ngc_percent, 98.0f);
        }
        hal->resetTemplate();
        {
            ConsoleCapture quiet;
            tool.reload_FPGA();
        }
        EXPECT_TRUE(tool.is_initialized());
        SCOPED_TRACE("after the reload");
        expectUnchanged(before, images);
        ASSERT_EQ(tool.execute(&identity), 1);
        EXPECT_NEAR(tool.get_results_ptr()->matches[0].x, kCx, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Assists, PatternFindToolTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace pattern_find_tool_test
}  // namespace lmsx
