/*
 * Finds circles whose radius lies in a given range from edge points, fits circles to points, and
 * reports which arcs of a circle's rim show an edge. For the search, each edge point walks along
 * its gradient line and votes for possible centres in a grid of cells; strong local maxima of that
 * grid become peaks, and the peaks are taken strongest first. When refinement is asked for, the
 * edge points that voted near a peak are gathered by repeating the same walk, and an iterative fit
 * moves the centre and radius towards them. The grid is working state shared by these steps, and
 * picking peaks overwrites it, so voting must be finished first. The rim analysis is independent
 * of the search: it samples the image around one circle and appends arcs to the caller's result.
 */
#include "vision/ImageProcessing/Circles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "vision/ImageProcessing/EdgeFunctions.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/Math/BasicMath.h"
#include "vxworks/console.h"

namespace lmsx {

extern "C" {
// Read through an atomic reference, so it may be changed from another task while a search runs.
// Any non-zero value turns on the debug images and the printed table of peak sums.
int32_t gblCircleFinderDebug = 0;
}

namespace {

constexpr int kMaxFitRounds = 50;
// In pixels: the fit stops once the mean corrections to x, y and radius are all smaller than this.
constexpr double kFitConvergence = 0.001;
constexpr double kFitTolerance = 0.02;
constexpr float kRefineOutlierFraction = 0.95f;
constexpr int32_t kVoteLimit = std::numeric_limits<int16_t>::max();
// Block sums of this size or more are left out of the debug table, though they still become peaks.
constexpr size_t kPeakTableSize = 2000;
// The rim analysis samples about 2 pi r / rate points; rims this far out lie
// far beyond any image.
constexpr float kMaxRimExtent = 1048576.0f;

constexpr const char* kVotesDebugFile = "host:circleVotes.bmp";
constexpr const char* kPeaksDebugFile = "host:circlePeaks.bmp";

bool debugOutput() { return std::atomic_ref<int32_t>(gblCircleFinderDebug).load(std::memory_order_relaxed) != 0; }

// Integer part of a float that fits 32 bits.
bool fitsInt32(float v) { return v > -2147483648.0f && v < 2147483648.0f; }

// Cells of 2^F x 2^F pixels, F growing with the smallest radius sought.
int cellShift(float minimumRadius)
{
    // Larger circles get coarser cells, which keeps the grid small and lets slightly scattered
    // votes meet in one cell. A smallest radius of 40 gives shift 2, so cells of 4 x 4 pixels.
    if (minimumRadius >= 256.0f)
        return 5;
    if (minimumRadius >= 128.0f)
        return 4;
    if (minimumRadius >= 64.0f)
        return 3;
    if (minimumRadius >= 32.0f)
        return 2;
    if (minimumRadius >= 16.0f)
        return 1;
    return 0;
}

// Vote counts, 16 bits a cell. Counts saturate at 32767: a wrapped count
// turns a strong centre negative, and it would lose to every weak one.
class Accumulator {
public:
    // The origin is in pixels, while width and height are in cells of 2^shift pixels. Every count
    // starts at zero.
    Accumulator(int32_t x0, int32_t y0, int shift, int32_t width, int32_t height)
        : votes(width, height, 0), x0_(x0), y0_(y0), shift_(shift)
    {
    }

    int32_t width() const { return votes.width; }
    int32_t height() const { return votes.height; }
    // There is no bounds check: callers pass cells obtained from cellOf or from loops clamped to
    // the grid.
    short& at(int32_t x, int32_t y) { return votes.pixels[static_cast<size_t>(y) * votes.width + x]; }

    // The cell of a centre position rounded to whole pixels; false outside.
    bool cellOf(float x, float y, int32_t& cellX, int32_t& cellY) const
    {
        const double rx = round(static_cast<double>(x));
        const double ry = round(static_cast<double>(y));
        // Keeps the conversions below within 64 bits. Written as a negated test so that a NaN
        // position is turned away as well.
        if (!(std::fabs(rx) < 4e18 && std::fabs(ry) < 4e18))
            return false;
        // The shift rounds towards minus infinity, so a position left of the origin gets a
        // negative cell and is rejected. With origin 10 and shift 2, pixel 9 gives -1 >> 2 = -1,
        // where a division would give cell 0.
        const int64_t cx = (static_cast<int64_t>(rx) - x0_) >> shift_;
        const int64_t cy = (static_cast<int64_t>(ry) - y0_) >> shift_;
        if (cx < 0 || cy < 0 || cx >= votes.width || cy >= votes.height)
            return false;
        cellX = static_cast<int32_t>(cx);
        cellY = static_cast<int32_t>(cy);
        return true;
    }

