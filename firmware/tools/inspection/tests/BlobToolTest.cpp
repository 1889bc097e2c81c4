// The blob tool on synthetic images, checked against a 4-connected flood
// fill labelling made here; its adaptive threshold against an isodata
// threshold computed independently; its parameter corrections, locating,
// result queries and failure statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ColourImageSource.h"
#include "EngineToolTestSupport.h"
#include "RectangleRegion.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/BlobTool.h"
#include "tools/inspection/RiddlerThreshold.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/memPartLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace blob_tool_test {

constexpr int kW = 64;
constexpr int kH = 48;

// One connected component as the test's own labelling measures it.
struct Component {
    int area = 0;
    double cx = 0;  // pixel centres at .5, as the tool reports
    double cy = 0;
    // The box starts inside out, with left and top at the picture's size and right and bottom at
    // -1, so that the first pixel of a 64 x 48 picture sets all four sides.
    int left = kW, top = kH, right = -1, bottom = -1;
    bool touchesEdge = false;
};

// 4-connected components of the pixels for which `selected` holds, inside
// the rectangle [l..r] x [t..b].
template <class Pred>
std::vector<Component> label(const Image<unsigned char>& img, int l, int t, int r, int b, Pred selected)
{
    const int w = img.width;
    const int h = img.height;
    // One mark per pixel of the whole image, not just of the rectangle, so that the same index
    // serves both the marks and the pixels.
    std::vector<int> mark(static_cast<size_t>(w) * h, 0);
    std::vector<Component> out;
    // The scan goes row by row, so components come out in the order of their first pixel from the
    // top left. Callers that compare by index have to sort them first.
    for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x) {
            if (mark[y * w + x] || !selected(img.pixels[y * w + x]))
                continue;
            Component c;
            double sx = 0, sy = 0;
            // An explicit stack takes the place of recursion, so a large component can't exhaust
            // the call stack.
            std::vector<std::pair<int, int>> stack{{x, y}};
            // Pixels are marked when they are pushed, not when they are popped. Otherwise a pixel
            // with two neighbours in the component could be pushed twice and counted twice in the
            // area.
            mark[y * w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                ++c.area;
                sx += px;
                sy += py;
                c.left = std::min(c.left, px);
                c.right = std::max(c.right, px);
                c.top = std::min(c.top, py);
                c.bottom = std::max(c.bottom, py);
                // The edge meant here is that of the searched rectangle. It is the image's edge
                // only when the whole image is labelled.
                c.touchesEdge |= px == l || px == r || py == t || py == b;
                // Only the four direct neighbours join; two pixels that touch at a corner stay
                // separate components.
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto& s : d) {
                    const int nx = px + s[0], ny = py + s[1];
                    // The bounds are tested before the mark and the pixel are read, so the index
                    // never leaves the image as long as the rectangle lies inside it.
                    if (nx < l || nx > r || ny < t || ny > b || mark[ny * w + nx] ||
                        !selected(img.pixels[ny * w + nx]))
                        continue;
                    mark[ny * w + nx] = 1;
                    stack.push_back({nx, ny});
                }
            }
            // Half a pixel turns the mean index into a position: columns 2 to 4 have the mean
            // index 3, and their centre is 3.5.
            c.cx = sx / c.area + 0.5;
            c.cy = sy / c.area + 0.5;
            out.push_back(c);
        }
    }
    return out;
}

void fillRect(Image<unsigned char>& img, int l, int t, int r, int b, unsigned char v)
{
    // Both corners belong to the rectangle, so 2..9 by 2..5 fills 8 x 4 = 32 pixels. Nothing is
    // clipped; the caller must stay inside the image.
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            img.pixels[y * img.width + x] = v;
}

// A rectangle region as the binding hands it over.
ROIData* rectangle(int l, int t, int r, int b)
{
    // Returns a new region that the tool takes over at initialize, so each initialisation needs
    // one of its own.
    return inspection_test_support::rectangleRegion(kW - 1, kH - 1, l, t, r, b);
}

// Bright blobs of any size above 127, smallest first.
void setBrightBlobs(TY_BLOB_TOOL_PARAMS& params, int width, int height)
{
    params.min_blob_size = 0;
    // One more than the number of pixels, 3073 for a 64 x 48 image, so even a blob filling the
    // picture passes. It also keeps the minimum below the maximum, which initialize would
    // otherwise correct.
    params.max_blob_size = width * height + 1;
    // A bright blob's pixels lie above the threshold: 128 belongs to a blob, 127 is background.
    // The reject level 255 is the highest grey value, so it drops nothing.
    params.threshold = 127;
    params.reject_level = 255;
    params.blob_type = BLOB_BRIGHT;
    params.blob_threshold_type = BLOB_THRESHOLD_ABSOLUTE;
    params.adaptive_low = 0;
    params.adaptive_high = 255;
    params.sort_order = Blob::SORT_BY_AREA;
    params.sort_direction = Blob::SORT_ASCENDING;
}

class BlobToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    inspection_test_support::GreyImageSource images{kW, kH, 0};
    std::unique_ptr<BlobTool> tool;
    TY_BLOB_TOOL_PARAMS params;

    void SetUp() override
    {
        // The image source is a global setting, so it is set before the tool is made and cleared
        // again in TearDown.
        ActiveImageSource::setCurrent(&images);
        tool = std::make_unique<BlobTool>("blob");
        setBrightBlobs(params, kW, kH);
    }
    // The tool goes first, while its image source is still current. Clearing the source afterwards
    // keeps the next test from seeing a pointer to this fixture's images.
    void TearDown() override
    {
        tool.reset();
        ActiveImageSource::setCurrent(nullptr);
    }

    // Initialises with a whole-image region (unless one is set) and runs once.
    bool run(TY_TRANS_ROT_DATA transRot = IDENTITY_TRANS_ROT)
    {
        // A test that runs more than once sets the region to null before each further run, because
        // the tool has taken the previous one; this is where the new one is made.
        if (params.region == nullptr)
            params.region = rectangle(0, 0, kW - 1, kH - 1);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns bool.
        EXPECT_TRUE(tool->initialize(params));
        return tool->execute(&transRot);
    }

    const TY_BLOB_TOOL_RESULTS& results() { return *tool->get_results_ptr(); }

    // A scene of rectangles, one L shape and noise dots, with distinct areas.
    void drawScene()
    {
        // The scene has six blobs above 127. In ascending order their areas are 1, 4, 32, 48, 63
        // and 99, where 99 is the L shape's 21 x 4 = 84 plus 3 x 5 = 15. All areas differ, so
        // sorting by area gives one order only. The square of 127 must not show up among them.
        fillRect(images.gray, 2, 2, 9, 5, 200);     // 32
        fillRect(images.gray, 20, 10, 22, 30, 220); // 63
        fillRect(images.gray, 30, 30, 50, 33, 180); // L: 84 + 15
        fillRect(images.gray, 30, 34, 32, 38, 180);
        fillRect(images.gray, 55, 5, 55, 5, 255);   // single pixel
        fillRect(images.gray, 40, 5, 41, 6, 130);   // 4, just above the threshold
        fillRect(images.gray, 45, 5, 46, 6, 127);   // at the threshold: background
        fillRect(images.gray, 0, 40, 5, 47, 240);   // touches the image edge
    }
};

