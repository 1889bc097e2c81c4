// Every field of every blob found on random pictures, against a plain
// reference written here from the definitions: runs cut pixel by pixel, the
// run union-find with its ranks (for the ids), a flood fill (for the
// partition), and each measure summed pixel by pixel. Pictures of several
// densities and of shapes with holes, widths around multiples of 64, three
// kinds of region and every finishing option; both through findBlobs and
// through a finder fed run by run.
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::blobreference {
namespace {

// Works out the expected blobs independently of the finder and compares them field by field. A
// seeded picture and a region go through runsOf, which cuts the runs; expectedBlobs groups them by
// rootsOf, cross-checks the groups against floodLabels, applies limits, hole filling and nesting,
// and measures what is left. The steps on one blob depend on each other: setSums gives fillHoles
// its box and pixel map, and setCentroid must come before setMeasures, which measures from the
// centroid. Most floats are compared for equality, so the order of the float operations in the
// reference is part of what is tested.
constexpr uint32_t kAllMemory = 0xFFFFFFFFu;

// A small repeatable generator: equal seeds give equal pictures on each run, so the seed in a
// failure message is enough to rebuild the picture.
struct Random {
    uint32_t state;
    uint32_t next()
    {
        // Relies on unsigned wrap-around. The low 8 bits are dropped because they repeat with
        // short periods, which would show as patterns in a picture.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Gives 0 to n - 1. n must be positive, since the remainder by zero is undefined.
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

// Grey pictures: selected pixels (bright ones) lie in 160..255, the rest in 0..99.
Image<unsigned char> noisePicture(int32_t w, int32_t h, int32_t percent, uint32_t seed)
{
    Random r{seed};
    Image<unsigned char> image(w, h, static_cast<unsigned char>(0));
    // The values 100 to 159 never occur. The bright search above 127 and the dark search up to 99
    // therefore split a picture at the same place, and each sees exactly the pixels the other
    // leaves out.
    for (int32_t i = 0; i < w * h; ++i)
        image.pixels[i] = static_cast<unsigned char>(r.below(100) < percent ? 160 + r.below(96) : r.below(100));
    return image;
}

// Filled ellipses and boxes, some with holes and dots inside, over sparse noise.
Image<unsigned char> shapesPicture(int32_t w, int32_t h, uint32_t seed)
{
    Image<unsigned char> image = noisePicture(w, h, 3, seed);
    // Seeded differently from the noise underneath, so that the shapes do not replay the same
    // numbers.
    Random r{seed * 7 + 1};
    // a and b are half sizes, so a box covers 2a + 1 by 2b + 1 pixels; round selects the ellipse
    // inside that box.
    const auto fill = [&](int32_t cx, int32_t cy, int32_t a, int32_t b, bool round, unsigned char v) {
        // Centres may lie near the picture's edge, so the box is clipped to the picture before any
        // pixel is written.
        for (int32_t y = std::max(cy - b, 0); y <= std::min(cy + b, h - 1); ++y)
            for (int32_t x = std::max(cx - a, 0); x <= std::min(cx + a, w - 1); ++x) {
                const double u = static_cast<double>(x - cx) / a;
                const double t = static_cast<double>(y - cy) / b;
                if (!round || u * u + t * t <= 1.0)
                    image.pixels[y * w + x] = v;
            }
    };
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t cx = r.below(w);
        const int32_t cy = r.below(h);
        // max() keeps the argument of below() positive for pictures less than four pixels wide,
        // where w / 4 is 0.
        const int32_t a = 2 + r.below(std::max(w / 4, 1));
        const int32_t b = 2 + r.below(std::max(h / 4, 1));
        // Even k paints ellipses and odd k boxes. A later shape paints over earlier ones, so holes
        // may be cut open, covered or joined.
        fill(cx, cy, a, b, k % 2 == 0, 200);
        if (a > 4 && b > 4) {
            fill(cx, cy, a / 2, b / 2, k % 3 == 0, 20);  // a hole
            fill(cx, cy, a / 6, b / 6, true, 220);       // a dot inside it
        }
    }
    return image;
}

// WHOLE takes the default branch of regionOf.
enum RegionKind { WHOLE, ELLIPSE, MASKED, PAST_THE_IMAGE };

std::unique_ptr<AreaROI> regionOf(RegionKind kind, int32_t w, int32_t h)
{
    const float right = static_cast<float>(w - 1);
    const float bottom = static_cast<float>(h - 1);
    switch (kind) {
    case ELLIPSE:
        return std::make_unique<EllipticalROI>(
            FloatCartesianEllipse(FloatCartesianPoint(w / 2.0f, h / 2.0f), w / 2.0 + 1, h / 2.5 + 1, 0.4));
    case MASKED: {
        // Leaves out row 0 and the first and last columns of the image; the mask added next splits
        // some rows into two segments.
        auto region = std::make_unique<RectangularROI>(FloatCartesianPoint(1, 1), FloatCartesianPoint(right - 1, bottom));
        region->addMask(RectangularROI(FloatCartesianPoint(w / 3.0f, h / 4.0f), FloatCartesianPoint(w / 2.0f, h / 2.0f)));
        return region;
    }
    case PAST_THE_IMAGE:
        // Overlaps the image on all four sides, so the segments have to be clipped.
        return std::make_unique<RectangularROI>(FloatCartesianPoint(-5, -3), FloatCartesianPoint(right + 4, bottom + 2));
    default:
        return std::make_unique<RectangularROI>(FloatCartesianPoint(0, 0), FloatCartesianPoint(right, bottom));
    }
}

// ---- The reference ----------------------------------------------------

struct RefRun {
    // Both ends are included: first 4 and last 6 make three pixels.
    int32_t row, first, last;
    int32_t flag;
};

// Maximal runs of selected pixels inside each masked segment (clipped to
// the image); flagged when one of their pixels is a masked boundary pixel.
std::vector<RefRun> runsOf(const Image<unsigned char>& image, const AreaROI& region, int lo, int hi,
                        bool flagBoundary)
{
    std::set<std::pair<int32_t, int32_t>> boundary;
    // Collected only when edge blobs are to be dropped. Otherwise the flags stay 0, and as
    // onBoundary is compared, the finder has to report 0 as well.
    if (flagBoundary) {
        std::vector<ImagePoint> points;
        region.getMaskedBoundaryPixelsInto(points);
        for (const ImagePoint& p : points)
            boundary.insert({p.x, p.y});
    }
    std::vector<RefRun> runs;
    // The segments' order becomes the order of the runs. A run's index later serves as a blob's
    // id, so this order is part of the expected result.
    for (const ROISegment& seg : region.getMaskedSegments()) {
        if (seg.row < 0 || seg.row >= image.height)
            continue;
        // Clipping both ends may leave nothing, for a segment beside the image; the loop below
        // then does not run.
        const int32_t to = std::min(seg.toColumn, image.width - 1);
        for (int32_t x = std::max(seg.fromColumn, 0); x <= to; ++x) {
            const int grey = image.pixels[seg.row * image.width + x];
            if (grey < lo || grey > hi)
                continue;
            // A run ends at a change of row, at an unselected pixel and at the start of a segment.
            // The last test compares with the clipped start, so two segments that touch on one row
            // still give two runs.
            if (runs.empty() || runs.back().row != seg.row || runs.back().last != x - 1 ||
                x == std::max(seg.fromColumn, 0))
                runs.push_back({seg.row, x, x, 0});
            else
                runs.back().last = x;
            // Comes after the run was opened or extended, so back() is the run that holds this
            // pixel.
            if (boundary.count({x, seg.row}))
                runs.back().flag = 1;
        }
    }
    return runs;
}

// The finder's union-find over runs, written out as defined: it decides the
// roots, and so the ids and the order of the blobs.
std::vector<int32_t> rootsOf(const std::vector<RefRun>& runs)
{
    std::vector<int32_t> parent(runs.size());
    std::vector<int32_t> rank(runs.size(), 0);
    // Follows parents without shortening the path; that costs time but cannot change which root is
    // found.
    const auto find = [&](int32_t i) {
        while (parent[i] != i)
            i = parent[i];
        return i;
    };
    int32_t currentRow = -1;
    // Index range of the runs on the row above that can still touch a run of the current row;
    // windowFirst is -1 when there are none.
    int32_t windowFirst = -1;
    int32_t windowLast = -1;
    for (int32_t n = 0; n < static_cast<int32_t>(runs.size()); ++n) {
        const RefRun& run = runs[n];
        // Runs have to arrive in ascending row order, and from left to right within a row. The
        // window is set up once, at the first run of a row.
        if (run.row > currentRow) {
            windowFirst = windowLast = -1;
            // Only the row directly above can touch; after a skipped row the window stays empty.
            // For a first run on row 0 it becomes 0 to -1, which is empty too.
            if (run.row == currentRow + 1) {
                int32_t k = n - 1;
                while (k >= 0 && runs[k].row >= currentRow)
                    --k;
                windowFirst = k + 1;
                windowLast = n - 1;
            }
            currentRow = run.row;
        }
        int32_t root = -1;
        for (int32_t k = windowFirst; windowFirst >= 0 && k <= windowLast; ++k) {
            // Runs above are sorted by column, so once one starts to the right of this run, the
            // rest do too.
            if (runs[k].first > run.last)
                break;
            if (runs[k].last < run.first) {
                // A run that ends left of this one cannot touch later runs of the row either, so
                // the window moves past it for good.
                windowFirst = k + 1;
                continue;
            }
            int32_t a = find(k);
            if (root < 0) {
                root = a;
            } else if (a != root) {
                int32_t b = root;
                // a is the root just met and b the one found before. On equal ranks the new one
                // wins and its rank rises; otherwise the higher rank wins. For "#.#" over "###"
                // the third run meets root 0 and then root 1, so 0 goes under 1 and the blob gets
                // id 1.
                if (rank[b] > rank[a])
                    std::swap(a, b);
                else if (rank[a] == rank[b])
                    ++rank[a];
                parent[b] = a;
                root = a;
            }
        }
        // A new run hangs directly under the root without raising its rank. Without a neighbour
        // above it becomes a root itself.
        parent[n] = root < 0 ? n : root;
    }
    std::vector<int32_t> roots(runs.size());
    // A second pass, because a root found while reading may have been merged into another one
    // later.
    for (size_t n = 0; n < runs.size(); ++n)
        roots[n] = find(static_cast<int32_t>(n));
    return roots;
}

// Labels every cell of a w x h grid that holds -1 with the number of its
// 4-connected component of such cells, by breadth-first search; answers
// the cells of each component.
std::vector<std::vector<int32_t>> floodComponents(std::vector<int32_t>& grid, int32_t w, int32_t h)
{
    std::vector<std::vector<int32_t>> components;
    for (int32_t start = 0; start < w * h; ++start) {
        // -1 marks a cell still to visit; labels from 0 up and -2 both stop the search.
        if (grid[start] != -1)
            continue;
        const int32_t id = static_cast<int32_t>(components.size());
        components.emplace_back();
        std::queue<int32_t> open;
        open.push(start);
        // Marked on entering the queue, so a cell with two visited neighbours is queued and listed
        // once.
        grid[start] = id;
        while (!open.empty()) {
            const int32_t p = open.front();
            open.pop();
            components[id].push_back(p);
            const int32_t x = p % w;
            const int32_t y = p / w;
            const int32_t around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : around) {
                // Works on column and row, not on the flat index: index - 1 of a cell in column 0
                // would be the last cell of the row before.
                if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h || grid[q[1] * w + q[0]] != -1)
                    continue;
                grid[q[1] * w + q[0]] = id;
                open.push(q[1] * w + q[0]);
            }
        }
    }
    return components;
}

// 4-connected components of the runs' pixels.
std::vector<int32_t> floodLabels(const std::vector<RefRun>& runs, int32_t w, int32_t h)
{
    // -2 marks unselected pixels, which the flood fill leaves alone and which therefore never get
    // a label.
    std::vector<int32_t> label(static_cast<size_t>(w) * h, -2);
    for (const RefRun& r : runs)
        for (int32_t x = r.first; x <= r.last; ++x)
            label[r.row * w + x] = -1;
    // The grid is labelled in place; the returned cell lists are not needed here.
    floodComponents(label, w, h);
    return label;
}

// The defaults measure everything and filter nothing: the largest picture has 701 * 520 = 364520
// pixels, well below maxArea.
struct Options {
    bool statistics = true;
    // Matters only without statistics and hole filling, since either of these leaves the runs on
    // the blob as well.
    bool store = true;
    bool keepEdge = true;
    bool fill = false;
    uint32_t minArea = 0;
    uint32_t maxArea = 100000000;
    uint32_t maxHole = 0;
};

// A blob as the definitions make it.
struct Expected {
    // Index of the root run in the list of all runs, not a running number; gaps between ids are
    // normal.
    int32_t id;
    std::vector<RefRun> runs;  // in order
    int32_t minColumn, maxColumn, minRow, maxRow;
    uint32_t area = 0;
    // Runs as they were found plus one for each filled gap, so it can exceed runs.size(). A filled
    // 3 x 3 ring counts 1 + 2 + 1 + 1 = 5 although its joined runs are 3.
    int32_t streakCount = 0;
    uint32_t rowSum = 0, columnSum = 0;
    int32_t onBoundary = 0;
    float centroidX = 0, centroidY = 0;
    int32_t centroidColumn = 0, centroidRow = 0;
    int32_t momentXY = 0, momentXX = 0, momentYY = 0, momentShift = 0;
    std::vector<ImagePoint> perimeterPoints;
    int32_t minSquaredRadius = 0, maxSquaredRadius = 0;
    ImagePoint minRadiusPoint, maxRadiusPoint;
    uint8_t minRadiusSides = 0;
    float minRadius = 0, maxRadius = 0;
    float majorAxisLength = 0, minorAxisLength = 0, majorAxisAngle = 0, eccentricity = 0;
    float perimeter = 0, compactness = 0;

    // Whether (x, y) is a pixel of the runs (after `index`).
    bool has(int32_t x, int32_t y) const
    {
        // Needed because neighbours are asked for beyond the box, for example the row above the
        // top one; such pixels count as not in the blob.
        if (x < minColumn || x > maxColumn || y < minRow || y > maxRow)
            return false;
        return pixels[(y - minRow) * (maxColumn - minColumn + 1) + (x - minColumn)] != 0;
    }
    // The map is laid out by the box, so it must be rebuilt whenever the runs or the box change.
    // setSums does this as its last step.
    void index()
    {
        pixels.assign(static_cast<size_t>(maxRow - minRow + 1) * (maxColumn - minColumn + 1), 0);
        for (const RefRun& r : runs)
            for (int32_t x = r.first; x <= r.last; ++x)
                pixels[(r.row - minRow) * (maxColumn - minColumn + 1) + (x - minColumn)] = 1;
    }
    std::vector<uint8_t> pixels;
};

void setSums(Expected& e)
{
    // Extremes that the first run replaces. The blob needs at least one run; without one the box
    // would stay inside out.
    e.minColumn = e.minRow = 1 << 30;
    e.maxColumn = e.maxRow = -(1 << 30);
    // Cleared because setSums runs a second time after filling. streakCount is left alone, as it
    // cannot be recounted from joined runs.
    e.area = e.rowSum = e.columnSum = 0;
    for (const RefRun& r : e.runs) {
        e.minColumn = std::min(e.minColumn, r.first);
        e.maxColumn = std::max(e.maxColumn, r.last);
        e.minRow = std::min(e.minRow, r.row);
        e.maxRow = std::max(e.maxRow, r.row);
        for (int32_t x = r.first; x <= r.last; ++x) {
            ++e.area;
            e.rowSum += static_cast<uint32_t>(r.row);
            e.columnSum += static_cast<uint32_t>(x);
        }
    }
    e.index();
}

// Background regions of the box that touch no side and have at most
// maxHole pixels are filled; each of their row gaps counts as a run.
void fillHoles(Expected& e, uint32_t maxHole)
{
    // Six pixels cannot enclose anything. The smallest closed 4-connected shape around one pixel
    // takes its four side neighbours and three corners, which is seven.
    if (e.area <= 6)
        return;
    const int32_t w = e.maxColumn - e.minColumn + 1;
    const int32_t h = e.maxRow - e.minRow + 1;
    // -1 is what is not this blob, -2 the blob. Another blob lying inside a hole counts as part of
    // that hole, in its size and in the filled area.
    std::vector<int32_t> region(static_cast<size_t>(w) * h, -1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (e.has(x + e.minColumn, y + e.minRow))
                region[y * w + x] = -2;
    const std::vector<std::vector<int32_t>> pieces = floodComponents(region, w, h);
    std::vector<bool> touchesSide(pieces.size(), false);
    // The box is tight, so a background piece that reaches its side is open to the outside. p % w
    // is the column and p / w the row.
    for (size_t id = 0; id < pieces.size(); ++id)
        for (int32_t p : pieces[id])
            touchesSide[id] = touchesSide[id] || p % w == 0 || p / w == 0 || p % w == w - 1 || p / w == h - 1;
    for (size_t id = 0; id < pieces.size(); ++id) {
        // A hole of exactly maxHole pixels is still filled.
        if (touchesSide[id] || pieces[id].size() > maxHole)
            continue;
        // Counting and filling need separate loops: filling on the way would turn the left
        // neighbour into -2, and each pixel of a gap would count as a gap of its own.
        for (int32_t p : pieces[id]) {
            if (p % w == 0 || region[p - 1] != static_cast<int32_t>(id))
                ++e.streakCount;  // a gap of the hole starts here
        }
        for (int32_t p : pieces[id])
            region[p] = -2;
    }
    // Reads the runs back from the filled grid, so neighbours across a filled gap become one run.
    // Their flags are lost, but onBoundary was collected before.
    e.runs.clear();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (region[y * w + x] == -2) {
                if (x > 0 && region[y * w + x - 1] == -2)
                    e.runs.back().last = x + e.minColumn;
                else
                    e.runs.push_back({y + e.minRow, x + e.minColumn, x + e.minColumn, 0});
            }
    setSums(e);
}

void setCentroid(Expected& e)
{
    // Adding 0.5 moves from pixel index to pixel centre: columns 3 to 6 have mean 4.5 and centre
    // 5.0.
    e.centroidX = static_cast<float>(e.columnSum) / static_cast<float>(e.area) + 0.5f;
    e.centroidY = static_cast<float>(e.rowSum) / static_cast<float>(e.area) + 0.5f;
    // Cutting off the fraction gives the pixel that holds the centroid; the coordinates are
    // positive, so this is rounding down. Moments and squared radii are taken from this whole
    // pixel.
    e.centroidColumn = static_cast<int32_t>(e.centroidX);
    e.centroidRow = static_cast<int32_t>(e.centroidY);
}

void setMeasures(Expected& e)
{
    // Moments: 32-bit terms, each shifted, the sums halved after a run
    // that takes one of them past 2^30.
    int32_t xy = 0, xx = 0, yy = 0, s = 0;
    for (const RefRun& r : e.runs) {
        const int32_t dy = r.row - e.centroidRow;
        // yy is shifted once for a whole run, xx and xy once for each pixel. The bits lost differ,
        // so the terms must not be regrouped if the sums are to match exactly.
        yy += (dy * dy * (r.last - r.first + 1)) >> s;
        for (int32_t x = r.first; x <= r.last; ++x) {
            const int32_t dx = x - e.centroidColumn;
            xx += (dx * dx) >> s;
            xy += (dx * dy) >> s;
        }
        // Tested after a run, not after a pixel, so the sums are halved at most once for each run.
        // All three are halved together to keep one common scale; xy can be negative and is tested
        // at both ends.
        if (yy > (1 << 30) || xx > (1 << 30) || xy > (1 << 30) || xy < -(1 << 30)) {
            xy >>= 1;
            xx >>= 1;
            yy >>= 1;
            ++s;
        }
    }
    e.momentXY = xy;
    e.momentXX = xx;
    e.momentYY = yy;
    e.momentShift = s;
    // The ellipse: the mixed moment takes no 1/12, and the smaller
    // eigenvalue is at least that of one pixel.
    const float n = static_cast<float>(e.area >> s);
    // n is the area shifted by the same s, so the scale of the sums cancels in these quotients.
    const float uxy = static_cast<float>(xy) / n;
    // 1/12 is the variance of a pixel's own unit width. Without it a blob one pixel wide would
    // have no extent across.
    const float uxx = static_cast<float>(xx) / n + 0.083333f;
    const float uyy = static_cast<float>(yy) / n + 0.083333f;
    // Square roots and atan2 in double on float operands, results kept as float.
    const float sum = uxx + uyy;
    const float difference = uxx - uyy;
    // sum + c and sum - c are twice the eigenvalues of the covariance matrix.
    const float c = static_cast<float>(std::sqrt(static_cast<double>(difference * difference + 4.0f * (uxy * uxy))));
    // A full axis is four times the square root of its eigenvalue, and 4 * sqrt((sum + c) / 2)
    // equals 2 * sqrt(2) * sqrt(sum + c), hence 2.828427.
    e.majorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(sum + c)) * 2.828427);
    // The lower bound guards against rounding that leaves sum - c too small or negative for a thin
    // blob. It makes the shortest axis sqrt(0.166666) * 2.828427, about 1.15, and keeps the
    // division below away from zero.
    e.minorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(std::max(sum - c, 2 * 0.083333f))) * 2.828427);
    // Lies between -pi/2 and pi/2. When both operands are 0, as for a square, atan2 gives 0.
    e.majorAxisAngle = static_cast<float>(0.5 * std::atan2(static_cast<double>(2.0f * uxy), static_cast<double>(difference)));
    // The ratio of the axes, so 1 for a square and more for longer shapes.
    e.eccentricity = e.majorAxisLength / e.minorAxisLength;

    // Boundary pixels run by run, left to right; their classes by open sides.
    uint32_t classes[5] = {};  // one side, corner, opposite, three, four
    // Starting values that the first boundary pixel replaces for both extremes.
    e.minSquaredRadius = 100000000;
    e.maxSquaredRadius = -1;
    for (const RefRun& r : e.runs) {
        for (int32_t x = r.first; x <= r.last; ++x) {
            // Left and right sides are open at the ends of a run; above and below have to be
            // looked up in the pixel map.
            const bool left = x == r.first;
            const bool right = x == r.last;
            const bool above = !e.has(x, r.row - 1);
            const bool below = !e.has(x, r.row + 1);
            const int sides = left + right + above + below;
            if (sides == 0)
                continue;
            // Two open sides are either a corner or opposite each other, and these weigh
            // differently in the perimeter. For three and four sides the count is also the index.
            if (sides == 2)
                ++classes[(left && right) || (above && below) ? 2 : 1];
            else
                ++classes[sides == 1 ? 0 : sides];
            const ImagePoint p{x, r.row};
            e.perimeterPoints.push_back(p);
            // Squared distance between whole pixels, so comparisons are exact and ties are real
            // ties.
            const int32_t d = (x - e.centroidColumn) * (x - e.centroidColumn) +
                              (r.row - e.centroidRow) * (r.row - e.centroidRow);
            // Strictly smaller, so the first of equally close pixels in run order keeps the place;
            // the point itself is compared, not just the distance.
            if (d < e.minSquaredRadius) {
                e.minSquaredRadius = d;
                e.minRadiusPoint = p;
                // The code has 1 for left, 2 for right and 4 for below. Open above gives 3, the
                // same as left and right together, and replaces what the sides gave.
                const int base = left && right ? 3 : left ? 1 : right ? 2 : 0;
                e.minRadiusSides = static_cast<uint8_t>((above ? 3 : base) | (below ? 4 : 0));
            }
            if (d > e.maxSquaredRadius) {
                e.maxSquaredRadius = d;
                e.maxRadiusPoint = p;
            }
        }
    }
    // A pixel adds 1 for one open side, 1.41421 for a corner, 2 for opposite sides, 2.570796 for
    // three and 3.14159 for four. A 3 x 3 square has 4 sides and 4 corners: 4 + 4 * 1.41421 =
    // 9.65684. The terms are added in this order because float sums depend on it and the result is
    // compared for equality.
    float perimeter = static_cast<float>(classes[0]) + static_cast<float>(classes[1]) * 1.41421f;
    perimeter = perimeter + static_cast<float>(classes[2] + classes[2]);
    perimeter = perimeter + static_cast<float>(classes[3]) * 2.570796f;
    perimeter = perimeter + static_cast<float>(classes[4]) * 3.14159f;
    e.perimeter = perimeter;
    // 12.5663 is 4 pi, so an ideal disc would give 1. The 3 x 3 square gives 9 * 12.5663 / 93.25,
    // about 1.21.
    e.compactness = static_cast<float>(e.area) * 12.5663f / (perimeter * perimeter);

    // The radii reach the closest pixel's open side and the farthest
    // pixel's far corner.
    const int k = e.minRadiusSides;
    // Starts at the centre of the closest pixel and moves half a pixel towards the centroid if
    // that side is open, otherwise the other way. In a 3 x 3 square at the origin the pixel is (1,
    // 0) with code 3: x goes from 1.5 to 2.0 and y from 0.5 to 0, which gives sqrt(0.25 + 2.25),
    // about 1.58.
    float x = static_cast<float>(e.minRadiusPoint.x) + 0.5f;
    float y = static_cast<float>(e.minRadiusPoint.y) + 0.5f;
    if (x > e.centroidX)
        x += (k & 1) ? -0.5f : (k & 2) ? 0.5f : 0.0f;
    else
        x += (k & 2) ? 0.5f : (k & 1) ? -0.5f : 0.0f;
    if (y > e.centroidY)
        y += (k & 3) ? -0.5f : (k & 4) ? 0.5f : 0.0f;
    else
        y += (k & 4) ? 0.5f : (k & 3) ? -0.5f : 0.0f;
    e.minRadius = std::sqrt((x - e.centroidX) * (x - e.centroidX) + (y - e.centroidY) * (y - e.centroidY));
    x = static_cast<float>(e.maxRadiusPoint.x) + 0.5f;
    y = static_cast<float>(e.maxRadiusPoint.y) + 0.5f;
    // Moves away from the centroid on both axes, to the outer corner. For the same square (0.5,
    // 0.5) becomes (0, 0), at distance sqrt(4.5), about 2.12.
    x += x > e.centroidX ? 0.5f : -0.5f;
    y += y > e.centroidY ? 0.5f : -0.5f;
    e.maxRadius = std::sqrt((x - e.centroidX) * (x - e.centroidX) + (y - e.centroidY) * (y - e.centroidY));
}

