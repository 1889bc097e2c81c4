// The line-scan engine: parameter codes, strip rows and the field of view,
// profile order, smoothing, threshold and gradient marks, engine time-outs.
#include <gtest/gtest.h>

#include <vector>

#include "LineScanTestSupport.h"
#include "tools/inspection/LineTool.h"

namespace lmsx {
namespace line_tool_test {

using test::device;
using test::line_scan_support::kWidth;
using test::line_scan_support::LineScanTest;

// The engine with its steps reachable, and arrays of its own.
class LineProbe : public LineTool {
public:
    int check(double* geometry, int32_t* settings)
    {
        m_geometry = geometry;
        m_settings = settings;
        return check_input_params();
    }
    std::vector<int32_t> smooth(std::vector<int32_t> source, int filter)
    {
        int32_t settings[LS_COUNT] = {};
        settings[LS_SAMPLES] = static_cast<int32_t>(source.size());
        settings[LS_FILTER_LENGTH] = filter;
        std::vector<int32_t> out(source.size());
        m_settings = settings;
        m_profile = out.data();
        filter_line(source.data());
        return out;
    }
    std::vector<int32_t> clean(std::vector<int32_t> flags, int32_t gap)
    {
        int32_t settings[LS_COUNT] = {};
        const auto n = static_cast<int32_t>(flags.size());
        settings[LS_SAMPLES] = n;
        settings[LS_GAP] = gap;
        flags.resize(flags.size() + 5, 0);
        std::vector<int32_t> marks(static_cast<size_t>(n), 7);
        m_settings = settings;
        m_marks = marks.data();
        edge_flags = flags.data();
        line_clean();
        edge_flags = nullptr;
        return marks;
    }

    std::vector<int32_t> threshold(std::vector<int32_t> source, int32_t t)
    {
        int32_t settings[LS_COUNT] = {};
        settings[LS_SAMPLES] = static_cast<int32_t>(source.size());
        settings[LS_THRESHOLD] = t;
        std::vector<int32_t> marks(source.size(), 7);
        m_settings = settings;
        m_profile = source.data();
        m_marks = marks.data();
        line_threshold();
        return marks;
    }
    static std::vector<uint8_t> rowMeans(const std::vector<int32_t>& sums, int32_t rows)
    {
        std::vector<uint8_t> out{42};  // appended after what is there
        append_row_means(sums.data(), static_cast<int32_t>(sums.size()), rows, out);
        return out;
    }

    int scan(int32_t* settings, const TY_TRANS_ROT_DATA* tr = nullptr)
    {
        convert_coordinate(settings, tr, geometry);
        return run_line_tool(geometry, settings, profile.data(), strength.data(), marks.data(), stats, &edges);
    }