TEST_F(BlobToolTest, MeasuresMatchAnIndependentLabelling)
{
    drawScene();
    ASSERT_TRUE(run());
    auto expected = label(images.gray, 0, 0, kW - 1, kH - 1, [](unsigned char v) { return v > 127; });
    // The scene's areas are all different, so after this sort index i means the same blob in both
    // lists.
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.area < b.area; });
    const TY_BLOB_TOOL_RESULTS& r = results();
    ASSERT_EQ(r.total_number_of_blobs, static_cast<int>(expected.size()));
    ASSERT_EQ(r.blobs.size(), expected.size());
    int total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TY_BLOB_DATA& b = r.blobs[i];
        EXPECT_EQ(b.area, expected[i].area);
        // Rounding to two decimals moves a value by up to 0.005, so 0.006 accepts a rounded
        // centroid but not one that is off by a hundredth.
        EXPECT_NEAR(b.location.x, expected[i].cx, 0.006);
        EXPECT_NEAR(b.location.y, expected[i].cy, 0.006);
        EXPECT_EQ(b.boundingBox[0], expected[i].left);
        EXPECT_EQ(b.boundingBox[1], expected[i].top);
        EXPECT_EQ(b.boundingBox[2], expected[i].right);
        EXPECT_EQ(b.boundingBox[3], expected[i].bottom);
        total += expected[i].area;
    }
    EXPECT_EQ(r.total_area_for_all_blobs, total);
    // The blobs are sorted by ascending area, so the smallest comes first and the largest last.
    EXPECT_EQ(r.smallest_blob_index, 0);
    EXPECT_EQ(r.largest_blob_index, static_cast<int>(expected.size()) - 1);
    EXPECT_EQ(r.largest_blob.area, expected.back().area);
    EXPECT_EQ(r.smallest_blob.area, 1);
    EXPECT_EQ(r.actual_threshold, 127);
}

TEST_F(BlobToolTest, DarkBlobsInsideAMovedRegionMatchTheLabellingThere)
{
    images.gray.setAllPixels(200);
    fillRect(images.gray, 12, 12, 15, 14, 40);
    fillRect(images.gray, 20, 12, 20, 20, 90);
    // This line reaches from column 10 to 30, the full width of the moved region. A search in the
    // region as taught would cut it at column 25 and report a smaller area. Its level equals the
    // threshold of 100, which still counts as dark.
    fillRect(images.gray, 10, 22, 30, 22, 100);
    params.blob_type = BLOB_DARK;
    params.threshold = 100;
    params.region = rectangle(5, 5, 25, 25);
    TY_TRANS_ROT_DATA shift;
    shift.translation_x = 5;
    shift.translation_y = 2;
    ASSERT_TRUE(run(shift));
    // The rectangle is the region 5..25 moved by 5 columns and 2 rows, so 10..30 by 7..27. The
    // three areas in it are 9, 12 and 21.
    auto expected = label(images.gray, 10, 7, 30, 27, [](unsigned char v) { return v <= 100; });
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.area < b.area; });
    ASSERT_EQ(results().blobs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results().blobs[i].area, expected[i].area);
        EXPECT_NEAR(results().blobs[i].location.x, expected[i].cx, 0.006);
    }
}