    void vote(float x, float y)
    {
        int32_t cx = 0;
        int32_t cy = 0;
        if (!cellOf(x, y, cx, cy))
            return;
        short& cell = at(cx, cy);
        if (cell < kVoteLimit)
            ++cell;
    }

    // The pixel position of a cell: its upper-left pixel, moved to the
    // cell's middle for cells of 4 pixels and more.
    FloatCartesianPoint centreOf(int32_t cellX, int32_t cellY) const
    {
        // With origin 100 and shift 3, cell 5 gives 100 + 40 + 4 = 144. The 64-bit arithmetic
        // keeps the shifted cell number from overflowing.
        const int64_t half = shift_ >= 2 ? int64_t{1} << (shift_ - 1) : 0;
        return FloatCartesianPoint(static_cast<float>(x0_ + (int64_t{cellX} << shift_) + half),
                                   static_cast<float>(y0_ + (int64_t{cellY} << shift_) + half));
    }

    // Distance from (x, y) to the farthest corner of the accumulator's pixels:
    // no vote farther away can land in a cell.
    double reachFrom(float x, float y) const
    {
        const double left = x0_;
        const double top = y0_;
        // This edge is one past the last pixel, so the distance errs on the large side and cuts
        // off no useful vote.
        const double right = left + static_cast<double>(int64_t{votes.width} << shift_);
        const double bottom = top + static_cast<double>(int64_t{votes.height} << shift_);
        const double dx = std::max(std::fabs(x - left), std::fabs(x - right));
        const double dy = std::max(std::fabs(y - top), std::fabs(y - bottom));
        return std::sqrt(dx * dx + dy * dy);
    }

    void clear(int32_t cx, int32_t cy, int32_t halfSize)
    {
        // The square has side 2 halfSize + 1 and is clipped to the grid, so cells on the border
        // may be passed too.
        for (int32_t y = std::max(0, cy - halfSize); y <= std::min(height() - 1, cy + halfSize); ++y)
            for (int32_t x = std::max(0, cx - halfSize); x <= std::min(width() - 1, cx + halfSize); ++x)
                at(x, y) = 0;
    }

    void writeDebugImage(const char* name) const
    {
        Image<unsigned char> gray;
        shortToGray(votes, gray);
        writeImageToFile(gray, name, IMAGE_FILE_BMP);
    }

    Image<short> votes;

private:
    int32_t x0_;
    int32_t y0_;
    int shift_;
};

// The votes of one edge point: positions along its gradient line at the
// radii sought, in the order they are cast.
class VoteWalk {
public:
    VoteWalk(const EdgePoint& point, const CircleSpecification& specification, int64_t steps,
             const Accumulator& accumulator)
        : steps_(steps), polarity_(specification.polarity)
    {
        // The gradient must not be zero, or the divisions below have no direction to give; callers
        // test hasGradient first. The squares are formed in double so that they cannot overflow an
        // integer.
        const double length = std::sqrt(static_cast<double>(point.dx) * point.dx +
                                        static_cast<double>(point.dy) * point.dy);
        ux_ = static_cast<float>(point.dx / length);
        uy_ = static_cast<float>(point.dy / length);
        // Votes start from the middle of the pixel, not its upper-left corner.
        px_ = static_cast<float>(point.x) + 0.5f;
        py_ = static_cast<float>(point.y) + 0.5f;
        // The first vote lies at the smallest radius and each step adds one pixel. For gradient
        // (3, 4) and smallest radius 10, the unit vector is (0.6, 0.8), the first offset (6, 8)
        // and the next (6.6, 8.8), at radius 11.
        dx_ = ux_ * specification.minimumRadius;
        dy_ = uy_ * specification.minimumRadius;
        // The margin covers the rounding in cellOf, which lets a vote up to half a pixel outside
        // the grid still land in a cell, and the float error of the summed offsets.
        reach_ = accumulator.reachFrom(px_, py_) + 2.0;
    }