// The blobs the definitions make of the runs, in hand-out order.
std::vector<Expected> expectedBlobs(const std::vector<RefRun>& runs, int32_t w, int32_t h, const Options& o)
{
    const std::vector<int32_t> roots = rootsOf(runs);
    const std::vector<int32_t> labels = floodLabels(runs, w, h);
    std::vector<Expected> blobs;
    // Position in blobs of the blob with this root, -1 while it has none.
    std::vector<int32_t> blobOfRoot(runs.size(), -1);
    std::set<int32_t> seenLabels;
    for (size_t n = 0; n < runs.size(); ++n) {
        const int32_t root = roots[n];
        // A blob is opened at its first run, which need not be its root: for "#.#" over "###" the
        // first run is 0 and the root 1. The list therefore has to be sorted by id afterwards.
        if (blobOfRoot[root] < 0) {
            blobOfRoot[root] = static_cast<int32_t>(blobs.size());
            blobs.emplace_back();
            blobs.back().id = root;
        }
        // Taken after a possible emplace_back(), which may move the blobs and would leave an
        // earlier reference dangling.
        Expected& e = blobs[blobOfRoot[root]];
        e.runs.push_back(runs[n]);
        ++e.streakCount;
        // One flagged run is enough to make the whole blob an edge blob.
        e.onBoundary |= runs[n].flag;
        // The union-find and the flood fill must agree on the partition.
        EXPECT_EQ(labels[runs[root].row * w + runs[root].first], labels[runs[n].row * w + runs[n].first]);
        // The check above finds components merged into one blob; this one finds a component split
        // over two roots, whose label would be inserted twice.
        if (static_cast<int32_t>(n) == root) {
            EXPECT_TRUE(seenLabels.insert(labels[runs[n].row * w + runs[n].first]).second);
        }
    }
    // Hand-out order is root order.
    std::sort(blobs.begin(), blobs.end(), [](const Expected& a, const Expected& b) { return a.id < b.id; });

    std::vector<Expected> kept;
    for (Expected& e : blobs) {
        setSums(e);
        const uint64_t box = uint64_t(e.maxRow - e.minRow + 1) * uint64_t(e.maxColumn - e.minColumn + 1);
        // Filling can only enlarge a blob, and at most up to its box. So one already above the
        // maximum, or whose box is below the minimum, can go before the costly filling. Without
        // filling the minimum is left to the later test.
        if ((!o.keepEdge && e.onBoundary) || e.area > o.maxArea || (o.fill && box < o.minArea))
            continue;
        if (o.fill)
            fillHoles(e, o.maxHole);
        // Tested again with the final area: a ring of 8 pixels may now reach a minimum of 9, and a
        // filled one may now be too large.
        if (e.area > o.maxArea || e.area < o.minArea)
            continue;
        // Set after filling, because the filled pixels take part in the mean.
        setCentroid(e);
        kept.push_back(e);
    }
    if (o.fill) {
        // Larger blobs first (ties in hand-out order); a blob overlapping a
        // larger one's runs on a row lies in its filled hole.
        std::vector<size_t> order(kept.size());
        // Sorts positions instead of blobs, so that kept stays in hand-out order for the result.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return kept[a].area > kept[b].area; });
        // For each row, the runs of the blobs accepted so far. Larger blobs come first, so an
        // enclosing blob is registered before whatever lies inside it.
        std::vector<std::vector<RefRun>> registered(static_cast<size_t>(h));
        std::vector<bool> nested(kept.size(), false);
        for (size_t i : order) {
            for (const RefRun& r : kept[i].runs)
                for (const RefRun& t : registered[r.row])
                    nested[i] = nested[i] || (r.last >= t.first && t.last >= r.first);
            if (!nested[i])
                for (const RefRun& r : kept[i].runs)
                    registered[r.row].push_back(r);
        }
        // Copied in the order of kept, not by size, since the finder's order is compared too.
        std::vector<Expected> outer;
        for (size_t i = 0; i < kept.size(); ++i)
            if (!nested[i])
                outer.push_back(kept[i]);
        kept.swap(outer);
    }
    // Measured last and for surviving blobs only; without statistics these fields keep their
    // zeros, which the finder's blobs must then show as well.
    if (o.statistics)
        for (Expected& e : kept)
            setMeasures(e);
    return kept;
}