TEST_F(BlobToolTest, RejectLevelAndEdgeBlobsAndSizeLimitsRemoveBlobs)
{
    drawScene();
    struct Case {
        const char* what;
        int reject;
        bool discardEdge;
        int minSize, maxSize;
    };
    // Of the scene's six blobs, the reject level 199 leaves two, the L shape of 180 and the square
    // of 130. Discarding edge blobs removes only the 48 pixels at the lower left, which leaves
    // five. The size window keeps 32, 48 and 63.
    const Case cases[] = {
        {"reject level 199 drops the 200 and brighter blobs", 199, false, 0, kW * kH},
        {"edge blobs discarded", 255, true, 0, kW * kH},
        {"size window 5..70", 255, false, 5, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        params.reject_level = c.reject;
        params.discard_edge_blobs = c.discardEdge;
        params.min_blob_size = c.minSize;
        params.max_blob_size = c.maxSize;
        params.region = nullptr;  // the tool owns (and frees) the previous one
        ASSERT_TRUE(run());
        // Pixels above the reject level count as background here, so a blob brighter than the
        // level vanishes as a whole.
        auto expected = label(images.gray, 0, 0, kW - 1, kH - 1,
                              [&](unsigned char v) { return v > 127 && v <= c.reject; });
        size_t count = 0;
        for (const Component& e : expected)
            if (!(c.discardEdge && e.touchesEdge) && e.area >= c.minSize && e.area <= c.maxSize)
                ++count;
        EXPECT_EQ(results().blobs.size(), count);
    }
}

TEST_F(BlobToolTest, AreaFilterReportsThatItRemovedBlobs)
{
    drawScene();
    // The range 30 to 70 removes the blobs of 1, 4 and 99 pixels and keeps the three checked
    // below.
    params.use_area = 1;
    params.area_min = 30;
    params.area_max = 70;
    ASSERT_TRUE(run());
    ASSERT_EQ(results().blobs.size(), 3u);
    EXPECT_EQ(results().blobs[0].area, 32);
    EXPECT_EQ(results().blobs[1].area, 48);
    EXPECT_EQ(results().blobs[2].area, 63);
    bool flag = false;
    // The return value says that the id was answered, and the flag holds the answer. Both ids are
    // answered, but only the first one with true.
    EXPECT_TRUE(tool->GetResult(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(237), flag, 0));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(tool->GetResult(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(238), flag, 0));
    EXPECT_FALSE(flag);
}

TEST_F(BlobToolTest, SortOrdersAndDirections)
{
    drawScene();
    struct Case {
        int order, direction;
        // Tells whether the first blob may stand before the second. Equality is allowed, so blobs
        // with equal keys may come in either order.
        bool (*before)(const TY_BLOB_DATA&, const TY_BLOB_DATA&);
    };
    const Case cases[] = {
        {Blob::SORT_BY_AREA, Blob::SORT_ASCENDING, [](auto& a, auto& b) { return a.area <= b.area; }},
        {Blob::SORT_BY_AREA, 0, [](auto& a, auto& b) { return a.area >= b.area; }},
        {Blob::SORT_BY_AXIS_POSITION, Blob::SORT_X_ASCENDING,
         [](auto& a, auto& b) { return a.location.x <= b.location.x; }},
        {Blob::SORT_BY_AXIS_POSITION, Blob::SORT_Y_DESCENDING,
         [](auto& a, auto& b) { return a.location.y >= b.location.y; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << "/" << c.direction);
        params.sort_order = c.order;
        params.sort_direction = c.direction;
        params.region = nullptr;
        ASSERT_TRUE(run());
        const auto& blobs = results().blobs;
        // With more than three blobs the loop below really compares neighbours; an empty list
        // would pass it unnoticed.
        ASSERT_GT(blobs.size(), 3u);
        for (size_t i = 1; i < blobs.size(); ++i)
            EXPECT_TRUE(c.before(blobs[i - 1], blobs[i])) << i;
        // The largest and smallest indices follow the sorted list.
        EXPECT_EQ(blobs[static_cast<size_t>(results().largest_blob_index)].area, results().largest_blob.area);
        EXPECT_EQ(blobs[static_cast<size_t>(results().smallest_blob_index)].area, results().smallest_blob.area);
    }
}

TEST_F(BlobToolTest, InitializeCorrectsTheToolsCopyOnly)
{
    struct Case {
        const char* what;
        void (*set)(TY_BLOB_TOOL_PARAMS&);
        void (*check)(const TY_BLOB_TOOL_PARAMS&);
    };
    // A minimum that isn't below the maximum resets both to 20 and 1300000, so equal sizes are
    // corrected but 99 and 100 are kept. The adaptive levels are less uniform: 10 and 300 turn
    // into 0 and 255, both replaced, whereas 300 and 10 lose only the low level and become 0 and
    // 10.
    const Case cases[] = {
        {"min > max", [](auto& p) { p.min_blob_size = 500; p.max_blob_size = 100; },
         [](auto& p) { EXPECT_EQ(p.min_blob_size, 20); EXPECT_EQ(p.max_blob_size, 1300000); }},
        {"min == max", [](auto& p) { p.min_blob_size = 100; p.max_blob_size = 100; },
         [](auto& p) { EXPECT_EQ(p.min_blob_size, 20); EXPECT_EQ(p.max_blob_size, 1300000); }},
        {"min < max kept", [](auto& p) { p.min_blob_size = 99; p.max_blob_size = 100; },
         [](auto& p) { EXPECT_EQ(p.min_blob_size, 99); EXPECT_EQ(p.max_blob_size, 100); }},
        {"threshold -1", [](auto& p) { p.threshold = -1; }, [](auto& p) { EXPECT_EQ(p.threshold, 127); }},
        {"reject 256", [](auto& p) { p.reject_level = 256; }, [](auto& p) { EXPECT_EQ(p.reject_level, 255); }},
        {"blob type 7", [](auto& p) { p.blob_type = 7; }, [](auto& p) { EXPECT_EQ(p.blob_type, BLOB_BRIGHT); }},
        {"threshold type 2", [](auto& p) { p.blob_threshold_type = 2; },
         [](auto& p) { EXPECT_EQ(p.blob_threshold_type, BLOB_THRESHOLD_ADAPTIVE); }},
        {"adaptive 10 and 300", [](auto& p) { p.adaptive_low = 10; p.adaptive_high = 300; },
         [](auto& p) { EXPECT_EQ(p.adaptive_low, 0); EXPECT_EQ(p.adaptive_high, 255); }},
        {"adaptive 300 and 10", [](auto& p) { p.adaptive_low = 300; p.adaptive_high = 10; },
         [](auto& p) { EXPECT_EQ(p.adaptive_low, 0); EXPECT_EQ(p.adaptive_high, 10); }},
        {"adaptive 50 and 50", [](auto& p) { p.adaptive_low = 50; p.adaptive_high = 50; },
         [](auto& p) { EXPECT_EQ(p.adaptive_low, 0); EXPECT_EQ(p.adaptive_high, 255); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TY_BLOB_TOOL_PARAMS p = params;
        // The same tool is initialised for every case and takes over the region each time, so the
        // region can't be shared between cases.
        p.region = rectangle(0, 0, kW - 1, kH - 1);
        c.set(p);
        // A copy from just before the call, so that the checks below show whether initialize wrote
        // its corrections back to the caller.
        const TY_BLOB_TOOL_PARAMS caller = p;
        ASSERT_TRUE(tool->initialize(p));
        c.check(tool->get_params());
        EXPECT_EQ(p.min_blob_size, caller.min_blob_size);
        EXPECT_EQ(p.threshold, caller.threshold);
        EXPECT_EQ(p.adaptive_high, caller.adaptive_high);
    }
}

// The isodata threshold as usually defined: the smallest t in the histogram's
// range for which t equals the mean of the two class means (classes <= t and
// > t), found by a plain scan, independent of the tool's iteration.
double isodata(const std::vector<uint32_t>& h)
{
    // The scan stops before 255, because no grey level lies above 255 and the upper class would be
    // empty.
    for (int t = 0; t < 255; ++t) {
        double n1 = 0, s1 = 0, n2 = 0, s2 = 0;
        for (int i = 0; i < 256; ++i)
            (i <= t ? (n1 += h[i], s1 += double(i) * h[i]) : (n2 += h[i], s2 += double(i) * h[i]));
        // A class without pixels has no mean, so this t can't be a solution and the division by
        // zero is avoided.
        if (n1 == 0 || n2 == 0)
            continue;
        const double mid = (s1 / n1 + s2 / n2) / 2;
        // Accepts t when the midpoint rounds down to t. With equal counts at 10 and 250, every t
        // from 10 to 249 gives the midpoint 130, but only t = 130 passes.
        if (mid >= t && mid < t + 1)
            return mid;
    }
    // No level met the condition. The caller checks for a value of at least 0 before it compares.
    return -1;
}

TEST(RiddlerThresholdTest, AgreesWithIsodataWithinOneGreyLevel)
{
    struct Mode {
        int mean, spread, count;
    };
    const std::vector<std::vector<Mode>> scenes = {
        {{40, 10, 3000}, {200, 15, 2000}},
        {{90, 5, 500}, {160, 20, 4000}},
        {{20, 3, 100}, {120, 30, 900}},
        {{60, 25, 1000}, {180, 25, 1000}},
    };
    for (size_t s = 0; s < scenes.size(); ++s) {
        SCOPED_TRACE(s);
        Histogram<uint32_t> histogram(256);
        std::vector<uint32_t> h(256, 0);
        // A fixed seed for each scene makes the samples the same in every run. The unsigned
        // arithmetic below wraps around by definition, which the generator relies on.
        uint32_t seed = 99 + static_cast<uint32_t>(s);
        for (const Mode& m : scenes[s]) {
            for (int k = 0; k < m.count; ++k) {
                // A triangular spread: the sum of two uniforms.
                seed = seed * 1664525u + 1013904223u;
                // Uses the top eight bits, as the low bits of such a generator repeat after short
                // periods. The remainder gives 0 to spread, so a - b lies between -spread and
                // spread.
                const int a = static_cast<int>(seed >> 24) % (m.spread + 1);
                seed = seed * 1664525u + 1013904223u;
                const int b = static_cast<int>(seed >> 24) % (m.spread + 1);
                // The clamp keeps the bucket index valid for any mode. The scenes above stay
                // between 17 and 215 and don't reach it.
                const int v = std::clamp(m.mean + a - b, 0, 255);
                ++h[v];
                ++histogram.buckets[v];
            }
        }
        uint32_t t = 0;
        ASSERT_EQ(computeRiddlerThreshold(histogram, t, 127, 255, 0, 255), RIDDLER_CONVERGED);
        const double expected = isodata(h);
        ASSERT_GE(expected, 0);
        // The tool's threshold is a whole number while the scan returns a fraction, so a
        // difference of up to one level is accepted.
        EXPECT_LE(std::fabs(static_cast<double>(t) - expected), 1.0) << t << " vs " << expected;
    }
}

TEST(RiddlerThresholdTest, OutcomesAtTheIterationsLimitsAndEmptyClasses)
{
    Histogram<uint32_t> single(256);
    single.buckets[200] = 50;
    uint32_t t = 7;
    // 127 -> 200 -> 201 -> 200 ... never settles.
    EXPECT_EQ(computeRiddlerThreshold(single, t, 127, 255, 0, 255), RIDDLER_NO_CONVERGENCE);
    // Nothing at or below the last bucket: untouched output.
    t = 7;
    EXPECT_EQ(computeRiddlerThreshold(single, t, 127, 255, 0, 150), RIDDLER_EMPTY);
    EXPECT_EQ(t, 7u);
    Histogram<uint32_t> close(256);
    // The two classes are only 8 levels apart, which is reported as too close. The output is still
    // written; 104 is both the start value and the midpoint of 100 and 108.
    close.buckets[100] = 10;
    close.buckets[108] = 10;
    EXPECT_EQ(computeRiddlerThreshold(close, t, 104, 255, 0, 255), RIDDLER_CLASSES_CLOSE);
    EXPECT_EQ(t, 104u);
    // Clamps apply to the new value.
    Histogram<uint32_t> wide(256);
    // The midpoint of 10 and 250 is 130, but the limit holds it at 120. From 120 the classes are
    // the same as before, so the next value is 120 again and the iteration settles.
    wide.buckets[10] = 10;
    wide.buckets[250] = 10;
    EXPECT_EQ(computeRiddlerThreshold(wide, t, 127, 120, 0, 255), RIDDLER_CONVERGED);
    EXPECT_EQ(t, 120u);
}

TEST(BlobAdaptiveThresholdTest, FallbacksByOutcome)
{
    Histogram<uint32_t> close(256);
    // Two levels 5 apart count as too close, and the fallback depends on the blob type: dark takes
    // the low bound 30, bright takes the high bound 220.
    close.buckets[100] = 10;
    close.buckets[105] = 10;
    int32_t t = -1;
    EXPECT_EQ(BlobTool::computeAdaptiveThreshold(close, BLOB_DARK, 30, 220, 255, t), BLOB_STATUS_OK);
    EXPECT_EQ(t, 30);
    EXPECT_EQ(BlobTool::computeAdaptiveThreshold(close, BLOB_BRIGHT, 30, 220, 255, t), BLOB_STATUS_OK);
    EXPECT_EQ(t, 220);
    Histogram<uint32_t> single(256);
    single.buckets[200] = 50;
    // No convergence: the mean 200 lies between the bounds.
    EXPECT_EQ(BlobTool::computeAdaptiveThreshold(single, BLOB_BRIGHT, 0, 255, 255, t), BLOB_STATUS_OK);
    EXPECT_EQ(t, 127);
    // The mean of 200 now lies above the high bound, so that bound, 190, becomes the threshold.
    EXPECT_EQ(BlobTool::computeAdaptiveThreshold(single, BLOB_BRIGHT, 0, 190, 255, t), BLOB_STATUS_OK);
    EXPECT_EQ(t, 190);
    // All pixels have the level 200, above the reject level 150, so no pixel is left to choose a
    // threshold from.
    EXPECT_EQ(BlobTool::computeAdaptiveThreshold(single, BLOB_BRIGHT, 0, 255, 150, t), BLOB_STATUS_NO_PIXELS);
}

TEST_F(BlobToolTest, AdaptiveRunWithoutPixelsBelowTheRejectLevelFails)
{
    // Every pixel lies above the reject level of 200, so the histogram the threshold is chosen
    // from has nothing to offer and the run must fail rather than search with a made-up value.
    images.gray.setAllPixels(240);
    params.blob_threshold_type = BLOB_THRESHOLD_ADAPTIVE;
    params.reject_level = 200;
    EXPECT_FALSE(run());
    EXPECT_EQ(results().status, BLOB_STATUS_NO_PIXELS);
    EXPECT_TRUE(results().blobs.empty());
}

TEST_F(BlobToolTest, AdaptiveRunFindsTheBrightSquare)
{
    images.gray.setAllPixels(30);
    // The square is 20 x 20, hence the area of 400 expected below. Any threshold between the two
    // levels separates it whole.
    fillRect(images.gray, 10, 10, 29, 29, 210);
    params.blob_threshold_type = BLOB_THRESHOLD_ADAPTIVE;
    ASSERT_TRUE(run());
    EXPECT_GT(results().actual_threshold, 30);
    EXPECT_LT(results().actual_threshold, 210);
    ASSERT_EQ(results().blobs.size(), 1u);
    EXPECT_EQ(results().blobs[0].area, 400);
}

TEST_F(BlobToolTest, MorphologyLeavesItsResultInTheExpectedImage)
{
    drawScene();
    struct Case {
        std::vector<MorphologyOperation> ops;
        int image;
    };
    // The filter passes alternate between two images. One dilation ends in image 1; a dilation
    // followed by an erosion ends in image 0 again. An open and a close consist of two passes
    // each, so they end in image 0 as well.
    const Case cases[] = {
        {{MORPH_OPEN}, 0}, {{MORPH_DILATE}, 1}, {{MORPH_DILATE, MORPH_ERODE}, 0}, {{MORPH_CLOSE}, 0}};
    for (const Case& c : cases) {
        params.morphology_operations = c.ops;
        params.region = nullptr;
        ASSERT_TRUE(run());
        EXPECT_EQ(tool->lastFilteredImage(), c.image);
    }
    // An open removes the single pixel and the 2 x 2 square's... but keeps the large blobs.
    params.morphology_operations = {MORPH_OPEN};
    params.region = nullptr;
    ASSERT_TRUE(run());
    for (const TY_BLOB_DATA& b : results().blobs)
        EXPECT_GT(b.area, 1);
}

TEST_F(BlobToolTest, LocateMovesByTheFirstBlobAndFoldsTheRotation)
{
    fillRect(images.gray, 10, 20, 39, 23, 255);  // a horizontal bar: angle 0
    params.find = 1;
    params.enable_rotation = 1;
    params.compute_optional_stats = 1;
    // The bar covers columns 10 to 39 and rows 20 to 23, so its centre is (25, 22). Seen from this
    // reference point the expected translation is 5 and 2.
    params.reference_point = Point{20.0, 20.0};
    struct Case {
        double referenceAngle;
        float rotation;
    };
    // Rotations for a blob angle of 0; the measured angle of the bar adds to them.
    const Case cases[] = {{-170.0, -10.0f}, {100.0, 80.0f}, {20.0, -20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referenceAngle);
        params.reference_angle = c.referenceAngle;
        params.region = nullptr;
        ASSERT_TRUE(run());
        const float angle = results().blobs[0].majorAxisAngle;
        // The bar is horizontal, so its measured angle must be close to 0. What is left of it is
        // added to the expected rotation instead of being ignored.
        ASSERT_LT(std::fabs(angle), 1.0f);
        const float expected = c.rotation + angle;
        const TY_TRANS_ROT_DATA& t = results().trans_rot;
        EXPECT_NEAR(t.translation_x, 25.0 - 20.0, 1e-9);
        EXPECT_NEAR(t.translation_y, 22.0 - 20.0, 1e-9);
        EXPECT_DOUBLE_EQ(t.rotation_origin_x, 25.0);
        EXPECT_NEAR(t.rotation_in_degrees, expected, 1e-3);
        EXPECT_NEAR(t.cos_of_rotation, std::cos(expected * 3.14159265359 / 180), 1e-5);
        EXPECT_NEAR(results().rwc_offset.x, 5.0, 1e-6);
        float rotation = 0;
        EXPECT_TRUE(tool->GetResult(TR_RESULT_ROTATION_BLOB, rotation, 0, false));
        EXPECT_EQ(rotation, t.rotation_in_degrees);
    }
}

TEST_F(BlobToolTest, LocateWithoutABlobFailsWithTheIdentity)
{
    params.find = 1;
    // The picture is black, so there is nothing to locate. The search itself went well and the
    // status stays OK; only the return value tells that the locating failed, and the transform is
    // the identity instead of that of an earlier run.
    EXPECT_FALSE(run());
    EXPECT_EQ(results().status, BLOB_STATUS_OK);
    EXPECT_EQ(results().trans_rot.cos_of_rotation, 1.0f);
    EXPECT_EQ(results().trans_rot.translation_x, 0.0);
}

TEST_F(BlobToolTest, FailureStatuses)
{
    // Not initialised: status 2, which id 145 answers and id 9 does not.
    TY_TRANS_ROT_DATA identity;
    EXPECT_FALSE(tool->execute(&identity));
    int value = -1;
    // The status can be read even though the tool never ran, while the number of blobs is refused.
    EXPECT_TRUE(tool->GetResult(TR_RESULT_STATUS, value, 0));
    EXPECT_EQ(value, BLOB_STATUS_NOT_INITIALIZED);
    EXPECT_FALSE(tool->GetResult(TR_RESULT_NUM_BLOBS, value, 0));
    // Moved partly out of the field of view: status 3, no blobs, and still an annotation.
    drawScene();
    params.generate_annotation = 1;
    // Moved by 10 columns, the region reaches from 50 to 70, past the last column 63.
    params.region = rectangle(40, 30, 60, 45);
    TY_TRANS_ROT_DATA shift;
    shift.translation_x = 10;
    EXPECT_FALSE(run(shift));
    EXPECT_EQ(results().status, BLOB_STATUS_OUT_OF_FOV);
    EXPECT_TRUE(results().blobs.empty());
    ASSERT_NE(tool->getAnnotation(), nullptr);
    EXPECT_TRUE(tool->getAnnotation()->blobs.empty());
    // No region: initialize fails and the status is untouched.
    TY_BLOB_TOOL_PARAMS none = params;
    none.region = nullptr;
    EXPECT_FALSE(tool->initialize(none));
}

TEST_F(BlobToolTest, ResultQueries)
{
    // The squares have 9, 4 and 16 pixels, so the ascending list is 4, 9, 16: index 2 answers 16
    // and index 3 is past the end.
    fillRect(images.gray, 2, 2, 4, 4, 255);
    fillRect(images.gray, 10, 10, 11, 11, 255);
    fillRect(images.gray, 20, 20, 23, 23, 255);
    params.compute_optional_stats = 1;
    ASSERT_TRUE(run());
    int size = -1;
    EXPECT_TRUE(tool->GetArraySize(TR_RESULT_AREAS, size));
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(tool->GetArraySize(TR_RESULT_NUM_BLOBS, size));
    EXPECT_EQ(size, 0);
    int area = 0;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_AREAS, area, 2));
    EXPECT_EQ(area, 16);
    EXPECT_FALSE(tool->GetResult(TR_RESULT_AREAS, area, 3));
    EXPECT_TRUE(tool->GetResult(TR_RESULT_LARGEST_BLOB_AREA, area, 0));
    EXPECT_EQ(area, 16);
    tagFPOINT p;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SMALLEST_BLOB_LOCATION, p, 0, false));
    // The smallest square covers columns 10 and 11, and its centre lies on the border between
    // them, at 11.0.
    EXPECT_FLOAT_EQ(p.x, 11.0f);
    float f = 0;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_LARGEST_BLOB_PERIMETER, f, 0, false));
    EXPECT_GT(f, 0.0f);
    EXPECT_TRUE(tool->GetResult(TR_RESULT_EXECUTION_TIME, f, 0, false));
    EXPECT_FLOAT_EQ(f, static_cast<float>(results().execution_time / 10.0));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_AVERAGE, f, 0, false));

    Point location;
    // Starts as a valid pointer, so that the check for null below proves that the call cleared it.
    TY_TRANS_ROT_DATA* reloc = &tool->get_results_ptr()->trans_rot;
    // Selectors from 101 on count the blobs of the list: 101 is the first, and with three blobs
    // 104 is one too many. Selector 1 gives the largest blob, whose columns 20 to 23 have their
    // centre at 22.0. A refused selector sets the location to zero.
    EXPECT_EQ(tool->GetMeasureLocation(location, 101, reloc, false), 0);
    EXPECT_DOUBLE_EQ(location.x, results().blobs[0].location.x);
    EXPECT_EQ(reloc, nullptr);
    EXPECT_EQ(tool->GetMeasureLocation(location, 104, reloc, false), 1);
    EXPECT_EQ(location.x, 0.0);
    EXPECT_EQ(tool->GetMeasureLocation(location, 50, reloc, false), 1);
    EXPECT_EQ(tool->GetMeasureLocation(location, 1, reloc, false), 0);
    EXPECT_DOUBLE_EQ(location.x, 22.0);
}