    // Calls cast(x, y) for every vote until it returns true; false when all
    // votes were cast.
    template <class Cast>
    bool walk(Cast cast)
    {
        for (int64_t k = 0; k < steps_; ++k) {
            // Beyond the reach every later vote falls outside the accumulator too.
            if (std::sqrt(static_cast<double>(dx_) * dx_ + static_cast<double>(dy_) * dy_) > reach_)
                return false;
            // At each radius the vote along the gradient comes before the one against it, and a
            // polarity other than EITHER casts just one of the two. If cast answers true, the walk
            // ends at once and later votes are not tried.
            if ((polarity_ == CIRCLE_POLARITY_EITHER || polarity_ == CIRCLE_POLARITY_ALONG_GRADIENT) &&
                cast(px_ + dx_, py_ + dy_))
                return true;
            if ((polarity_ == CIRCLE_POLARITY_EITHER || polarity_ == CIRCLE_POLARITY_AGAINST_GRADIENT) &&
                cast(px_ - dx_, py_ - dy_))
                return true;
            dx_ += ux_;
            dy_ += uy_;
        }
        return false;
    }

private:
    int64_t steps_;
    int32_t polarity_;
    float ux_ = 0.0f, uy_ = 0.0f;
    float px_ = 0.0f, py_ = 0.0f;
    // Offset of the next vote from the pixel's middle. It advances during walk, so a VoteWalk
    // object serves for one walk only.
    float dx_ = 0.0f, dy_ = 0.0f;
    double reach_ = 0.0;
};

bool hasGradient(const EdgePoint& p) { return p.dx != 0 || p.dy != 0; }

// Vote thresholds: a share of the mean circumference, kept to 16 bits.
int32_t voteThreshold(float circumference, float share)
{
    const float votes = circumference * share;
    // The negated test also catches an infinite or NaN product, which must not reach the integer
    // conversion. The cap matches the highest count a cell can hold.
    if (!(votes < static_cast<float>(kVoteLimit)))
        return kVoteLimit;
    return std::max(0, static_cast<int32_t>(votes));
}

// Marks the local maxima of at least candidateVotes: each takes the sum of
// the 5 x 5 block around it, which is cleared, so that no other cell of the
// block can win. Sums of peakVotes or more become peaks.
std::vector<AccumulatorPeak> pickPeaks(Accumulator& votes, int32_t candidateVotes, int32_t peakVotes,
                                       std::vector<uint32_t>& sumCounts)
{
    // The grid changes during the scan: cells already visited may hold zero or a block sum instead
    // of their own votes, and later comparisons see those values.
    std::vector<AccumulatorPeak> peaks;
    for (int32_t y = 0; y < votes.height(); ++y) {
        for (int32_t x = 0; x < votes.width(); ++x) {
            const short v = votes.at(x, y);
            if (v < candidateVotes)
                continue;
            bool greaterNeighbour = false;
            // Only a strictly greater neighbour rules a cell out. Among equal neighbours the first
            // in row order wins, and clearing its block then removes the others.
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(votes.height() - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(votes.width() - 1, x + 1); ++nx)
                    greaterNeighbour = greaterNeighbour || votes.at(nx, ny) > v;
            if (greaterNeighbour)
                continue;
            int32_t sum = 0;
            // Summing the block gathers votes that rounding and noise spread around the true
            // centre. 25 cells of at most 32767 give 819175, well within 32 bits.
            for (int32_t by = std::max(0, y - 2); by <= std::min(votes.height() - 1, y + 2); ++by)
                for (int32_t bx = std::max(0, x - 2); bx <= std::min(votes.width() - 1, x + 2); ++bx)
                    sum += votes.at(bx, by);
            votes.clear(x, y, 2);
            // The stored count is capped to fit a cell, while the tests below use the full sum.
            const auto kept = static_cast<int16_t>(std::min(sum, kVoteLimit));
            votes.at(x, y) = kept;
            if (static_cast<size_t>(sum) < kPeakTableSize)
                ++sumCounts[static_cast<size_t>(sum)];
            // An empty cell cannot become a circle: it is skipped below.
            if (sum >= peakVotes && sum > 0)
                peaks.push_back({x, y, kept});
        }
    }
    return peaks;
}

// The edge points whose votes first reach a cell next to the peak, at
// their pixel positions.
std::vector<FloatCartesianPoint> supportingPoints(const std::vector<EdgePoint>& points,
                                                  const CircleSpecification& specification, int64_t steps,
                                                  const Accumulator& votes, const AccumulatorPeak& peak)
{
    // The grid serves here only to turn positions into cells; its counts are not read, so it does
    // not matter that pickPeaks has overwritten them. One edge point may support several peaks.
    std::vector<FloatCartesianPoint> support;
    for (const EdgePoint& p : points) {
        if (!hasGradient(p))
            continue;
        // The walk must use the same specification and step count as the voting, so that it passes
        // through the same positions.
        VoteWalk walk(p, specification, steps, votes);
        const bool near = walk.walk([&](float x, float y) {
            int32_t cx = 0;
            int32_t cy = 0;
            // cellOf comes first because it sets the cell only when it succeeds. The 3 x 3 cells
            // accepted are smaller than the 5 x 5 block summed for the peak.
            return votes.cellOf(x, y, cx, cy) && std::abs(cx - peak.x) <= 1 && std::abs(cy - peak.y) <= 1;
        });
        if (near)
            support.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return support;
}

bool strongEdge(const EdgePoint& p) { return std::abs(p.dx) >= 150 || std::abs(p.dy) >= 150; }

ImagePoint roundedPixel(float x, float y)
{
    // The results must fit 32 bits; analyzeCircle's limit on the rim extent sees to that.
    return ImagePoint{static_cast<int32_t>(round(static_cast<double>(x))),
                      static_cast<int32_t>(round(static_cast<double>(y)))};
}

// The pixel one step along (cx, cy) from p, or two when one step rounds back to p.
ImagePoint neighbourPixel(const ImagePoint& p, float cx, float cy)
{
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const ImagePoint one = roundedPixel(x + cx, y + cy);
    if (!(one == p))
        return one;
    return roundedPixel(x + 2.0f * cx, y + 2.0f * cy);
}

EdgePoint rimSobelAt(const Image<unsigned char>& image, const ImagePoint& p)
{
    EdgePoint e(p);
    applySobelFilter(image, e);
    return e;
}

}  // namespace

// Strictly greater, as a sort needs, and puts the strongest peak first.
bool isPeakGreater(const AccumulatorPeak& a, const AccumulatorPeak& b) { return a.votes > b.votes; }

// Each round compares every point with the circle's point at the same angle and shifts centre and
// radius by the mean differences of the points near the circle. If points spread evenly around the
// centre lie 10.1 away and r is 10, the x and y differences cancel, r becomes 10.1 and the next
// round stops. On an error status, result is left untouched.
int fitCircleToPoints(const std::vector<FloatCartesianPoint>& points, const FloatCartesianCircle& start,
                      FloatCartesianCircle& result, float outlierFraction)
{
    if (points.size() < 3) {
        conPrintf("ERROR: fitCircleToPoints got too few points\n");
        return CIRCLE_FIT_TOO_FEW_POINTS;
    }
    if (!(start.myRadius > 0.0f) || !std::isfinite(start.myRadius)) {
        conPrintf("ERROR: fitCircleToPoints got invalid initial estimate radius: %f\n",
                  static_cast<double>(start.myRadius));
        return CIRCLE_FIT_BAD_START_RADIUS;
    }
    if (!(outlierFraction > 0.0f && outlierFraction <= 1.0f)) {
        conPrintf("ERROR: fitCircleToPoints got invalid outlier fraction: %f\n", static_cast<double>(outlierFraction));
        return CIRCLE_FIT_BAD_OUTLIER_FRACTION;
    }
    double cx = start.myCenter.x;
    double cy = start.myCenter.y;
    double r = start.myRadius;
    for (int pass = 0; pass < kMaxFitRounds; ++pass) {
        // The band scales with the current radius: 1 pixel for radius 50. Points outside it are
        // ignored in this round but may count in a later one, once the circle has moved.
        const double tolerance = std::fabs(kFitTolerance * r);
        double sumX = 0.0;
        double sumY = 0.0;
        double sumR = 0.0;
        int inliers = 0;
        for (const FloatCartesianPoint& p : points) {
            const double dx = p.x - cx;
            const double dy = p.y - cy;
            // A point exactly at the centre gets angle 0; its radius difference is then -r, so it
            // is left out as far from the circle.
            const double theta = std::atan2(dy, dx);
            const double ex = p.x - (cx + r * std::cos(theta));
            const double ey = p.y - (cy + r * std::sin(theta));
            const double er = std::sqrt(dx * dx + dy * dy) - r;
            if (std::fabs(ex) < tolerance && std::fabs(ey) < tolerance && std::fabs(er) < tolerance) {
                sumX += ex;
                sumY += ey;
                sumR += er;
                ++inliers;
            }
        }
        // No point near the circle: nothing to correct by.
        const double moveX = inliers > 0 ? sumX / inliers : 0.0;
        const double moveY = inliers > 0 ? sumY / inliers : 0.0;
        const double moveR = inliers > 0 ? sumR / inliers : 0.0;
        // Corrections this small are not applied. A round without any near point also ends here,
        // with the circle as it stands.
        if (std::fabs(moveX) < kFitConvergence && std::fabs(moveY) < kFitConvergence &&
            std::fabs(moveR) < kFitConvergence)
            break;
        cx += moveX;
        cy += moveY;
        r += moveR;
    }
    // Using up all the rounds without converging also counts as success and gives the last circle
    // reached.
    result = FloatCartesianCircle(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(r));
    return CIRCLE_FIT_OK;
}

// Supplies the start circle itself: the mean of the points as centre and the mean of the two half
// extents as radius. Points spanning 20 by 24 pixels start at (20 + 24) / 4 = 11. The mean suits
// points spread around the whole rim; points from one short arc pull the start centre towards that
// arc.
int fitCircleToPoints(const std::vector<FloatCartesianPoint>& points, FloatCartesianCircle& result,
                      float outlierFraction)
{
    if (points.size() < 3) {
        conPrintf("ERROR: fitCircleToPoints got too few points");
        return CIRCLE_FIT_TOO_FEW_POINTS;
    }
    double sumX = 0.0;
    double sumY = 0.0;
    float minX = 1000000.0f;
    float maxX = -1000000.0f;
    float minY = 1000000.0f;
    float maxY = -1000000.0f;
    for (const FloatCartesianPoint& p : points) {
        sumX += p.x;
        sumY += p.y;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const auto n = static_cast<double>(points.size());
    const FloatCartesianCircle start(static_cast<float>(sumX / n), static_cast<float>(sumY / n),
                                     ((maxX - minX) + (maxY - minY)) / 4.0f);
    // If all points coincide, the start radius is 0 and the call answers
    // CIRCLE_FIT_BAD_START_RADIUS.
    const int status = fitCircleToPoints(points, start, result, outlierFraction);
    if (status == CIRCLE_FIT_OK)
        conPrintf("Fit change: dx = %f. dy=%f, dr=%f\n", static_cast<double>(result.myCenter.x - start.myCenter.x),
                  static_cast<double>(result.myCenter.y - start.myCenter.y),
                  static_cast<double>(result.myRadius - start.myRadius));
    return status;
}

// Found circles are appended to the list. The status is 0 even when the specification is rejected,
// so callers learn of success only from the list.
int findCirclesWithKnownRadius(const std::vector<EdgePoint>& points, const CircleSpecification& specification,
                               uint32_t maxCircles, bool refine, std::vector<FloatCartesianCircle>& circles)
{
    const float minimumRadius = specification.minimumRadius;
    const float maximumRadius = specification.maximumRadius;
    const FloatCartesianPoint& low = specification.minCorner;
    const FloatCartesianPoint& high = specification.maxCorner;
    // The radius and corner tests come before any conversion to integers. A NaN corner fails
    // fitsInt32 because both of its comparisons are false.
    if (!std::isfinite(minimumRadius) || !std::isfinite(maximumRadius) || minimumRadius < 0.0f ||
        maximumRadius < minimumRadius || !fitsInt32(low.x) || !fitsInt32(low.y) || !fitsInt32(high.x) ||
        !fitsInt32(high.y))
        return 0;

    const int shift = cellShift(minimumRadius);
    const auto x0 = static_cast<int32_t>(low.x);
    const auto y0 = static_cast<int32_t>(low.y);
    // The high corner is inclusive, hence the + 1, and the shift drops a partial cell at the far
    // edge. Corners 0 and 639 with shift 2 give 640 >> 2 = 160 cells; corners in the wrong order
    // give none and end the search below.
    const int64_t cellsWide = (int64_t{static_cast<int32_t>(high.x)} + 1 - x0) >> shift;
    const int64_t cellsHigh = (int64_t{static_cast<int32_t>(high.y)} + 1 - y0) >> shift;
    if (cellsWide < 1 || cellsHigh < 1 || cellsWide * cellsHigh > kMaxCircleSearchCells)
        return 0;
    // The walk also stops at the accumulator's reach, so the step count only
    // needs to fit.
    const double radiusSteps = std::floor(static_cast<double>(maximumRadius - minimumRadius)) + 1.0;
    // Radii 10 to 12.5 give floor(2.5) + 1 = 3 steps, at 10, 11 and 12.
    const auto steps = static_cast<int64_t>(std::min(radiusSteps, 4e18));

    Accumulator votes(x0, y0, shift, static_cast<int32_t>(cellsWide), static_cast<int32_t>(cellsHigh));
    for (const EdgePoint& p : points) {
        if (!hasGradient(p))
            continue;
        VoteWalk walk(p, specification, steps, votes);
        // Answering false keeps the walk going, so all radii get their vote.
        walk.walk([&](float x, float y) {
            votes.vote(x, y);
            return false;
        });
    }
    const bool debug = debugOutput();
    // Written before pickPeaks, which replaces the raw votes by block sums.
    if (debug)
        votes.writeDebugImage(kVotesDebugFile);

    // For a mean radius of 20 the circumference is about 125.7, so a cell needs 12 votes to be a
    // candidate and its block 62 to be a peak.
    const float meanRadius = (minimumRadius + maximumRadius) / 2.0f;
    const float circumference = 6.28318530718f * meanRadius;
    std::vector<uint32_t> sumCounts(kPeakTableSize, 0);
    std::vector<AccumulatorPeak> peaks =
        pickPeaks(votes, voteThreshold(circumference, 0.1f), voteThreshold(circumference, 0.5f), sumCounts);
    if (debug) {
        votes.writeDebugImage(kPeaksDebugFile);
        for (size_t sum = 0; sum < kPeakTableSize; ++sum)
            if (sumCounts[sum] != 0)
                conPrintf("%2d: %4d\n", static_cast<int>(sum), static_cast<int>(sumCounts[sum]));
    }

    // Strongest first, so that the limit on circles drops the weakest. The stable sort keeps equal
    // peaks in row order, which makes the result repeatable.
    std::stable_sort(peaks.begin(), peaks.end(), isPeakGreater);
    for (const AccumulatorPeak& peak : peaks) {
        // Listed peaks had a count above zero, so a zero means the cell has been cleared since, by
        // a neighbouring peak.
        if (votes.at(peak.x, peak.y) == 0)
            continue;
        // The votes do not record which radius they came from, so the mean radius stands in for
        // it; without refinement it is also the radius reported.
        const FloatCartesianCircle estimate(votes.centreOf(peak.x, peak.y), meanRadius);
        FloatCartesianCircle found = estimate;
        if (refine) {
            const std::vector<FloatCartesianPoint> support = supportingPoints(points, specification, steps, votes, peak);
            // Fewer than three points cannot refine a circle: the estimate stands.
            if (support.size() >= 3)
                fitCircleToPoints(support, estimate, found, kRefineOutlierFraction);
        }
        circles.push_back(found);
        // The limit applies to the whole list, including circles the caller had already put there.
        if (circles.size() >= maxCircles)
            break;
        votes.clear(peak.x, peak.y, 1);
    }
    return 0;
}

// Takes the strongest edge near each rim sample, then joins neighbouring samples that are alike
// into arcs with or without an edge. Arcs are appended, so one result can gather several circles.
int analyzeCircle(const Image<unsigned char>& image, const FloatCartesianCircle& circle, uint32_t sampleRate,
                  CircleAnalysisResult& result)
{
    const float cx = circle.myCenter.x;
    const float cy = circle.myCenter.y;
    const float r = circle.myRadius;
    // The negated comparisons turn away NaN values as well as circles that are too large.
    if (sampleRate == 0 || !(r > 0.0f) || !(std::fabs(cx) + r < kMaxRimExtent) ||
        !(std::fabs(cy) + r < kMaxRimExtent))
        return 0;

    // The angle that moves sampleRate pixels along the rim. Radius 50 and rate 2 give 0.04
    // radians, so 158 samples in a full turn.
    const float step = static_cast<float>(sampleRate) / r;
    std::vector<EdgePoint> rim;
    ImagePoint previous{-1, -1};
    // Angles are counted, not summed: for large circles a float sum would stop
    // growing before it reached a full turn.
    for (int64_t k = 0;; ++k) {
        const double angle = static_cast<double>(k) * step;
        if (!(angle < 6.28318530718))
            break;
        const float theta = static_cast<float>(angle);
        const float cosTheta = std::cos(theta);
        const float sinTheta = std::sin(theta);
        const ImagePoint p = roundedPixel(cx + r * cosTheta, cy + r * sinTheta);
        // Close samples can round to the same pixel; repeats in a row are dropped so that the
        // pixel counts once.
        if (p == previous)
            continue;
        previous = p;
        // Looking one pixel inside and outside the rim allows for a circle that is slightly off in
        // centre or radius.
        const EdgePoint inner = rimSobelAt(image, neighbourPixel(p, -cosTheta, -sinTheta));
        const EdgePoint onRim = rimSobelAt(image, p);
        const EdgePoint outer = rimSobelAt(image, neighbourPixel(p, cosTheta, sinTheta));
        const uint32_t innerStrength = inner.getEdgeStrengthSquared();
        // The inner pixel must beat both others strictly. On a tie with the rim pixel the rim
        // pixel is kept, and on a tie between inner and outer the outer one is taken if it beats
        // the rim.
        if (onRim.getEdgeStrengthSquared() < innerStrength && outer.getEdgeStrengthSquared() < innerStrength)
            rim.push_back(inner);
        else if (onRim.getEdgeStrengthSquared() < outer.getEdgeStrengthSquared())
            rim.push_back(outer);
        else
            rim.push_back(onRim);
    }
    conPrintf("circle analysis collected %d edge points at a sample rate of %d\n", static_cast<int>(rim.size()),
              static_cast<int>(sampleRate));
    if (rim.empty())
        return 0;

    // Only this analysis's arcs are joined across angle 0: arcs already in
    // the result belong to other circles.
    const size_t first = result.arcs.size();
    // The first sample was taken at angle 0, so the first arc starts there. Its end is filled in
    // when the arc closes.
    CircleMatchArc current{0.0f, 0.0f, strongEdge(rim[0]) ? 1 : 0};
    for (size_t i = 1; i < rim.size(); ++i) {
        // Measured to the chosen pixel, which may lie beside the rim. The angle runs from -pi to
        // pi, so samples past the half turn are negative and an arc's end can be smaller than its
        // start.
        const float angle = std::atan2(static_cast<float>(rim[i].y) - cy, static_cast<float>(rim[i].x) - cx);
        const int32_t edge = strongEdge(rim[i]) ? 1 : 0;
        // The change closes one arc and opens the next at the same angle, leaving no gap between
        // them.
        if (edge != current.edgePresent) {
            current.endAngle = angle;
            result.arcs.push_back(current);
            current = CircleMatchArc{angle, 0.0f, edge};
        }
        if (i + 1 == rim.size()) {
            // When the last arc is of the same kind as the first, they are one arc across angle 0.
            // Edge 0 to 1, gap 1 to -1 and a last edge starting at -1 become edge -1 to 1 and gap
            // 1 to -1. A rim of one kind throughout has no earlier arc to join and is stored
            // below.
            if (result.arcs.size() > first && result.arcs[first].edgePresent == current.edgePresent) {
                result.arcs[first].startAngle = current.startAngle;
            } else {
                current.endAngle = angle;
                result.arcs.push_back(current);
            }
        }
    }
    return 0;
}

}  // namespace lmsx