// ---- Comparison --------------------------------------------------------

void expectBlob(const Expected& e, const Blob& b, const Options& o)
{
    SCOPED_TRACE(testing::Message() << "blob " << e.id);
    EXPECT_EQ(e.id, b.id);
    EXPECT_EQ(e.minColumn, b.minColumn);
    EXPECT_EQ(e.maxColumn, b.maxColumn);
    EXPECT_EQ(e.minRow, b.minRow);
    EXPECT_EQ(e.maxRow, b.maxRow);
    EXPECT_EQ(e.area, b.area);
    EXPECT_EQ(e.streakCount, b.streakCount);
    EXPECT_EQ(e.rowSum, b.rowSum);
    EXPECT_EQ(e.columnSum, b.columnSum);
    EXPECT_EQ(e.onBoundary, b.onBoundary);
    EXPECT_EQ(e.centroidX, b.centroidX);
    EXPECT_EQ(e.centroidY, b.centroidY);
    EXPECT_EQ(e.centroidColumn, b.centroidColumn);
    EXPECT_EQ(e.centroidRow, b.centroidRow);
    // Nested blobs were removed before hand-out, so a delivered one carries no such mark.
    EXPECT_EQ(0, b.nested);
    EXPECT_EQ(0, b.sortOrder);
    EXPECT_EQ(0, b.sortDirection);
    // Measuring and hole filling both need the runs, so each of them leaves runs on the blob even
    // when storing was not asked for.
    if (o.statistics || o.store || o.fill) {
        std::vector<Streak> runs;
        for (const RefRun& r : e.runs)
            runs.push_back({r.row, r.first, r.last, 0});
        EXPECT_EQ(runs, b.streaks);
    } else {
        EXPECT_TRUE(b.streaks.empty());
    }
    EXPECT_EQ(e.momentXY, b.momentXY);
    EXPECT_EQ(e.momentXX, b.momentXX);
    EXPECT_EQ(e.momentYY, b.momentYY);
    EXPECT_EQ(e.momentShift, b.momentShift);
    // Compares the order of the points as well: run by run and from left to right.
    EXPECT_EQ(e.perimeterPoints, b.perimeterPoints);
    EXPECT_EQ(o.statistics ? e.minSquaredRadius : 0, b.minSquaredRadius);
    EXPECT_EQ(o.statistics ? e.maxSquaredRadius : 0, b.maxSquaredRadius);
    EXPECT_EQ(e.minRadiusPoint, b.minRadiusPoint);
    EXPECT_EQ(e.maxRadiusPoint, b.maxRadiusPoint);
    EXPECT_EQ(e.minRadiusSides, b.minRadiusSides);
    EXPECT_EQ(e.perimeter, b.perimeter);
    EXPECT_EQ(e.compactness, b.compactness);
    // Square roots and atan2 are rounded once more on the way to float.
    EXPECT_FLOAT_EQ(e.minRadius, b.minRadius);
    EXPECT_FLOAT_EQ(e.maxRadius, b.maxRadius);
    EXPECT_FLOAT_EQ(e.majorAxisLength, b.majorAxisLength);
    EXPECT_FLOAT_EQ(e.minorAxisLength, b.minorAxisLength);
    EXPECT_FLOAT_EQ(e.majorAxisAngle, b.majorAxisAngle);
    EXPECT_FLOAT_EQ(e.eccentricity, b.eccentricity);
}