// A colour picture of the tests' size.
class ColourImages : public inspection_test_support::ColourImageSource {
public:
    ColourImages() : ColourImageSource(kW, kH) {}
};

TEST_F(BlobToolTest, ColourBlobsMatchTheProbesColour)
{
    ColourImages colour;
    colour.fill(4, 4, 13, 13, RGBPixel(200, 30, 30));     // 100, the probe's square
    colour.fill(30, 6, 35, 11, RGBPixel(205, 35, 25));    // 36
    colour.fill(20, 30, 22, 32, RGBPixel(195, 25, 35));   // 9
    colour.fill(45, 30, 54, 39, RGBPixel(30, 30, 200));   // blue: not the model's
    colour.makeGray();
    // Replaces the fixture's grey source for this test. The colour source is local, so the
    // fixture's own must be current again before the test ends.
    ActiveImageSource::setCurrent(&colour);
    struct Case {
        int32_t type;
        std::vector<int32_t> areas;  // ascending
    };
    // The three red squares have 100 + 36 + 9 = 145 pixels. Inverted, everything else is one
    // connected blob of 3072 - 145 = 2927 pixels, in which the blue square is included because it
    // doesn't match the probe.
    const Case cases[] = {{BLOB_COLOR, {9, 36, 100}}, {BLOB_INVERTED_COLOR, {kW * kH - 145}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        params.blob_type = c.type;
        params.region = rectangle(0, 0, kW - 1, kH - 1);
        ColorProbe probe;
        // The probe covers 6 to 11, well inside the red square at 4 to 13, so the average it
        // learns holds no background. The tool takes over this region as well, so each pass makes
        // a new one.
        probe.roi = new RectangularROI(FloatCartesianPoint(6, 6), FloatCartesianPoint(11, 11));
        probe.tolerance = HSIPixel{20, 30, 60};
        params.color_probes = {probe};
        params.reference_image_available = 1;
        params.remote_teach_enabled = 1;
        ASSERT_TRUE(tool->initialize(params));
        // The learnt average goes back into the caller's record.
        EXPECT_EQ(params.color_probes[0].valid, 1);
        EXPECT_GT(params.color_probes[0].averageColor.intensity, 0);
        TY_TRANS_ROT_DATA identity;
        ASSERT_TRUE(tool->execute(&identity));
        std::vector<int32_t> areas;
        for (const TY_BLOB_DATA& b : results().blobs)
            areas.push_back(b.area);
        EXPECT_EQ(areas, c.areas);
        // Colour matching uses no grey threshold, and the result reports 0 for it.
        EXPECT_EQ(results().actual_threshold, 0);
        // Remote teach re-learns the probe in place and keeps the tool ready.
        EXPECT_TRUE(tool->isRemoteTeachable());
        EXPECT_TRUE(tool->remoteTeach(identity));
        EXPECT_TRUE(tool->is_initialized());
        TY_TRANS_ROT_DATA away;
        away.translation_x = 100;  // the probe leaves the field of view
        // The call returns true although the probe could not be learnt. Whether the teaching
        // worked shows only in is_initialized and the status.
        EXPECT_TRUE(tool->remoteTeach(away));
        EXPECT_FALSE(tool->is_initialized());
        EXPECT_EQ(results().status, BLOB_STATUS_PROBE_OUT_OF_FOV);
        params.color_probes.clear();  // the tool owns the probe's region now
    }
    ActiveImageSource::setCurrent(&images);
}

// The scene of the field-of-view cases: two red squares (the probe's and
// another) on mid grey, inside the region (2, 2) - (40, 30).
void drawRedSquares(ColourImages& colour)
{
    colour.fill(4, 4, 13, 13, RGBPixel(200, 30, 30));
    // This square has 6 x 10 = 60 pixels and the probe's 10 x 10 = 100, so the two areas differ.
    // Both lie inside the search region.
    colour.fill(20, 15, 25, 24, RGBPixel(205, 35, 25));
    colour.makeGray();
}

// Parameters whose regions are new, as each initialisation takes ownership.
TY_BLOB_TOOL_PARAMS redSquareParams(int32_t type, int32_t smoothing, std::vector<MorphologyOperation> ops)
{
    TY_BLOB_TOOL_PARAMS p;
    setBrightBlobs(p, kW, kH);
    p.blob_type = type;
    p.threshold = 100;  // the squares' grey levels lie below it, mid grey above
    p.apply_smoothing = smoothing;
    p.morphology_operations = std::move(ops);
    p.region = rectangle(2, 2, 40, 30);
    // Only the colour search needs a probe and a reference image; the grey cases go without them.
    if (type == BLOB_COLOR) {
        ColorProbe probe;
        probe.roi = new RectangularROI(FloatCartesianPoint(6, 6), FloatCartesianPoint(11, 11));
        probe.tolerance = HSIPixel{20, 30, 60};
        p.color_probes = {probe};
        p.reference_image_available = 1;
    }
    return p;
}

std::vector<int32_t> blobAreas(const TY_BLOB_TOOL_RESULTS& r)
{
    std::vector<int32_t> areas;
    for (const TY_BLOB_DATA& b : r.blobs)
        areas.push_back(b.area);
    return areas;
}

TEST_F(BlobToolTest, AFieldOfViewChangedAfterInitialiseIsSearchedAtItsNewSize)
{
    // The pre-filtered images follow the field of view of the run: the tool
    // finds what a tool initialised at the new size finds.
    struct Case {
        const char* what;
        int32_t type;
        int32_t smoothing;
        std::vector<MorphologyOperation> ops;
    };
    const Case cases[] = {
        {"grey with morphology", BLOB_DARK, 0, {MORPH_OPEN}},
        {"grey with smoothing", BLOB_DARK, 1, {}},
        {"colour", BLOB_COLOR, 0, {}},
        {"colour with morphology", BLOB_COLOR, 0, {MORPH_DILATE}},
    };
    // One size is larger than the 64 x 48 of the set-up and one smaller, yet 48 x 40 still holds
    // the whole region up to (40, 30), so the region check can't fail the run.
    const std::pair<int32_t, int32_t> sizes[] = {{96, 72}, {48, 40}};
    ColourImages colour;
    ActiveImageSource::setCurrent(&colour);
    for (const Case& c : cases) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << w << " x " << h);
            // Goes back to the first size for each pass, so that the tool under test is always
            // initialised at 64 x 48 and then run at another size. The squares are drawn again
            // after each resize.
            colour.resize(kW, kH);
            drawRedSquares(colour);
            BlobTool changed("changed");
            TY_BLOB_TOOL_PARAMS p = redSquareParams(c.type, c.smoothing, c.ops);
            ASSERT_TRUE(changed.initialize(p));
            colour.resize(w, h);
            drawRedSquares(colour);
            BlobTool fresh("fresh");
            // The two tools can't share one parameter record, because each takes over the regions
            // of its own.
            TY_BLOB_TOOL_PARAMS q = redSquareParams(c.type, c.smoothing, c.ops);
            ASSERT_TRUE(fresh.initialize(q));
            TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
            ASSERT_TRUE(fresh.execute(&identity));
            const std::vector<int32_t> expected = blobAreas(*fresh.get_results_ptr());
            // Makes sure that both squares are found; otherwise two empty lists would compare as
            // equal.
            ASSERT_EQ(expected.size(), 2u);
            ASSERT_TRUE(changed.execute(&identity));
            EXPECT_EQ(changed.get_results_ptr()->status, BLOB_STATUS_OK);
            EXPECT_EQ(blobAreas(*changed.get_results_ptr()), expected);
        }
    }
    ActiveImageSource::setCurrent(&images);
}

