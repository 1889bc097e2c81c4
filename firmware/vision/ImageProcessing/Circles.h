#pragma once
// Circles among edge points: a search for circles of a known radius range by
// letting every edge point vote for the centres along its gradient, an
// iterative circle fit that ignores points far from the circle, and the
// analysis of a given circle's rim into arcs with and without an edge.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/EdgePoint.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/Math/CartesianCircle.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// Where the centre lies along an edge point's gradient line.
enum CirclePolarity : int32_t {
    CIRCLE_POLARITY_EITHER = 0,
    CIRCLE_POLARITY_AGAINST_GRADIENT = 1,  // the gradient points away from the centre
    CIRCLE_POLARITY_ALONG_GRADIENT = 2,    // the gradient points towards the centre
};

// What findCirclesWithKnownRadius searches.
struct CircleSpecification {
    FloatCartesianPoint minCorner;  // smallest centre x and y searched
    FloatCartesianPoint maxCorner;  // largest centre x and y searched
    float minimumRadius = 0.0f;     // pixels
    float maximumRadius = 0.0f;
    int32_t polarity = CIRCLE_POLARITY_EITHER;
};

// An accumulator cell and its votes.
struct AccumulatorPeak {
    int32_t x = 0;
    int32_t y = 0;
    int16_t votes = 0;
};

// True when a has more votes than b.
bool isPeakGreater(const AccumulatorPeak& a, const AccumulatorPeak& b);

// A run of the rim, angles in radians as atan2 gives them.
struct CircleMatchArc {
    float startAngle = 0.0f;
    float endAngle = 0.0f;
    int32_t edgePresent = 0;  // 1: the run's samples have a strong gradient
};

struct CircleAnalysisResult {
    std::vector<CircleMatchArc> arcs;
};

// Results of the iterative fit.
enum CircleFitStatus : int {
    CIRCLE_FIT_OK = 0,
    CIRCLE_FIT_TOO_FEW_POINTS = 1,
    CIRCLE_FIT_BAD_START_RADIUS = 2,  // not above 0, or not finite
    CIRCLE_FIT_BAD_OUTLIER_FRACTION = 3,  // not in (0, 1]
};

// Refines start in up to 50 rounds: each round moves the centre and radius by
// the mean residuals of the points lying within 2 % of the radius of the
// current circle, and the fit ends early once every correction is below
// 0.001. A round without such points leaves the circle as it is. The
// outlier fraction is checked but not otherwise used. Refused input (a
// CircleFitStatus other than OK, with a console line) leaves result
// unwritten.
int fitCircleToPoints(const std::vector<FloatCartesianPoint>& points, const FloatCartesianCircle& start,
                      FloatCartesianCircle& result, float outlierFraction);
// As above from the points' mean and a quarter of their width plus height;
// prints how far the fit moved the circle. Points that all coincide give
// CIRCLE_FIT_BAD_START_RADIUS.
int fitCircleToPoints(const std::vector<FloatCartesianPoint>& points, FloatCartesianCircle& result,
                      float outlierFraction);

// Appends up to maxCircles - circles.size() circles (at least one when a
// circle is found, even if the vector is already full) whose centres lie
// between the corners and whose radius lies in the range, best supported
// first. Without refine, a circle has the radius (minimum + maximum) / 2 and
// its centre the cell's position; with refine, it is the fit of the edge
// points that voted near its cell (the unrefined circle when fewer than three
// did). Edge points without a gradient do not vote. Returns 0; a search that
// cannot be made (corners or radii not finite, reversed or beyond
// kMaxCircleSearchCells cells, a negative minimum radius) appends nothing.
// With gblCircleFinderDebug set, the vote counts before and after peak
// picking are written to host:circleVotes.bmp and host:circlePeaks.bmp and
// the counts of the peak sums are printed.
int findCirclesWithKnownRadius(const std::vector<EdgePoint>& points, const CircleSpecification& specification,
                               uint32_t maxCircles, bool refine, std::vector<FloatCartesianCircle>& circles);

// Samples the rim every sampleRate pixels, taking at each sample the
// strongest Sobel response among the rim pixel and its inner and outer
// neighbours, and appends the rim's runs of strong (|gx| or |gy| at least
// 150) and weak samples to the result's arcs; the run through angle 0 is
// joined into one arc. One sample adds no arc. Returns 0; a sample rate of
// 0, a radius not above 0 or a circle whose rim reaches 2^20 pixels from
// the origin samples nothing.
int analyzeCircle(const Image<unsigned char>& image, const FloatCartesianCircle& circle, uint32_t sampleRate,
                  CircleAnalysisResult& result);

// Largest accumulator the search allocates: far beyond any imager, small
// enough not to exhaust memory.
inline constexpr int64_t kMaxCircleSearchCells = int64_t{1} << 24;

extern "C" {
// Diagnostic switch, 0 at load, settable from the shell: when nonzero, the
// circle search writes its vote images to the boot host and prints its
// table of peak sums.
extern int32_t gblCircleFinderDebug;
}

}  // namespace lmsx