void expectBlobs(const std::vector<Expected>& expected, const std::vector<Blob*>& blobs,
                 const Blob* smallest, const Blob* largest, const Options& o)
{
    // Stops before the loop below could index past the shorter list. It leaves only this function,
    // so the callers ask HasFailure() themselves.
    ASSERT_EQ(expected.size(), blobs.size());
    // The first blob that differs tells enough.
    for (size_t i = 0; i < blobs.size() && !testing::Test::HasFailure(); ++i)
        expectBlob(expected[i], *blobs[i], o);
    const Blob* first = nullptr;
    const Blob* last = nullptr;
    for (const Blob* b : blobs) {
        // The strict comparison keeps the first of equal areas. With no blobs both stay null, as
        // the finder's pointers must.
        first = first == nullptr || b->area < first->area ? b : first;
        last = last == nullptr || b->area > last->area ? b : last;
    }
    EXPECT_EQ(first, smallest);
    EXPECT_EQ(last, largest);
}

// Owns what a search hands out.
struct Found {
    std::vector<Blob*> blobs;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    // Deletes the blobs through the list; smallest and largest point into it and own nothing. A
    // Found must not be copied, or both copies would delete the same blobs.
    ~Found()
    {
        for (Blob* b : blobs)
            delete b;
    }
};