TEST_F(BlobToolTest, AGreyImageOtherThanTheFieldOfViewFailsAPreFilteredRun)
{
    // A source whose grey image is smaller than the field of view it reports:
    // the threshold refuses the working image, and the run fails.
    class SmallGrey : public inspection_test_support::GreyImageSource {
    public:
        // The grey image is 32 x 24 while the reported field of view is 64 x 48. The region 0..20
        // fits in both, so it can't be the reason for the failure.
        SmallGrey() : GreyImageSource(kW / 2, kH / 2, 0) {}
        bool getCurrentFov(int32_t& w, int32_t& h) override
        {
            w = kW;
            h = kH;
            return true;
        }
    } small;
    ActiveImageSource::setCurrent(&small);
    // The dilation forces the route through the pre-filtered images, where the two sizes meet.
    params.morphology_operations = {MORPH_DILATE};
    params.region = rectangle(0, 0, 20, 20);
    EXPECT_FALSE(run());
    EXPECT_EQ(results().status, BLOB_STATUS_FAILED);
    EXPECT_TRUE(results().blobs.empty());
    ActiveImageSource::setCurrent(&images);
}

// Holds blocks of the system memory partition so that its largest free block,
// the blob search's budget, lies between 60,000 and 200,000 bytes; gives them
// back when it goes.
class SystemMemorySqueeze {
public:
    static constexpr int kLeft = 100000;
    static constexpr int kLow = 60000;
    static constexpr int kHigh = 200000;

