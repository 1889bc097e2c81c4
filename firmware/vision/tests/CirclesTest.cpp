// The circle search by gradient voting, the iterative circle fit and the
// analysis of a circle's rim into arcs.
#include "vision/ImageProcessing/Circles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "vision/ImageProcessing/EdgeFunctions.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace circletest {
namespace {

// NaN fails each ordered comparison, so a range check written the wrong way round lets it through.
// The tables below use it for that reason.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// A full turn in radians. Angles in degrees are converted with kTurn / 360 and back with 360 /
// kTurn.
constexpr double kTurn = 6.283185307179586;

// A disc of one grey level on another: a pixel is inside when its centre
// (x + 0.5, y + 0.5) is nearer the disc's centre than its radius. Noise of
// up to +-amplitude comes from a fixed sequence, so every run sees the same image.
Image<unsigned char> discImage(int32_t size, float cx, float cy, float r, int inside, int outside,
                               int amplitude = 0)
{
    Image<unsigned char> image(size, size);
    // The state starts afresh on each call, so two images with the same arguments are identical.
    uint32_t state = 12345;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            int v = dx * dx + dy * dy < r * r ? inside : outside;
            if (amplitude > 0) {
                // The product is meant to overflow: unsigned arithmetic wraps by definition, which
                // keeps the sequence the same on every platform.
                state = state * 1103515245u + 12345u;
                // The remainder runs from 0 to twice the amplitude and is then shifted to lie
                // around zero. With an amplitude of 25 it is 0 to 50, which becomes -25 to 25.
                v += static_cast<int>((state >> 16) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
            }
            // Noise may push a level past the grey range. Without the clamp the narrowing cast
            // would wrap, so a value of 260 would become 4.
            image.pixels[y * size + x] = static_cast<unsigned char>(std::clamp(v, 0, 255));
        }
    }
    return image;
}

// Points come from the real edge detector, so the circle tests work on gradients as it delivers
// them and not on ideal ones.
std::vector<EdgePoint> edgesOf(const Image<unsigned char>& image, unsigned short threshold = 300)
{
    std::vector<EdgePoint> points;
    findEdgesGEO(image, points, threshold);
    return points;
}

// The edge points whose direction from (cx, cy) lies within the angles
// (degrees, from < to): a rim with the rest missing.
std::vector<EdgePoint> partOfRim(const std::vector<EdgePoint>& points, float cx, float cy, double from, double to)
{
    std::vector<EdgePoint> part;
    for (const EdgePoint& p : points) {
        // Half a pixel is added to use the same pixel centres as discImage. atan2 gives -180 to
        // 180, so a range has to stay within these limits and cannot run across 180. As y grows
        // downwards, 0 to 180 is the lower half of the rim.
        const double degrees = std::atan2(p.y + 0.5 - cy, p.x + 0.5 - cx) * 360.0 / kTurn;
        if (degrees >= from && degrees <= to)
            part.push_back(p);
    }
    return part;
}

// The corners are pixel positions that both belong to the area: 0 to 99 spans 100 pixels. The
// polarity defaults to accepting both contrasts.
CircleSpecification searchOf(float x0, float y0, float x1, float y1, float rMin, float rMax,
                             int32_t polarity = CIRCLE_POLARITY_EITHER)
{
    CircleSpecification s;
    s.minCorner = FloatCartesianPoint(x0, y0);
    s.maxCorner = FloatCartesianPoint(x1, y1);
    s.minimumRadius = rMin;
    s.maximumRadius = rMax;
    s.polarity = polarity;
    return s;
}

// n edge points with gradient (1, 0): with a radius of 20 and polarity 2
// each casts its one vote at pixel (x + 20, y).
void addVoters(std::vector<EdgePoint>& points, int32_t x, int32_t y, int n)
{
    // The points are identical on purpose. Each copy votes on its own, so n sets the vote count of
    // one pixel exactly.
    for (int i = 0; i < n; ++i)
        points.emplace_back(x, y, 1, 0);
}