BlobFinderParameters parametersOf(const Options& o, int32_t bright)
{
    BlobFinderParameters p;
    // Bright means above 127 and dark means up to 99, which matches the ranges 128 to 255 and 0 to
    // 99 that the tests give to runsOf.
    p.threshold = bright == 1 ? 127 : 99;
    p.upperThreshold = 255;
    p.brightBlobs = bright;
    p.minBlobSize = o.minArea;
    p.maxBlobSize = o.maxArea;
    p.keepEdgeBlobs = o.keepEdge;
    p.computeStatistics = o.statistics;
    p.fillHolesEnabled = o.fill;
    p.maxHoleSize = o.maxHole;
    p.storeStreaks = o.store;
    return p;
}

struct Scene {
    const char* name;
    int32_t width, height;
    int32_t percent;  // selected pixels of noise; -1: shapes
    RegionKind region;
};

Image<unsigned char> pictureOf(const Scene& s, uint32_t seed)
{
    return s.percent < 0 ? shapesPicture(s.width, s.height, seed)
                         : noisePicture(s.width, s.height, s.percent, seed);
}

const Scene kScenes[] = {
    {"one pixel", 1, 1, 100, WHOLE},
    {"sparse, width 63", 63, 41, 10, WHOLE},
    {"half, width 64", 64, 37, 50, WHOLE},
    {"dense, width 65", 65, 29, 90, WHOLE},
    {"half, width 130, ellipse", 130, 61, 50, ELLIPSE},
    {"denser, width 191, masked", 191, 53, 65, MASKED},
    {"sparse, past the image", 97, 45, 30, PAST_THE_IMAGE},
    {"tall and thin", 3, 150, 55, WHOLE},
    {"shapes, width 200", 200, 120, -1, WHOLE},
    {"shapes, width 257, ellipse", 257, 131, -1, ELLIPSE},
    {"shapes, masked", 150, 100, -1, MASKED},
};