    SystemMemorySqueeze()
    {
        // Each turn takes the largest free block except for about 100,000 bytes. If another block
        // above 200,000 remains, the next turn deals with that one. The loop ends when no block is
        // above the limit, when an allocation fails or after 256 turns, so inWindow has to confirm
        // the outcome.
        for (int i = 0; i < 256 && memPartFindMax(memSysPartId) > kHigh; ++i) {
            void* block = memPartAlloc(memSysPartId, static_cast<unsigned>(memPartFindMax(memSysPartId) - kLeft));
            if (block == nullptr)
                break;
            held_.push_back(static_cast<char*>(block));
        }
    }
    ~SystemMemorySqueeze()
    {
        for (char* block : held_)
            memPartFree(memSysPartId, block);
    }
    // A copy would hold the same blocks and free them a second time, so copying is ruled out.
    SystemMemorySqueeze(const SystemMemorySqueeze&) = delete;
    SystemMemorySqueeze& operator=(const SystemMemorySqueeze&) = delete;

    bool inWindow() const
    {
        // The lower limit matters too: with too little memory left the run could fail for another
        // reason than the limit under test.
        const int largest = memPartFindMax(memSysPartId);
        return largest >= kLow && largest <= kHigh;
    }

private:
    std::vector<char*> held_;
};