    double geometry[LG_COUNT] = {};
    std::vector<int32_t> profile = std::vector<int32_t>(static_cast<size_t>(max_samples));
    std::vector<int32_t> strength = std::vector<int32_t>(static_cast<size_t>(max_samples));
    std::vector<int32_t> marks = std::vector<int32_t>(static_cast<size_t>(max_samples));
    float stats[LINE_STATS_COUNT] = {};
    std::vector<TY_EDGE_ELEMENT> edges;
};

// Settings of a valid edge scan from (x0, y0) to (x1, y1).
std::vector<int32_t> edgeSettings(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    std::vector<int32_t> s(LS_COUNT, 0);
    s[LS_KIND] = LINE_KIND_EDGE;
    s[LS_X0] = x0;
    s[LS_Y0] = y0;
    s[LS_X1] = x1;
    s[LS_Y1] = y1;
    s[LS_SAMPLE_RATE] = 1;
    s[LS_ROI_WIDTH] = 5;
    s[LS_LEVEL] = 120;
    s[LS_EDGE_TYPE] = 0;
    s[LS_MIN_EDGE_WIDTH] = 1;
    s[LS_MIN_OBJECT_WIDTH] = 1;
    s[LS_MAX_OBJECT_WIDTH] = 10;
    return s;
}

using LineToolTest = LineScanTest;

TEST_F(LineToolTest, ParameterChecksGiveTheirCodesInOrder)
{
    struct Case {
        const char* what;
        double x1;
        int slot;
        int32_t value;
        int expected;
    };
    const Case cases[] = {
        {"7.9 samples", 107.9, LS_KIND, LINE_KIND_EDGE, 1},
        {"8.0 samples", 108.0, LS_KIND, LINE_KIND_EDGE, 0},
        {"level 256", 200, LS_LEVEL, 256, 2},
        {"negative level", 200, LS_LEVEL, -1, 2},
        {"percent 101", 200, LS_PERCENT, 101, 3},
        {"strength 256", 200, LS_STRENGTH, 256, 4},
        {"no threshold", 200, LS_LEVEL, 0, 5},
        {"rate 5", 200, LS_SAMPLE_RATE, 5, 6},
        {"width 0", 200, LS_ROI_WIDTH, 0, 7},
        {"width 3", 200, LS_ROI_WIDTH, 3, 8},
        {"width 4", 200, LS_ROI_WIDTH, 4, 8},
        {"filter 6", 200, LS_FILTER, 6, 9},
        {"edge type 4", 200, LS_EDGE_TYPE, 4, 10},
        {"edge type 3 passes", 200, LS_EDGE_TYPE, 3, 0},
        {"edge width 0", 200, LS_MIN_EDGE_WIDTH, 0, 20},
        {"end point on the last column", 639, LS_KIND, LINE_KIND_EDGE, 0},
        {"end point beyond it", 640, LS_KIND, LINE_KIND_EDGE, 16},
        {"kind 3", 200, LS_KIND, 3, 17},
        {"locate per row 2", 200, LS_PER_ROW, 2, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineProbe probe;
        std::vector<int32_t> s = edgeSettings(100, 100, 200, 100);
        s[static_cast<size_t>(c.slot)] = c.value;
        if (c.slot == LS_PER_ROW) {
            s[LS_KIND] = LINE_KIND_LOCATE;
        }
        double g[LG_COUNT] = {100.0, 100.0, c.x1, 100.0};
        EXPECT_EQ(probe.check(g, s.data()), c.expected);
    }
}

TEST_F(LineToolTest, ObjectAndPerRowChecks)
{
    struct Case {
        int slot;
        int32_t value;
        int expected;
    };
    const Case objectCases[] = {
        {LS_OBJECT_TYPE, 4, 11},       {LS_MIN_OBJECT_WIDTH, 0, 12}, {LS_MAX_OBJECT_WIDTH, 0, 13},
        {LS_MIN_OBJECT_WIDTH, 11, 14}, {LS_END_OBJECTS, 2, 15},      {LS_EDGE_TYPE, 9, 0},
    };
    for (const Case& c : objectCases) {
        SCOPED_TRACE(c.slot);
        LineProbe probe;
        std::vector<int32_t> s = edgeSettings(100, 100, 200, 100);
        s[LS_KIND] = LINE_KIND_OBJECT;
        s[static_cast<size_t>(c.slot)] = c.value;
        double g[LG_COUNT] = {100.0, 100.0, 200.0, 100.0};
        EXPECT_EQ(probe.check(g, s.data()), c.expected);
    }
    LineProbe probe;
    std::vector<int32_t> s = edgeSettings(100, 100, 200, 100);
    s[LS_KIND] = LINE_KIND_LOCATE;
    s[LS_PER_ROW] = 1;
    s[LS_ROI_WIDTH] = 9;
    double g[LG_COUNT] = {100.0, 100.0, 200.0, 100.0};
    EXPECT_EQ(probe.check(g, s.data()), 19);
    s[LS_ROI_WIDTH] = 13;
    EXPECT_EQ(probe.check(g, s.data()), 0);
}

TEST_F(LineToolTest, AStripRowOutsideTheFieldOfViewFailsWithEndpointsInside)
{
    LineProbe probe;
    std::vector<int32_t> s = edgeSettings(100, 1, 200, 1);
    EXPECT_EQ(probe.scan(s.data()), LINE_OUTSIDE_FOV);
    s = edgeSettings(100, 3, 200, 3);
    EXPECT_EQ(probe.scan(s.data()), 0);
    EXPECT_EQ(s[LS_ROWS], 3);
    EXPECT_EQ(s[LS_ROW_PAIRS], 2);
}

TEST_F(LineToolTest, IndexZeroIsAlwaysAtTheStartPoint)
{
    paint([](double x, double) { return static_cast<int>(x) % 23 < 9; });
    LineProbe forward;
    LineProbe backward;
    std::vector<int32_t> a = edgeSettings(100, 200, 300, 200);
    std::vector<int32_t> b = edgeSettings(300, 200, 100, 200);
    ASSERT_EQ(forward.scan(a.data()), 0);
    ASSERT_EQ(backward.scan(b.data()), 0);
    ASSERT_EQ(a[LS_SAMPLES], 200);
    EXPECT_EQ(b[LS_REVERSED], 1);
    for (int i = 0; i < 200; ++i) {
        // Sample i forward is at x = 100 + i; backward at x = 300 - i.
        EXPECT_EQ(forward.profile[static_cast<size_t>(i)], 3 * pixels[200 * kWidth + 100 + i]) << i;
        EXPECT_EQ(backward.profile[static_cast<size_t>(i)], 3 * pixels[200 * kWidth + 300 - i]) << i;
    }
}

TEST_F(LineToolTest, ThresholdMarksAndFlatProfiles)
{
    paint([](double x, double) { return x >= 149.5 && x < 169.5; });
    LineProbe probe;
    std::vector<int32_t> s = edgeSettings(100, 200, 200, 200);
    ASSERT_EQ(probe.scan(s.data()), 0);
    EXPECT_EQ(s[LS_THRESHOLD], 360);  // level x rows
    EXPECT_EQ(probe.appliedLevel(), 120);
    std::vector<int> marked;
    for (int i = 0; i < s[LS_SAMPLES]; ++i) {
        if (probe.marks[static_cast<size_t>(i)] != 0) {
            marked.push_back(i * probe.marks[static_cast<size_t>(i)]);
        }
    }
    EXPECT_EQ(marked, (std::vector<int>{50, -70}));

    // A flat scene in percent mode: threshold -100 and no marks.
    paint([](double, double) { return false; });
    s = edgeSettings(100, 200, 200, 200);
    s[LS_LEVEL] = 0;
    s[LS_PERCENT] = 50;
    ASSERT_EQ(probe.scan(s.data()), 0);
    EXPECT_EQ(s[LS_THRESHOLD], -100);
    for (int i = 0; i < s[LS_SAMPLES]; ++i) {
        EXPECT_EQ(probe.marks[static_cast<size_t>(i)], 0);
    }
}

TEST_F(LineToolTest, SmoothingIsACentredRoundedMovingAverage)
{
    LineProbe probe;
    const std::vector<int32_t> source{0, 0, 0, 30, 30, 30, 0, 0, 10, 10};
    // Independent: the mean over the window clipped to the profile, rounded half
    // up.
    auto expected = [&source](int k) {
        const int n = static_cast<int>(source.size());
        std::vector<int32_t> out;
        for (int j = 0; j < n; ++j) {
            if (n < k) {
                int sum = 0;
                for (int v : source) {
                    sum += v;
                }
                out.push_back((sum + n / 2) / n);
                continue;
            }
            const int h = (k - 1) / 2;
            int sum = 0;
            int c = 0;
            for (int i = std::max(0, j - h); i <= std::min(n - 1, j + h); ++i) {
                sum += source[static_cast<size_t>(i)];
                ++c;
            }
            out.push_back((sum + c / 2) / c);
        }
        return out;
    };
    for (int k : {3, 7, 11, 19}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(probe.smooth(source, k), expected(k));
    }
}

TEST(LineToolThresholdTest, CrossingsAreMarkedWhereTheSideChangesWithSamplesAtTheLevelKeepingTheirSide)
{
    struct Case {
        const char* what;
        std::vector<int32_t> profile;
        std::vector<int32_t> marks;
    };
    // Threshold 120.
    const Case cases[] = {
        {"up and down, no sample at the level", {100, 110, 130, 140, 125, 90, 80, 200, 10, 11, 12, 13},
         {0, 0, 1, 0, 0, -1, 0, 1, -1, 0, 0, 0}},
        {"a sample at the level on the way up", {100, 120, 140, 150, 90, 80, 70, 60, 50},
         {0, 0, 1, 0, -1, 0, 0, 0, 0}},
        {"a plateau at the level and back to the same side", {100, 120, 120, 110, 130, 120, 140, 100, 90},
         {0, 0, 0, 0, 1, 0, 0, -1, 0}},
        {"leading samples at the level", {120, 120, 130, 100, 130, 90, 91, 92, 93}, {0, 0, 0, -1, 1, -1, 0, 0, 0}},
        {"all at the level", {120, 120, 120}, {0, 0, 0}},
        {"the level only at the end", {130, 100, 140, 150, 160, 170, 180, 190, 120}, {0, -1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LineProbe probe;
        EXPECT_EQ(probe.threshold(c.profile, 120), c.marks) << c.what;
    }
}

TEST(LineToolRowMeansTest, RowMeansTruncateAsIntegerDivisionAndKeepTheLowByte)
{
    struct Case {
        int32_t rows;
        std::vector<int32_t> sums;
    };
    // Exact multiples, one below and one above them, zero, negative sums
    // (truncated toward zero), sums beyond a byte per row, and the largest
    // strips: the quotient must never round up to the next integer.
    const Case cases[] = {
        {1, {0, 1, 254, 255, 256, -1}},
        {3, {0, 2, 3, 4, 764, 765, 766, -1, -2, -3, -4}},
        {7, {1784, 1785, 1791, 6, 7, 8, 5000}},
        {13, {3314, 3315, 3327, 12, 13, 14}},
        {4095, {4094, 4095, 4096, 1044224, 1044225, 1048575}},
        {1 << 20, {(1 << 20) - 1, 1 << 20, 0x7FFFFFFF, -0x7FFFFFFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected{42};
        for (const int32_t sum : c.sums) {
            expected.push_back(static_cast<uint8_t>(sum / c.rows));
        }
        EXPECT_EQ(LineProbe::rowMeans(c.sums, c.rows), expected) << c.rows << " rows";
    }
}

TEST_F(LineToolTest, GradientRunsBecomeOneMarkAtTheirCentre)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> runs;  // inclusive, sign from the order of first > last
        int sign;
        int32_t gap;
        std::vector<std::pair<int, int>> marks;  // index, value
    };
    const Case cases[] = {
        {"run 20-23", {{20, 23}}, 1, 1, {{22, 1}}},
        {"run 20-24", {{20, 24}}, 1, 1, {{22, 2}}},
        {"falling run 20-24", {{20, 24}}, -1, 1, {{22, -2}}},
        {"gap of 2 merges", {{10, 12}, {15, 16}}, 1, 1, {{13, 2}}},
        {"gap of 3 stays apart", {{10, 12}, {16, 17}}, 1, 1, {{11, 2}, {17, 1}}},
        {"gap of 4 merges at rate 2", {{10, 12}, {17, 17}}, 1, 2, {{14, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> flags(40, 0);
        for (auto [from, to] : c.runs) {
            for (int i = from; i <= to; ++i) {
                flags[static_cast<size_t>(i)] = c.sign;
            }
        }
        LineProbe probe;
        std::vector<int32_t> marks = probe.clean(flags, c.gap);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < 40; ++i) {
            if (marks[static_cast<size_t>(i)] != 0) {
                got.emplace_back(i, marks[static_cast<size_t>(i)]);
            }
        }
        EXPECT_EQ(got, c.marks);
    }
}

TEST_F(LineToolTest, AnEngineTimeOutFailsTheScanInsteadOfReadingAStaleStrip)
{
    paint([](double x, double) { return x >= 150; });
    LineProbe probe;
    std::vector<int32_t> s = edgeSettings(100, 200, 200, 200);
    ASSERT_EQ(probe.scan(s.data()), 0);
    std::fill(probe.marks.begin(), probe.marks.end(), 0);

    device().setEngineStalled(true);
    s = edgeSettings(100, 200, 200, 200);
    EXPECT_EQ(probe.scan(s.data()), LINE_ENGINE_NOT_READY);
    for (int32_t m : probe.marks) {
        ASSERT_EQ(m, 0);
    }
    device().setEngineStalled(false);
}

}  // namespace line_tool_test
}  // namespace lmsx