TEST(BlobReference, EveryFieldOfEveryBlobMatchesTheDefinitions)
{
    Options statistics;
    Options areasOnly;
    areasOnly.statistics = false;
    areasOnly.store = false;
    // Copied from areasOnly after its switches are off, so it differs from that set in the stored
    // runs alone.
    Options storedRuns = areasOnly;
    storedRuns.store = true;
    Options edgeAndSize;
    // Dropping edge blobs is also what makes runsOf look up the region's boundary, so this set is
    // the one that tests the flags.
    edgeAndSize.keepEdge = false;
    edgeAndSize.minArea = 3;
    edgeAndSize.maxArea = 400;
    Options filled;
    filled.fill = true;
    filled.maxHole = 60;
    filled.minArea = 2;
    Options filledAreasOnly = filled;
    filledAreasOnly.statistics = false;
    filledAreasOnly.store = false;
    const std::pair<const char*, Options> optionSets[] = {
        {"statistics", statistics},       {"areas only", areasOnly}, {"stored runs", storedRuns},
        {"edge and size limits", edgeAndSize}, {"holes filled", filled},
        {"holes filled, areas only", filledAreasOnly},
    };
    // Counts up through scenes and option sets, so each pair has its own picture. Inserting a
    // scene or a set changes the pictures of those after it.
    uint32_t seed = 1;
    for (const Scene& scene : kScenes) {
        for (const auto& [optionName, o] : optionSets) {
            ++seed;
            SCOPED_TRACE(testing::Message() << scene.name << ", " << optionName << ", seed " << seed);
            const Image<unsigned char> image = pictureOf(scene, seed);
            const std::unique_ptr<AreaROI> region = regionOf(scene.region, scene.width, scene.height);
            // Bright pictures, and the same pictures' dark pixels.
            for (const int32_t bright : {1, 0}) {
                const std::vector<RefRun> runs = bright == 1 ? runsOf(image, *region, 128, 255, !o.keepEdge)
                                                          : runsOf(image, *region, 0, 99, !o.keepEdge);
                // Empty for the dark pass of the one-pixel scene, which has no dark pixel: the
                // search must then still answer OK, with no blobs and null pointers.
                const std::vector<Expected> expected = expectedBlobs(runs, scene.width, scene.height, o);

                Found found;
                ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, *region, parametersOf(o, bright), found.blobs,
                                                    found.smallest, found.largest, kAllMemory));
                expectBlobs(expected, found.blobs, found.smallest, found.largest, o);
                // An ASSERT inside expectBlobs does not end this test, and after a failure the
                // blobs are no longer compared, so going on would check nothing more.
                if (HasFailure())
                    return;

                // The same runs fed one by one, as the hardware blob assist does.
                BlobFinder finder(1000000, 1000000, 100);
                // Fed in the order they were cut, because the ids are run indices and the finder
                // expects ascending rows.
                for (const RefRun& r : runs)
                    ASSERT_EQ(BLOB_FINDER_OK, finder.addNewStreak({r.row, r.first, r.last, r.flag}));
                Found fed;
                BlobFinder::FilteringResults results;
                finder.finalize(fed.blobs, fed.smallest, fed.largest, o.minArea, o.maxArea, o.statistics,
                                o.store, o.keepEdge, o.fill, o.maxHole, BlobFinder::Filters(), results);
                expectBlobs(expected, fed.blobs, fed.smallest, fed.largest, o);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(BlobReference, BinaryPicturesMatchTheirGreyTwin)
{
    const Image<unsigned char> grey = noisePicture(131, 67, 45, 99);
    Image<bool> binary(131, 67, false);
    // Above 127 is the same set as the range 128 to 255 used for the expected runs, so both
    // pictures describe the same pixels.
    for (int32_t i = 0; i < 131 * 67; ++i)
        binary.pixels[i] = grey.pixels[i] > 127;
    const std::unique_ptr<AreaROI> region = regionOf(ELLIPSE, 131, 67);
    const Options o;
    const std::vector<Expected> expected = expectedBlobs(runsOf(grey, *region, 128, 255, false), 131, 67, o);
    Found found;
    ASSERT_EQ(BLOB_FINDER_OK, findBinaryBlobs(binary, *region, parametersOf(o, 1), found.blobs,
                                              found.smallest, found.largest, kAllMemory));
    expectBlobs(expected, found.blobs, found.smallest, found.largest, o);
}

TEST(BlobReference, LargeBlobsRescaleTheirMomentsAsDefined)
{
    // A 701 x 520 field with holes: the moment sums pass 2^30 and shift.
    const int32_t w = 701;
    const int32_t h = 520;
    Image<unsigned char> image(w, h, static_cast<unsigned char>(200));
    Random r{5};
    for (int32_t k = 0; k < 40; ++k) {
        // Columns start at 1 to 691 and a hole is at most 8 wide, so it ends by column 698 of 700;
        // rows end by 515 of 519. The outer frame stays closed, and the holes are true holes.
        const int32_t x = 1 + r.below(w - 10);
        const int32_t y = 1 + r.below(h - 10);
        // The limits are drawn again on each pass of the loops, so the holes come out ragged and
        // not as plain boxes.
        for (int32_t j = 0; j < 1 + r.below(6); ++j)
            for (int32_t i = 0; i < 1 + r.below(8); ++i)
                image.pixels[(y + j) * w + x + i] = 10;
    }
    const std::unique_ptr<AreaROI> region = regionOf(WHOLE, w, h);
    const Options o;
    const std::vector<Expected> expected = expectedBlobs(runsOf(image, *region, 128, 255, false), w, h, o);
    // Also makes sure the random holes cut no island out of the field; expected[0] and
    // found.blobs[0] rely on a single blob.
    ASSERT_EQ(1u, expected.size());
    // Makes sure the rescaling is really exercised. The row moment is about 364520 * 520 * 520 /
    // 12, roughly 8.2e9, against a limit of 2^30, about 1.07e9.
    EXPECT_GT(expected[0].momentShift, 0);
    Found found;
    ASSERT_EQ(BLOB_FINDER_OK, findBlobs(image, *region, parametersOf(o, 1), found.blobs, found.smallest,
                                        found.largest, kAllMemory));
    expectBlobs(expected, found.blobs, found.smallest, found.largest, o);
    // Measuring a handed-out blob again from its runs gives the same.
    Blob& b = *found.blobs[0];
    // Copies, since the two calls below write these fields of the blob again.
    const int32_t xy = b.momentXY;
    const float perimeter = b.perimeter;
    const std::vector<ImagePoint> points(b.perimeterPoints.begin(), b.perimeterPoints.end());
    // Measuring again must start from zero and replace the point list; sums or points added to the
    // old ones would differ from the copies.
    b.computeExtraStatistics();
    b.analyzePerimeter();
    EXPECT_EQ(xy, b.momentXY);
    EXPECT_EQ(perimeter, b.perimeter);
    EXPECT_EQ(points, b.perimeterPoints);
}

}  // namespace
}  // namespace lmsx::blobreference