TEST_F(BlobToolTest, TheSearchLimitsHaveTheirOwnStatuses)
{
    // With at most 200,000 bytes the search takes fewer than 893 runs and 179
    // blobs: a comb of 1,505 runs joined into one blob reaches the run limit,
    // 768 one-pixel blobs the blob limit.
    struct Case {
        const char* what;
        void (*draw)(Image<unsigned char>&);
        int32_t status;
    };
    // The comb has one run in its top row and 32 teeth in each of the 47 rows below, 1 + 32 x 47 =
    // 1505 runs. The single pixels sit on every second row and column, 24 x 32 = 768 of them, and
    // none touches another, not even at a corner.
    const Case cases[] = {
        {"a comb: one blob of many runs",
         [](Image<unsigned char>& img) {
             fillRect(img, 0, 0, kW - 1, 0, 255);
             for (int x = 0; x < kW; x += 2)
                 fillRect(img, x, 1, x, kH - 1, 255);
         },
         BLOB_STATUS_STREAK_LIMIT},
        {"single pixels: many blobs",
         [](Image<unsigned char>& img) {
             for (int y = 0; y < kH; y += 2)
                 for (int x = 0; x < kW; x += 2)
                     fillRect(img, x, y, x, y, 255);
         },
         BLOB_STATUS_BLOB_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        images.gray.setAllPixels(0);
        c.draw(images.gray);
        params.region = nullptr;
        // Lives for one case only: its blocks go back at the end of each pass, so the next case
        // starts from the full partition. It is made before run, so the region and the set-up also
        // have to fit into what is left.
        SystemMemorySqueeze squeeze;
        ASSERT_TRUE(squeeze.inWindow());
        EXPECT_FALSE(run());
        EXPECT_EQ(results().status, c.status);
        EXPECT_TRUE(results().blobs.empty());
    }
}

TEST(BlobSearchRouteTest, TheEngineSearchesOnlyPlainGreyRuns)
{
    struct Case {
        const char* what;
        bool engine;
        int32_t type;
        int32_t smoothing;
        std::vector<MorphologyOperation> ops;
        bool software;
    };
    // The plain grey run with an engine is the only case left to the engine. Each of the others
    // differs by one condition, and that one alone is enough to send the search to software.
    const Case cases[] = {
        {"no engine", false, BLOB_BRIGHT, 0, {}, true},
        {"plain grey", true, BLOB_DARK, 0, {}, false},
        {"colour", true, BLOB_COLOR, 0, {}, true},
        {"inverted colour", true, BLOB_INVERTED_COLOR, 0, {}, true},
        {"smoothing", true, BLOB_BRIGHT, 1, {}, true},
        {"morphology", true, BLOB_BRIGHT, 0, {MORPH_ERODE}, true},
    };
    for (const Case& c : cases) {
        TY_BLOB_TOOL_PARAMS p;
        p.blob_type = c.type;
        p.apply_smoothing = c.smoothing;
        p.morphology_operations = c.ops;
        EXPECT_EQ(BlobTool::searchesInSoftware(c.engine, p), c.software) << c.what;
    }
}

TEST_F(BlobToolTest, AColourTypeWithoutAColourImageFailsToInitialise)
{
    params.blob_type = BLOB_COLOR;
    params.region = rectangle(0, 0, kW - 1, kH - 1);
    // The fixture's source offers only a grey image, so a colour type can't be set up. The reason
    // is kept in the status until the next execute, which overwrites it with the not-initialised
    // status.
    EXPECT_FALSE(tool->initialize(params));
    EXPECT_EQ(results().status, BLOB_STATUS_NO_COLOR_IMAGE);
    TY_TRANS_ROT_DATA identity;
    EXPECT_FALSE(tool->execute(&identity));
    EXPECT_EQ(results().status, BLOB_STATUS_NOT_INITIALIZED);
}

TEST(BlobSortTest, OrderMatchesTheSortPredicate)
{
    // Blobs with distinct keys under every order, so that the order is unique.
    std::vector<Blob*> blobs;
    const int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        // The factors here and below share no divisor with 40, so each formula takes every value
        // from 0 to 39 exactly once. For example i = 3 gives 51 % 40 = 11. The scales and offsets
        // keep the keys distinct while adding negative and fractional ones.
        const int k = (i * 17) % kCount;  // a shuffle of 0..39
        auto* b = new Blob(Streak{i, 0, k, 0}, i);
        b->centroidX = static_cast<float>((k * 7) % kCount) - 10.5f;
        b->centroidY = static_cast<float>((k * 11) % kCount) * 30.0f;
        b->perimeter = static_cast<float>((k * 13) % kCount);
        b->compactness = -static_cast<float>((k * 3) % kCount);
        b->majorAxisLength = static_cast<float>((k * 9) % kCount) * 0.25f;
        b->minorAxisLength = static_cast<float>(k) - 20.0f;
        b->majorAxisAngle = static_cast<float>((k * 19) % kCount) * -0.05f;
        b->eccentricity = static_cast<float>((k * 21) % kCount);
        b->minRadius = static_cast<float>((k * 23) % kCount);
        b->maxRadius = static_cast<float>((k * 29) % kCount);
        blobs.push_back(b);
    }
    for (int order = 0; order <= Blob::SORT_BY_MAX_RADIUS; ++order) {
        for (int direction : {0, 1, 3, 4, 5, 6}) {
            SCOPED_TRACE(testing::Message() << order << "/" << direction);
            const std::vector<uint32_t> positions = sortedBlobOrder(blobs, order, direction);
            std::vector<Blob*> expected = blobs;
            // The predicate reads the order and direction from the blobs themselves, so every blob
            // must carry the same pair before the sort. The lists share their blobs, which is why
            // the positions are taken first, from the arguments alone.
            for (Blob* b : expected) {
                b->sortOrder = order;
                b->sortDirection = direction;
            }
            std::sort(expected.begin(), expected.end(), blobIsLesser);
            ASSERT_EQ(positions.size(), expected.size());
            for (size_t j = 0; j < positions.size(); ++j)
                EXPECT_EQ(blobs[positions[j]], expected[j]) << j;
        }
    }
    // The expected lists hold only copies of the pointers, so each blob is freed here once.
    for (Blob* b : blobs)
        delete b;
}