std::vector<FloatCartesianPoint> pointsOnCircle(float cx, float cy, float r, int n, double fromDegrees = 0.0,
                                                double toDegrees = 360.0)
{
    std::vector<FloatCartesianPoint> points;
    for (int i = 0; i < n; ++i) {
        // Dividing by n leaves out the end angle, so a full circle does not repeat its first
        // point. Four points lie at 0, 90, 180 and 270 degrees.
        const double a = (fromDegrees + (toDegrees - fromDegrees) * i / n) * kTurn / 360.0;
        points.emplace_back(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
    }
    return points;
}

TEST(IterativeCircleFit, PointsOnTheStartCircleConvergeInTheFirstRound)
{
    const std::vector<FloatCartesianPoint> points = {{20.0f, 10.0f}, {10.0f, 20.0f}, {0.0f, 10.0f}};
    // Starts as a different circle, so the checks below prove that the result was written and not
    // just left over.
    FloatCartesianCircle result(0.0f, 0.0f, 1.0f);
    ConsoleCapture console;
    EXPECT_EQ(fitCircleToPoints(points, FloatCartesianCircle(10.0f, 10.0f, 10.0f), result, 0.5f), CIRCLE_FIT_OK);
    EXPECT_FLOAT_EQ(result.myCenter.x, 10.0f);
    EXPECT_FLOAT_EQ(result.myCenter.y, 10.0f);
    EXPECT_FLOAT_EQ(result.myRadius, 10.0f);
    // A start that already fits has to end without any output.
    EXPECT_EQ(console.text(), "");
}

TEST(IterativeCircleFit, MovesToTheCircleAndIgnoresFarPoints)
{
    // The rim has radius 50 around (40, 30). The extra points on y = 30 lie 0, 5, 20 and 70 from
    // that centre, which is at least 20 off the rim.
    std::vector<FloatCartesianPoint> points = pointsOnCircle(40.0f, 30.0f, 50.0f, 72);
    // Outliers far beyond 2 % of the radius play no part.
    for (float x : {40.0f, 45.0f, 60.0f, -30.0f})
        points.emplace_back(x, 30.0f);
    FloatCartesianCircle result;
    // The start is off by 0.6, -0.5 and 0.4 in x, y and radius, so the fit really has to move to
    // come within 0.01.
    ASSERT_EQ(fitCircleToPoints(points, FloatCartesianCircle(40.6f, 29.5f, 50.4f), result, 0.95f), CIRCLE_FIT_OK);
    EXPECT_NEAR(result.myCenter.x, 40.0f, 0.01f);
    EXPECT_NEAR(result.myCenter.y, 30.0f, 0.01f);
    EXPECT_NEAR(result.myRadius, 50.0f, 0.01f);
}

TEST(IterativeCircleFit, RefusedInputLeavesTheResultUnwritten)
{
    const std::vector<FloatCartesianPoint> three = pointsOnCircle(0.0f, 0.0f, 5.0f, 3);
    struct Case {
        const char* name;
        size_t points;
        float startRadius;
        float fraction;
        int expected;
        const char* message;
    };
    // Each row changes only one input from a valid call, so the code and the message can be tied
    // to that input. The fraction must be above 0 and at most 1; the start radius must be positive
    // and finite.
    const Case cases[] = {
        {"no points", 0, 5.0f, 0.5f, CIRCLE_FIT_TOO_FEW_POINTS, "ERROR: fitCircleToPoints got too few points\n"},
        {"two points", 2, 5.0f, 0.5f, CIRCLE_FIT_TOO_FEW_POINTS, "ERROR: fitCircleToPoints got too few points\n"},
        {"radius 0", 3, 0.0f, 0.5f, CIRCLE_FIT_BAD_START_RADIUS,
         "ERROR: fitCircleToPoints got invalid initial estimate radius: 0.000000\n"},
        {"negative radius", 3, -2.0f, 0.5f, CIRCLE_FIT_BAD_START_RADIUS,
         "ERROR: fitCircleToPoints got invalid initial estimate radius: -2.000000\n"},
        {"NaN radius", 3, kNan, 0.5f, CIRCLE_FIT_BAD_START_RADIUS,
         "ERROR: fitCircleToPoints got invalid initial estimate radius: nan\n"},
        {"infinite radius", 3, kInfinity, 0.5f, CIRCLE_FIT_BAD_START_RADIUS,
         "ERROR: fitCircleToPoints got invalid initial estimate radius: inf\n"},
        {"fraction 0", 3, 5.0f, 0.0f, CIRCLE_FIT_BAD_OUTLIER_FRACTION,
         "ERROR: fitCircleToPoints got invalid outlier fraction: 0.000000\n"},
        {"fraction 1.5", 3, 5.0f, 1.5f, CIRCLE_FIT_BAD_OUTLIER_FRACTION,
         "ERROR: fitCircleToPoints got invalid outlier fraction: 1.500000\n"},
        {"NaN fraction", 3, 5.0f, kNan, CIRCLE_FIT_BAD_OUTLIER_FRACTION,
         "ERROR: fitCircleToPoints got invalid outlier fraction: nan\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the first 0, 2 or 3 of the prepared points, so too few points can be tested
        // without separate data.
        const std::vector<FloatCartesianPoint> points(three.begin(), three.begin() + static_cast<long>(c.points));
        // These values must come through a refused call unchanged, which lets a caller keep an
        // earlier circle when the fit reports an error.
        FloatCartesianCircle result(7.0f, 8.0f, 9.0f);
        ConsoleCapture console;
        EXPECT_EQ(fitCircleToPoints(points, FloatCartesianCircle(0.0f, 0.0f, c.startRadius), result, c.fraction),
                  c.expected);
        EXPECT_EQ(console.text(), c.message);
        EXPECT_EQ(result.myCenter, FloatCartesianPoint(7.0f, 8.0f));
        EXPECT_EQ(result.myRadius, 9.0f);
    }
    // A fraction of exactly 1 is accepted.
    FloatCartesianCircle result;
    EXPECT_EQ(fitCircleToPoints(three, FloatCartesianCircle(0.0f, 0.0f, 5.0f), result, 1.0f), CIRCLE_FIT_OK);
}

TEST(IterativeCircleFit, NoPointNearTheCircleLeavesItAsItIs)
{
    const std::vector<FloatCartesianPoint> points = pointsOnCircle(0.0f, 0.0f, 5.0f, 8);
    FloatCartesianCircle result;
    // The nearest point, (5, 0), is 95 from the start centre and so 85 off its rim. The call still
    // reports success and hands back the start circle, so CIRCLE_FIT_OK alone does not prove that
    // any point supported the circle.
    ASSERT_EQ(fitCircleToPoints(points, FloatCartesianCircle(100.0f, 0.0f, 10.0f), result, 0.5f), CIRCLE_FIT_OK);
    EXPECT_EQ(result.myCenter, FloatCartesianPoint(100.0f, 0.0f));
    EXPECT_EQ(result.myRadius, 10.0f);
}

TEST(IterativeCircleFit, StartsFromThePointsOwnSpread)
{
    // Start: the mean (30, 20) and (8 + 8) / 4 = 4 against a true radius of 4.
    const std::vector<FloatCartesianPoint> points = pointsOnCircle(30.0f, 20.0f, 4.0f, 4);
    FloatCartesianCircle result;
    ConsoleCapture console;
    // This overload takes no start circle but derives one from the points: their mean as centre,
    // and the sum of the extents in x and y divided by 4 as radius.
    ASSERT_EQ(fitCircleToPoints(points, result, 0.9f), CIRCLE_FIT_OK);
    EXPECT_NEAR(result.myCenter.x, 30.0f, 1e-4f);
    EXPECT_NEAR(result.myCenter.y, 20.0f, 1e-4f);
    EXPECT_NEAR(result.myRadius, 4.0f, 1e-4f);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(console.text().rfind("Fit change: dx = ", 0), 0u) << console.text();

    struct Case {
        const char* name;
        std::vector<FloatCartesianPoint> points;
        int expected;
    };
    // Coincident points are enough in number but have no extent. The derived radius is (0 + 0) / 4
    // = 0, so they are refused for the radius and not for the count.
    const Case degenerate[] = {
        {"two points", {{0.0f, 0.0f}, {1.0f, 1.0f}}, CIRCLE_FIT_TOO_FEW_POINTS},
        {"coincident points", {{3.0f, 3.0f}, {3.0f, 3.0f}, {3.0f, 3.0f}}, CIRCLE_FIT_BAD_START_RADIUS},
    };
    for (const Case& c : degenerate) {
        SCOPED_TRACE(c.name);
        FloatCartesianCircle untouched(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(fitCircleToPoints(c.points, untouched, 0.5f), c.expected);
        EXPECT_EQ(untouched.myRadius, 3.0f);
    }
    // Points on a line have no circle; the fit still ends with numbers.
    std::vector<FloatCartesianPoint> line;
    // The points run from x = 0 to 13.3 at y = 5. The extents 13.3 and 0 still give a start radius
    // of 3.325, so the input is not refused and the fit has to cope with it.
    for (int i = 0; i < 20; ++i)
        line.emplace_back(static_cast<float>(i) * 0.7f, 5.0f);
    FloatCartesianCircle onLine;
    EXPECT_EQ(fitCircleToPoints(line, onLine, 0.5f), CIRCLE_FIT_OK);
    EXPECT_TRUE(std::isfinite(onLine.myCenter.x) && std::isfinite(onLine.myCenter.y) &&
                std::isfinite(onLine.myRadius));
}

// One drawn disc together with the search meant to find it. In the table below the range from rMin
// to rMax is centred on r, so the middle of the range equals the drawn radius.
struct DiscCase {
    const char* name;
    float cx, cy, r;
    int inside, outside, noise;
    double fromDegrees, toDegrees;  // the part of the rim kept
    float rMin, rMax;
    int32_t polarity;
};

// Refined circles: centre and radius within these of the disc drawn. The
// fit takes the edge pixels at their integer positions, which lie half a
// pixel up and left of their centres.
constexpr float kCentreTolerance = 1.0f;
constexpr float kRadiusTolerance = 1.0f;
// Unrefined circles: the centre of a 2 x 2 cell is its upper-left pixel.
constexpr float kCellTolerance = 2.5f;

TEST(KnownRadiusCircles, FindsDrawnDiscsWithinTolerance)
{
    const DiscCase cases[] = {
        {"bright disc", 52.3f, 61.7f, 25.0f, 200, 50, 0, -180, 180, 22, 28, CIRCLE_POLARITY_EITHER},
        {"dark disc, noise", 60.0f, 55.5f, 20.0f, 40, 190, 25, -180, 180, 17, 23, CIRCLE_POLARITY_EITHER},
        {"small disc, noise", 30.5f, 70.0f, 9.0f, 220, 30, 20, -180, 180, 8, 10, CIRCLE_POLARITY_EITHER},
        {"large disc, cells of 4", 64.0f, 64.0f, 40.0f, 180, 60, 15, -180, 180, 36, 44, CIRCLE_POLARITY_EITHER},
        {"two thirds of the rim", 55.0f, 58.0f, 24.0f, 210, 40, 15, -120, 120, 21, 27, CIRCLE_POLARITY_EITHER},
        {"half of the rim", 60.0f, 60.0f, 30.0f, 210, 40, 10, 0, 180, 29, 31, CIRCLE_POLARITY_EITHER},
        {"bright disc, gradient towards the centre", 52.3f, 61.7f, 25.0f, 200, 50, 10, -180, 180, 22, 28,
         CIRCLE_POLARITY_ALONG_GRADIENT},
        {"dark disc, gradient away from the centre", 60.0f, 55.5f, 20.0f, 40, 190, 10, -180, 180, 17, 23,
         CIRCLE_POLARITY_AGAINST_GRADIENT},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Image<unsigned char> image = discImage(128, c.cx, c.cy, c.r, c.inside, c.outside, c.noise);
        const std::vector<EdgePoint> points = partOfRim(edgesOf(image), c.cx, c.cy, c.fromDegrees, c.toDegrees);
        // Guards against a pointless run: without edge points the failure would look like one of
        // the circle search.
        ASSERT_GT(points.size(), 10u);
        const CircleSpecification search = searchOf(0, 0, 127, 127, c.rMin, c.rMax, c.polarity);
        ConsoleCapture console;

        std::vector<FloatCartesianCircle> refined;
        // The maximum of 1 keeps weaker circles, which noise might add, out of the result.
        // Refinement then fits the winner to the edge points that support it.
        ASSERT_EQ(findCirclesWithKnownRadius(points, search, 1, true, refined), 0);
        ASSERT_EQ(refined.size(), 1u);
        EXPECT_NEAR(refined[0].myCenter.x, c.cx, kCentreTolerance);
        EXPECT_NEAR(refined[0].myCenter.y, c.cy, kCentreTolerance);
        EXPECT_NEAR(refined[0].myRadius, c.r, kRadiusTolerance);

        std::vector<FloatCartesianCircle> coarse;
        // The same points and search without refinement, so the two results differ only by the
        // final fit.
        ASSERT_EQ(findCirclesWithKnownRadius(points, search, 1, false, coarse), 0);
        ASSERT_EQ(coarse.size(), 1u);
        EXPECT_NEAR(coarse[0].myCenter.x, c.cx, kCellTolerance);
        EXPECT_NEAR(coarse[0].myCenter.y, c.cy, kCellTolerance);
        // The unrefined radius is not measured: it is the middle of the search range, such as (22
        // + 28) / 2 = 25. Exact comparison therefore holds.
        EXPECT_EQ(coarse[0].myRadius, (c.rMin + c.rMax) / 2.0f);
    }
}

TEST(KnownRadiusCircles, PolarityKeepsTheOtherContrastOut)
{
    struct Case {
        const char* name;
        int inside, outside;
        int32_t polarity;
        size_t expected;
    };
    // The gradient points towards the brighter side: into a bright disc and out of a dark one.
    // Voting along it reaches the centre of a bright disc, while voting against it reaches that of
    // a dark one. A polarity outside the known values yields no circle rather than a default.
    const Case cases[] = {
        {"bright disc, either way", 200, 50, CIRCLE_POLARITY_EITHER, 1},
        {"bright disc, along the gradient", 200, 50, CIRCLE_POLARITY_ALONG_GRADIENT, 1},
        {"bright disc, against the gradient", 200, 50, CIRCLE_POLARITY_AGAINST_GRADIENT, 0},
        {"dark disc, either way", 50, 200, CIRCLE_POLARITY_EITHER, 1},
        {"dark disc, along the gradient", 50, 200, CIRCLE_POLARITY_ALONG_GRADIENT, 0},
        {"dark disc, against the gradient", 50, 200, CIRCLE_POLARITY_AGAINST_GRADIENT, 1},
        {"unknown polarity casts no vote", 200, 50, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EdgePoint> points = edgesOf(discImage(100, 50.0f, 50.0f, 20.0f, c.inside, c.outside));
        std::vector<FloatCartesianCircle> circles;
        ConsoleCapture console;
        // With room for five circles, any stray one beyond the expected count would make the size
        // check fail.
        findCirclesWithKnownRadius(points, searchOf(0, 0, 99, 99, 19, 21, c.polarity), 5, false, circles);
        ASSERT_EQ(circles.size(), c.expected);
        if (c.expected == 1) {
            EXPECT_NEAR(circles[0].myCenter.x, 50.0f, kCellTolerance);
            EXPECT_NEAR(circles[0].myCenter.y, 50.0f, kCellTolerance);
        }
    }
}

TEST(KnownRadiusCircles, SeveralCirclesComeBestSupportedFirstUpToTheMaximum)
{
    // A full rim and, apart from it, one with only half its points.
    std::vector<EdgePoint> points = edgesOf(discImage(160, 40.0f, 40.0f, 20.0f, 200, 50));
    // Keeping -90 to 90 degrees leaves the right half of the second rim, which therefore gathers
    // about half the votes of the first. The discs are far enough apart not to share any.
    for (const EdgePoint& p : partOfRim(edgesOf(discImage(160, 110.0f, 115.0f, 20.0f, 200, 50)), 110.0f, 115.0f,
                                        -90, 90))
        points.push_back(p);
    const CircleSpecification search = searchOf(0, 0, 159, 159, 19, 21);
    ConsoleCapture console;

    std::vector<FloatCartesianCircle> all;
    findCirclesWithKnownRadius(points, search, 5, false, all);
    // Both circles fit within the maximum of 5, and the order of the checks below is the order of
    // support.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NEAR(all[0].myCenter.x, 40.0f, kCellTolerance);
    EXPECT_NEAR(all[0].myCenter.y, 40.0f, kCellTolerance);
    EXPECT_NEAR(all[1].myCenter.x, 110.0f, kCellTolerance);
    EXPECT_NEAR(all[1].myCenter.y, 115.0f, kCellTolerance);

    // The maximum counts what the vector held before: one more circle is
    // still appended, the best one.
    std::vector<FloatCartesianCircle> full = {FloatCartesianCircle(1.0f, 2.0f, 3.0f)};
    findCirclesWithKnownRadius(points, search, 1, false, full);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_NEAR(full[1].myCenter.x, 40.0f, kCellTolerance);
    std::vector<FloatCartesianCircle> none;
    // A maximum of 0 still returns the best circle, so it cannot be used to switch the search off.
    findCirclesWithKnownRadius(points, search, 0, false, none);
    EXPECT_EQ(none.size(), 1u);
}

TEST(KnownRadiusCircles, VoteThresholdsFollowTheMeanCircumference)
{
    // Radius 20: cells of 2 x 2 pixels; a candidate needs 12 votes (a tenth
    // of 125.66) and a circle 62 in the 5 x 5 cells around it.
    const CircleSpecification search = searchOf(0, 0, 99, 99, 20, 20, CIRCLE_POLARITY_ALONG_GRADIENT);
    struct Case {
        const char* name;
        int centreVotes;     // at pixel (50, 50), cell (25, 25)
        int neighbourVotes;  // in each of the eight cells around it
        size_t expected;
    };
    // Two limits have to be met. A cell of 12 with eight neighbours of 7 has 12 + 56 = 68 in its
    // surroundings, above 62. With 11 the sum is 67, also enough, but the cell itself is below the
    // limit for a candidate.
    const Case cases[] = {
        {"62 votes in one cell", 62, 0, 1},
        {"61 votes in one cell", 61, 0, 0},
        {"12-vote candidate with 56 votes around it", 12, 7, 1},
        {"11 votes are no candidate, whatever lies around", 11, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EdgePoint> points;
        // Voters 2 pixels apart vote in adjacent cells. Those at x = 30 reach x = 50, so the loops
        // fill cells 24 to 26 in both directions. The neighbours with 7 votes are too weak to
        // become candidates of their own.
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                addVoters(points, 30 + 2 * i, 50 + 2 * j, i == 0 && j == 0 ? c.centreVotes : c.neighbourVotes);
        std::vector<FloatCartesianCircle> circles;
        ConsoleCapture console;
        findCirclesWithKnownRadius(points, search, 5, false, circles);
        ASSERT_EQ(circles.size(), c.expected);
        if (c.expected == 1) {
            // Cell (25, 25) has its upper-left pixel at (50, 50), so the position is exact here
            // and needs no tolerance.
            EXPECT_EQ(circles[0].myCenter, FloatCartesianPoint(50.0f, 50.0f));
            EXPECT_EQ(circles[0].myRadius, 20.0f);
        }
    }
}

// The counts are 16 bits: a cell or a 5 x 5 sum that wrapped past 32767
// turned negative and lost the strongest centre of all.
TEST(KnownRadiusCircles, VoteCountsSaturateInsteadOfWrapping)
{
    const CircleSpecification search = searchOf(0, 0, 99, 99, 20, 20, CIRCLE_POLARITY_ALONG_GRADIENT);
    struct Case {
        const char* name;
        int centreVotes;
        int neighbourVotes;  // in each of the cells next to the centre's
    };
    // In the first case one cell alone passes 32767. In the second the cells stay below it, but
    // 20000 + 2 * 8000 = 36000 does not.
    const Case cases[] = {
        {"one cell beyond 32767", 40000, 0},
        {"cells below, sum beyond 32767", 20000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EdgePoint> points;
        addVoters(points, 30, 50, c.centreVotes);
        // The two neighbours have far more than 12 votes, and their 5 x 5 surroundings hold the
        // same three cells, so all three sums are equal. The search must still return one circle,
        // centred on the middle cell.
        for (int32_t dx : {-2, 2})
            addVoters(points, 30 + dx, 50, c.neighbourVotes);
        std::vector<FloatCartesianCircle> circles;
        ConsoleCapture console;
        findCirclesWithKnownRadius(points, search, 5, false, circles);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_EQ(circles[0].myCenter, FloatCartesianPoint(50.0f, 50.0f));
    }
}

// A tenth of the circumference of radius 60000 is beyond 16 bits; kept to
// 32767 rather than wrapped negative, it lets no handful of votes through.
TEST(KnownRadiusCircles, ThresholdsOfLargeRadiiSaturate)
{
    std::vector<EdgePoint> points;
    // The voters lie far outside the searched area, but -59950 + 60000 = 50 puts their votes
    // inside it. The range 59990 to 60010 reaches x = 40 to 60.
    for (int32_t y = 40; y < 45; ++y)
        points.emplace_back(-59950, y, 1, 0);
    std::vector<FloatCartesianCircle> circles;
    ConsoleCapture console;
    findCirclesWithKnownRadius(points, searchOf(0, 0, 99, 99, 59990, 60010, CIRCLE_POLARITY_ALONG_GRADIENT), 5,
                               false, circles);
    // The unlimited candidate threshold would be about 37699, which does not fit a signed 16-bit
    // count. Held at 32767, it stays far above what five voters can gather.
    EXPECT_TRUE(circles.empty());
}

TEST(KnownRadiusCircles, SearchesThatCannotBeMadeFindNothing)
{
    const std::vector<EdgePoint> rim = edgesOf(discImage(100, 50.0f, 50.0f, 20.0f, 200, 50));
    struct Case {
        const char* name;
        std::vector<EdgePoint> points;
        CircleSpecification search;
    };
    // Larger than 2147483647, the highest 32-bit signed value, so converting it without a check
    // would be undefined.
    const float huge = 3e9f;
    // Each row breaks one condition of the search: usable edge points, radii that are finite, not
    // negative and in order, or an area whose corners are in order and whose cells can be counted
    // and stored. A gradient is needed because it gives the direction of the vote.
    const Case cases[] = {
        {"no edge points", {}, searchOf(0, 0, 99, 99, 18, 22)},
        {"edge points without gradient", {EdgePoint(10, 10), EdgePoint(30, 40), EdgePoint(70, 70)},
         searchOf(0, 0, 99, 99, 0, 22)},
        {"negative minimum radius", rim, searchOf(0, 0, 99, 99, -5, 22)},
        {"maximum below minimum", rim, searchOf(0, 0, 99, 99, 22, 18)},
        {"NaN radius", rim, searchOf(0, 0, 99, 99, kNan, 22)},
        {"infinite radius", rim, searchOf(0, 0, 99, 99, 18, kInfinity)},
        {"corners reversed", rim, searchOf(99, 99, 0, 0, 18, 22)},
        {"NaN corner", rim, searchOf(kNan, 0, 99, 99, 18, 22)},
        {"corner beyond 32 bits", rim, searchOf(0, 0, huge, 99, 18, 22)},
        {"accumulator too large", rim, searchOf(0, 0, 1e8f, 1e8f, 18, 22)},
        {"area narrower than one cell", rim, searchOf(0, 0, 0, 99, 18, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloatCartesianCircle> circles;
        ConsoleCapture console;
        // The return value is 0 here just as for a search that succeeds, so a caller has to look
        // at the vector to learn whether anything was found.
        EXPECT_EQ(findCirclesWithKnownRadius(c.points, c.search, 5, true, circles), 0);
        EXPECT_TRUE(circles.empty());
    }
}

TEST(KnownRadiusCircles, HugeRadiusRangesEndOnceVotesLeaveTheArea)
{
    const std::vector<EdgePoint> rim = edgesOf(discImage(100, 50.0f, 50.0f, 20.0f, 200, 50));
    std::vector<FloatCartesianCircle> circles;
    ConsoleCapture console;
    // Billions of radius steps; only the first hundred or so reach the area.
    EXPECT_EQ(findCirclesWithKnownRadius(rim, searchOf(0, 0, 99, 99, 1, 3e9f), 5, true, circles), 0);
    // The radius range averages about 1.5e9, so the vote limits sit at their 16-bit ceiling and
    // the one rim in the image cannot reach them.
    EXPECT_TRUE(circles.empty());
}

TEST(KnownRadiusCircles, RefinementWithTooFewSupportingPointsKeepsTheEstimate)
{
    // Radii 0 to 4: two edge points put two votes in each of the pixels
    // (30..34, 50), enough for a circle of radius 2 at (30, 50) with only
    // two supporters.
    std::vector<EdgePoint> points;
    addVoters(points, 30, 50, 2);
    const CircleSpecification search = searchOf(0, 0, 99, 99, 0, 4, CIRCLE_POLARITY_ALONG_GRADIENT);
    ConsoleCapture console;
    // The circle fit refuses fewer than three points. With refinement on, that refusal must leave
    // the estimate in place, so both passes expect the same circle.
    for (bool refine : {false, true}) {
        SCOPED_TRACE(refine);
        std::vector<FloatCartesianCircle> circles;
        findCirclesWithKnownRadius(points, search, 5, refine, circles);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_EQ(circles[0].myCenter, FloatCartesianPoint(30.0f, 50.0f));
        EXPECT_EQ(circles[0].myRadius, 2.0f);
    }
}

// Fixture for the debug images. It gives each test a temporary data root and makes sure the global
// switch does not stay on.
class CircleFinderDebug : public ::testing::Test {
protected:
    // The switch is global. Left on, it would make later tests write images and print extra
    // console text.
    void TearDown() override { gblCircleFinderDebug = 0; }

    // Files written under the name host: appear in the host directory below the temporary root.
    // This gives the real path, for checks that bypass the device name.
    std::string hostFile(const char* name) const { return root_.path() + "/host/" + name; }

    TempDataRoot root_;
};

TEST_F(CircleFinderDebug, VoteImagesGoToTheBootHostOnlyWhenSwitchedOn)
{
    std::vector<EdgePoint> points;
    // The 70 votes all land on pixel (50, 50), cell (25, 25), and exceed the 62 a circle of radius
    // 20 needs.
    addVoters(points, 30, 50, 70);
    const CircleSpecification search = searchOf(0, 0, 99, 59, 20, 20, CIRCLE_POLARITY_ALONG_GRADIENT);
    std::vector<FloatCartesianCircle> circles;
    {
        // The inner block ends this capture before the second one starts, so the two outputs stay
        // separate.
        ConsoleCapture console;
        findCirclesWithKnownRadius(points, search, 5, false, circles);
        EXPECT_EQ(console.text(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(hostFile("circleVotes.bmp")));
    EXPECT_FALSE(std::filesystem::exists(hostFile("circlePeaks.bmp")));

    // Set only after the silent run, so the same search is seen both with and without debug
    // output.
    gblCircleFinderDebug = 1;
    ConsoleCapture console;
    findCirclesWithKnownRadius(points, search, 5, false, circles);
    // The one peak: its sum of 70 counted once.
    EXPECT_EQ(console.text(), "70:    1\n");
    for (const char* name : {"host:circleVotes.bmp", "host:circlePeaks.bmp"}) {
        SCOPED_TRACE(name);
        Image<unsigned char> votes;
        ASSERT_EQ(readImageFromFile(votes, name, IMAGE_FILE_BMP), 0);
        // 100 x 60 pixels in cells of 2 x 2.
        EXPECT_EQ(votes.width, 50);
        EXPECT_EQ(votes.height, 30);
        // Row 25, column 25 of an image 50 wide: the cell that received the votes must not be
        // black.
        EXPECT_GT(votes.pixels[25 * 50 + 25], 0);
    }
    // The files are plain BMPs, as ImageMagick sees them.
    if (access("/usr/bin/identify", X_OK) == 0) {
        const std::string sizes = root_.path() + "/sizes.txt";
        // The format writes width and height of each file without a line break, so both sizes
        // arrive in one string. Where the tool is not installed this part is passed over.
        ASSERT_EQ(std::system(("/usr/bin/identify -format '%w %h;' '" + hostFile("circleVotes.bmp") + "' '" +
                               hostFile("circlePeaks.bmp") + "' > '" + sizes + "' 2>/dev/null")
                                  .c_str()),
                  0);
        std::ifstream in(sizes);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "50 30;50 30;");
    }
}

// An image of an upright square step: bright right of column 40 within the
// rows of the disc drawn around (40, 40).
Image<unsigned char> halfDisc(float r)
{
    // With 81 pixels the middle one is exactly 40, the centre used by the circles analysed below.
    Image<unsigned char> image(81, 81, 0);
    for (int32_t y = 0; y < 81; ++y)
        for (int32_t x = 0; x < 81; ++x) {
            // Measures from whole pixel positions, without the half pixel that discImage adds.
            const float dx = static_cast<float>(x) - 40.0f;
            const float dy = static_cast<float>(y) - 40.0f;
            // The first bright column is 41. The left half stays dark, so the rim has a grey step
            // only on the right.
            if (dx > 0.0f && dx * dx + dy * dy < r * r)
                image.pixels[y * 81 + x] = 255;
        }
    return image;
}

TEST(CircleRimAnalysis, RimsSplitIntoArcsWithAndWithoutEdge)
{
    const float pi = 3.14159265f;
    struct Case {
        const char* name;
        Image<unsigned char> image;
        float r;
        uint32_t rate;
        std::vector<CircleMatchArc> expected;  // angles within 0.15
    };
    // The disc drawn at 40.5 matches a circle at (40, 40), because discImage adds half a pixel. At
    // radius 20 one pixel along the rim is 1 / 20 = 0.05 radians, so the last sample of a full
    // round lies at -0.05, or at -0.1 with a rate of 2. An arc that crosses angle 0 comes out as
    // one, from -pi / 2 to pi / 2.
    const Case cases[] = {
        {"strong everywhere: one arc from 0 round to just below 0",
         discImage(81, 40.5f, 40.5f, 20.0f, 255, 0), 20.0f, 1, {{0.0f, -0.05f, 1}}},
        {"no edge anywhere", Image<unsigned char>(81, 81, 90), 20.0f, 2, {{0.0f, -0.1f, 0}}},
        {"right half strong: the strong arc joined across 0", halfDisc(20.0f), 20.0f, 1,
         {{-pi / 2, pi / 2, 1}, {pi / 2, -pi / 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CircleAnalysisResult result;
        ConsoleCapture console;
        ASSERT_EQ(analyzeCircle(c.image, FloatCartesianCircle(40.0f, 40.0f, c.r), c.rate, result), 0);
        // Has to stop the test on a mismatch, since the loop below uses the expected count to
        // index the result.
        ASSERT_EQ(result.arcs.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            // The tolerance of 0.15 is three samples at rate 1, which allows for where exactly the
            // edge begins and ends on the pixel grid.
            EXPECT_NEAR(result.arcs[i].startAngle, c.expected[i].startAngle, 0.15f);
            EXPECT_NEAR(result.arcs[i].endAngle, c.expected[i].endAngle, 0.15f);
            EXPECT_EQ(result.arcs[i].edgePresent, c.expected[i].edgePresent);
        }
        EXPECT_EQ(console.text().rfind("circle analysis collected ", 0), 0u);
    }
}

TEST(CircleRimAnalysis, OneSampleAddsNoArc)
{
    const Image<unsigned char> image = discImage(81, 40.5f, 40.5f, 20.0f, 255, 0);
    CircleAnalysisResult result;
    ConsoleCapture console;
    // 200 pixels between samples on a rim of 126: only angle 0.
    ASSERT_EQ(analyzeCircle(image, FloatCartesianCircle(40.0f, 40.0f, 20.0f), 200, result), 0);
    // A single sample spans no angle. The call still returns 0 and reports the one sample on the
    // console.
    EXPECT_TRUE(result.arcs.empty());
    EXPECT_EQ(console.text(), "circle analysis collected 1 edge points at a sample rate of 200\n");
}

TEST(CircleRimAnalysis, ArcsOfEarlierCirclesStayAsTheyAre)
{
    const Image<unsigned char> image = halfDisc(20.0f);
    const FloatCartesianCircle circle(40.0f, 40.0f, 20.0f);
    ConsoleCapture console;
    CircleAnalysisResult alone;
    // This run on an empty result is the reference for the one below, which starts with an arc
    // already present.
    analyzeCircle(image, circle, 1, alone);
    ASSERT_EQ(alone.arcs.size(), 2u);

    // An earlier strong arc first in the result: this analysis must not join
    // its last arc into that one.
    CircleAnalysisResult shared;
    // It is marked as having an edge, like the strong arc of the half disc, so a join round angle
    // 0 that took the first element of the vector for its own would alter it.
    shared.arcs.push_back({1.0f, 2.0f, 1});
    analyzeCircle(image, circle, 1, shared);
    ASSERT_EQ(shared.arcs.size(), 3u);
    EXPECT_EQ(shared.arcs[0].startAngle, 1.0f);
    EXPECT_EQ(shared.arcs[0].endAngle, 2.0f);
    // The new arcs follow the old one, hence the offset of 1. Exact comparison holds because both
    // runs do the same calculation.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shared.arcs[i + 1].startAngle, alone.arcs[i].startAngle);
        EXPECT_EQ(shared.arcs[i + 1].endAngle, alone.arcs[i].endAngle);
        EXPECT_EQ(shared.arcs[i + 1].edgePresent, alone.arcs[i].edgePresent);
    }
}

TEST(CircleRimAnalysis, CirclesThatCannotBeSampledAddNothing)
{
    const Image<unsigned char> image = discImage(81, 40.5f, 40.5f, 20.0f, 255, 0);
    struct Case {
        const char* name;
        FloatCartesianCircle circle;
        uint32_t rate;
    };
    // These inputs give no usable sampling: a rate of 0 has no step, and the other rows have a
    // radius or centre that defines no rim near the image.
    const Case cases[] = {
        {"sample rate 0", FloatCartesianCircle(40.0f, 40.0f, 20.0f), 0},
        {"radius 0", FloatCartesianCircle(40.0f, 40.0f, 0.0f), 1},
        {"negative radius", FloatCartesianCircle(40.0f, 40.0f, -20.0f), 1},
        {"NaN radius", FloatCartesianCircle(40.0f, 40.0f, kNan), 1},
        {"infinite radius", FloatCartesianCircle(40.0f, 40.0f, kInfinity), 1},
        {"NaN centre", FloatCartesianCircle(kNan, 40.0f, 20.0f), 1},
        {"centre far away", FloatCartesianCircle(1e9f, 40.0f, 20.0f), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CircleAnalysisResult result;
        ConsoleCapture console;
        // Returns 0 here too, so only the missing arcs tell that nothing was sampled.
        EXPECT_EQ(analyzeCircle(image, c.circle, c.rate, result), 0);
        EXPECT_TRUE(result.arcs.empty());
    }
    // A rim mostly outside the image is sampled; outside pixels have no edge.
    CircleAnalysisResult outside;
    ConsoleCapture console;
    // The nearest image corner, (0, 0), is 42.4 from this centre, so the rim of radius 40 stops
    // just short of it. Unlike the cases above, the circle is still sampled and yields arcs.
    analyzeCircle(image, FloatCartesianCircle(-30.0f, -30.0f, 40.0f), 3, outside);
    // Without this check the loop below would pass on an empty result without testing anything.
    ASSERT_FALSE(outside.arcs.empty());
    for (const CircleMatchArc& arc : outside.arcs)
        EXPECT_EQ(arc.edgePresent, 0);
}

}  // namespace
}  // namespace circletest
}  // namespace lmsx