// With the FPGA's image-processing engine a grey search runs in the engine:
// it measures what the labelling does, and a stalled engine fails the run.
class BlobToolEngineTest : public inspection_test_support::EngineToolTest {
protected:
    // Set in the constructor because the constructor runs before SetUp, so the base fixture finds
    // the flag already set.
    BlobToolEngineTest() { engineAssists = true; }
};

TEST_F(BlobToolEngineTest, GreySearchRunsInTheEngine)
{
    // The areas are 40 x 20 = 800, 1 x 61 = 61 and 11 x 6 = 66. The labelling returns them in scan
    // order, so they are sorted below to match the tool's ascending list.
    fillRect(images.gray, 100, 100, 139, 119, 200);
    fillRect(images.gray, 300, 200, 300, 260, 220);
    fillRect(images.gray, 500, 400, 510, 405, 180);
    showPicture();
    const auto expected = label(images.gray, 0, 0, kW - 1, kH - 1, [](unsigned char v) { return v > 127; });

    TY_BLOB_TOOL_PARAMS params;
    setBrightBlobs(params, kW, kH);
    params.region = rectangle(0, 0, kW - 1, kH - 1);
    BlobTool tool("blob");
    ASSERT_TRUE(tool.initialize(params));
    TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
    ASSERT_TRUE(tool.execute(&identity));
    const TY_BLOB_TOOL_RESULTS& r = *tool.get_results_ptr();
    ASSERT_EQ(r.blobs.size(), expected.size());
    std::vector<int> areas;
    for (const Component& c : expected)
        areas.push_back(c.area);
    std::sort(areas.begin(), areas.end());
    for (size_t i = 0; i < areas.size(); ++i)
        EXPECT_EQ(r.blobs[i].area, areas[i]) << i;

    // A tool that has just run well must fail when the engine stops answering, not report the
    // earlier blobs as a success. The stall is lifted right after the run, so it doesn't stay set
    // on the device.
    test::device().setEngineStalled(true);
    EXPECT_FALSE(tool.execute(&identity));
    test::device().setEngineStalled(false);
}

// One blob's dump names the record's fields, every value in one column.
TEST_F(BlobToolTest, ABlobsDumpNamesItsFields)
{
    const TY_BLOB_DATA blob{.area = 99,
                            .location = Point{30.5, 31.25},
                            .boundingBox = {30, 30, 50, 38},
                            .perimeter = 74.5f,
                            .compactness = 22.25f,
                            .majorAxisLength = 20.75f,
                            .minorAxisLength = 6.5f,
                            .majorAxisAngle = -12.25f,
                            .eccentricity = 0.75f,
                            .minRadius = 1.5f,
                            .maxRadius = 16.25f,
                            .minRadiusPosition = {},
                            .maxRadiusPosition = {}};
    // The capture has to start before the dump, and reading it ends the capture.
    testing::internal::CaptureStdout();
    tool->printBlob(blob);
    // The dashes fill each name to the same width, so all values start in one column. Areas and
    // box corners are printed as whole numbers, the rest with two decimals, and the two radius
    // positions are left out.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  area ---------------------- 99\n"
              "  centroid ------------------ (30.50, 31.25)\n"
              "  bounding_box_upper_left --- (30, 30)\n"
              "  bounding_box_lower_right -- (50, 38)\n"
              "  perimeter ----------------- 74.50\n"
              "  compactness --------------- 22.25\n"
              "  major_axis_length --------- 20.75\n"
              "  minor_axis_length --------- 6.50\n"
              "  major_axis_angle ---------- -12.25\n"
              "  eccentricity -------------- 0.75\n"
              "  min_radius ---------------- 1.50\n"
              "  max_radius ---------------- 16.25\n");
}

TEST(BlobResultRoundingTest, HalvesGoAwayFromZero)
{
    // 0.125 is exact in binary, so it is a true half: rounding to the even digit would give 0.12
    // where 0.13 is expected. The negative value shows that halves move away from zero rather than
    // upwards.
    const std::pair<float, float> cases[] = {{123.456f, 123.46f}, {0.125f, 0.13f}, {-0.125f, -0.13f}, {2.0f, 2.0f}};
    for (auto [in, out] : cases)
        EXPECT_EQ(roundBlobResult(in), out) << in;
}

}  // namespace blob_tool_test
}  // namespace lmsx
