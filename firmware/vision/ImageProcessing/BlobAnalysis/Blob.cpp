#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vision/ImageProcessing/BlobAnalysis/BlobAccumulation.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Moment sums are rescaled once they pass this (kept within 32 bits).
constexpr int64_t kMomentLimit = int64_t{1} << 30;
// The second moment of a unit pixel square about its centre.
constexpr float kPixelMoment = 0.083333f;
constexpr double kAxisScale = 2.828427;
constexpr int32_t kNoRadiusYet = 100000000;
constexpr ImagePoint kNoPoint{-1, -1};

int32_t saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// n (n + 1) (2n + 1) / 6: the sum of k^2 for k = 1 .. n, extended to all
// integers so that F(v) - F(u - 1) sums k^2 over u .. v.
int64_t sumOfSquaresTo(int64_t n) { return n * (n + 1) * (2 * n + 1) / 6; }

// The radius search's update step (Blob::updateMinMaxRadiusValues), here so
// that the perimeter walk gets it inline.
inline void offerRadiusPoint(Blob& b, const ImagePoint& p, uint8_t sides)
{
    const int64_t dx = int64_t{p.x} - b.centroidColumn;
    const int64_t dy = int64_t{p.y} - b.centroidRow;
    const int32_t d = saturate32(dx * dx + dy * dy);
    if (d < b.minSquaredRadius) {
        b.minSquaredRadius = d;
        b.minRadiusPoint = p;
        b.minRadiusSides = sides;
    }
    // The first pixel is always taken: a blob whose boundary pixels all lie
    // at distance 0 (one pixel) would otherwise keep no farthest pixel.
    if (d > b.maxSquaredRadius || b.maxRadiusPoint == kNoPoint) {
        b.maxSquaredRadius = d;
        b.maxRadiusPoint = p;
    }
}

template <class T>
void paintRun(Image<T>& image, const Streak& s, const T& value)
{
    if (s.row < 0 || s.row >= image.height)
        return;
    const int32_t from = std::max(s.first, 0);
    const int32_t to = std::min(s.last, image.width - 1);
    T* row = image.pixels + static_cast<size_t>(s.row) * static_cast<size_t>(image.width);
    for (int32_t x = from; x <= to; ++x)
        row[x] = value;
}

void paintPoints(Image<RGBPixel>& image, const std::vector<ImagePoint>& points, RGBPixel colour)
{
    for (const ImagePoint& p : points)
        detail::setPixelIfInside(image, p.x, p.y, colour);
}

float measureOf(const Blob& b, int32_t sortOrder)
{
    switch (sortOrder) {
    case Blob::SORT_BY_PERIMETER:
        return b.perimeter;
    case Blob::SORT_BY_COMPACTNESS:
        return b.compactness;
    case Blob::SORT_BY_MAJOR_AXIS_LENGTH:
        return b.majorAxisLength;
    case Blob::SORT_BY_MINOR_AXIS_LENGTH:
        return b.minorAxisLength;
    case Blob::SORT_BY_MAJOR_AXIS_ANGLE:
        return b.majorAxisAngle;
    case Blob::SORT_BY_ECCENTRICITY:
        return b.eccentricity;
    case Blob::SORT_BY_MIN_RADIUS:
        return b.minRadius;
    default:
        return b.maxRadius;
    }
}

}  // namespace

Blob::Blob(const Streak& streak, int32_t blobId)
    : id(blobId), minColumn(streak.first), maxColumn(streak.last), minRow(streak.row),
      maxRow(streak.row), area(streak.pixelCount()), streakCount(1), rowSum(streak.rowSum()),
      columnSum(streak.columnSum()), onBoundary(streak.onBoundary)
{
}

void Blob::accumulateStreakData(const Streak& streak) { blobsums::addRun(*this, streak); }

void Blob::absorbBlob(const Blob& other) { blobsums::addRegion(*this, other); }

void Blob::computeCentroid()
{
    if (area == 0)
        return;
    centroidX = static_cast<float>(columnSum) / static_cast<float>(area) + 0.5f;
    centroidY = static_cast<float>(rowSum) / static_cast<float>(area) + 0.5f;
    centroidColumn = static_cast<int32_t>(centroidX);
    centroidRow = static_cast<int32_t>(centroidY);
}

void Blob::computeExtraStatistics()
{
    // Accumulated in 64 bits and rescaled after each run as the 32-bit sums
    // are, so that no run can overflow them.
    int64_t xy = 0;
    int64_t xx = 0;
    int64_t yy = 0;
    int32_t shift = 0;
    for (const Streak& s : streaks) {
        const int64_t dy = int64_t{s.row} - centroidRow;
        const int64_t len = int64_t{s.last} - s.first + 1;
        yy += (dy * dy * len) >> shift;
        if (shift == 0) {
            // Unshifted, the per-pixel terms sum in closed form to the same integers.
            const int64_t u = int64_t{s.first} - centroidColumn;
            const int64_t v = int64_t{s.last} - centroidColumn;
            xx += sumOfSquaresTo(v) - sumOfSquaresTo(u - 1);
            xy += dy * ((u + v) * len / 2);
        } else {
            for (int64_t x = s.first; x <= s.last; ++x) {
                const int64_t dx = x - centroidColumn;
                xx += (dx * dx) >> shift;
                xy += (dx * dy) >> shift;
            }
        }
        if (yy > kMomentLimit || xx > kMomentLimit || xy > kMomentLimit || xy < -kMomentLimit) {
            yy >>= 1;
            xx >>= 1;
            xy >>= 1;
            ++shift;
        }
    }
    momentXY = saturate32(xy);
    momentXX = saturate32(xx);
    momentYY = saturate32(yy);
    momentShift = shift;

    const uint32_t n = shift >= 32 ? 0 : area >> shift;
    const float count = n == 0 ? 1.0f : static_cast<float>(n);
    // Only the pure moments get a pixel square's own 1/12: the mixed moment
    // of a square about its centre is 0.
    const float uxy = static_cast<float>(momentXY) / count;
    const float uxx = static_cast<float>(momentXX) / count + kPixelMoment;
    const float uyy = static_cast<float>(momentYY) / count + kPixelMoment;

    const float sum = uxx + uyy;
    const float difference = uxx - uyy;
    const float root =
        static_cast<float>(std::sqrt(static_cast<double>(difference * difference + 4.0f * (uxy * uxy))));
    // Every eigenvalue of a union of pixel squares is at least 1/12; rounding
    // must not push the smaller one below that (a thin blob would get a zero
    // or NaN minor axis and an infinite eccentricity).
    const float smaller = std::max(sum - root, 2.0f * kPixelMoment);
    majorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(sum + root)) * kAxisScale);
    minorAxisLength = static_cast<float>(std::sqrt(static_cast<double>(smaller)) * kAxisScale);
    majorAxisAngle = static_cast<float>(
        0.5 * std::atan2(static_cast<double>(2.0f * uxy), static_cast<double>(difference)));
    eccentricity = majorAxisLength / minorAxisLength;
}

void Blob::analyzePerimeter()
{
    perimeterPoints.clear();
    // Every boundary pixel is a pixel of the blob, and most lie at the ends
    // of runs or on the top and bottom rows.
    const size_t width = static_cast<size_t>(int64_t{maxColumn} - minColumn + 1);
    perimeterPoints.reserve(std::min<size_t>(area, 4 * streaks.size() + 2 * width));
    clearMinMaxRadiusValues();

    uint32_t oneSide = 0;
    uint32_t corner = 0;
    uint32_t opposite = 0;
    uint32_t threeSides = 0;
    uint32_t fourSides = 0;

    const int32_t count = static_cast<int32_t>(streaks.size());
    int32_t above = -1;
    int32_t below = -1;
    for (int32_t i = 0; i < count; ++i) {
        const Streak& s = streaks[static_cast<size_t>(i)];
        const int32_t r = s.row;
        if (i == 0 || streaks[static_cast<size_t>(i) - 1].row != r) {
            above = -1;
            if (i > 0 && streaks[static_cast<size_t>(i) - 1].row == r - 1) {
                above = i - 1;
                while (above > 0 && streaks[static_cast<size_t>(above) - 1].row == r - 1)
                    --above;
            }
            int32_t j = i;
            while (j < count && streaks[static_cast<size_t>(j)].row == r)
                ++j;
            below = (j < count && streaks[static_cast<size_t>(j)].row == r + 1) ? j : -1;
        }

        // Tests one pixel; answers whether it is covered both above and below.
        auto visit = [&](int32_t x, bool openLeft, bool openRight, uint8_t base) {
            const bool openAbove = !pixelIsInBlob(x, r - 1, above);
            const bool openBelow = !pixelIsInBlob(x, r + 1, below);
            const int sides = int{openLeft} + int{openRight} + int{openAbove} + int{openBelow};
            if (sides == 0)
                return true;
            switch (sides) {
            case 1:
                ++oneSide;
                break;
            case 2:
                if ((openLeft && openRight) || (openAbove && openBelow))
                    ++opposite;
                else
                    ++corner;
                break;
            case 3:
                ++threeSides;
                break;
            default:
                ++fourSides;
                break;
            }
            const ImagePoint p{x, r};
            perimeterPoints.push_back(p);
            const uint8_t code = static_cast<uint8_t>((openAbove ? 3 : base) | (openBelow ? 4 : 0));
            offerRadiusPoint(*this, p, code);
            return false;
        };

        if (s.first == s.last) {
            visit(s.first, true, true, 3);
            continue;
        }
        visit(s.first, true, false, 1);
        for (int32_t x = s.first + 1; x < s.last; ++x) {
            if (visit(x, false, false, 0)) {
                const int32_t aboveEnd = streaks[static_cast<size_t>(above)].last;
                const int32_t belowEnd = streaks[static_cast<size_t>(below)].last;
                x = std::max(x, std::min(aboveEnd, belowEnd));
            }
        }
        visit(s.last, false, true, 2);
    }

    perimeter = static_cast<float>(oneSide) + static_cast<float>(corner) * 1.41421f;
    perimeter = perimeter + static_cast<float>(opposite + opposite);
    perimeter = perimeter + static_cast<float>(threeSides) * 2.570796f;
    perimeter = perimeter + static_cast<float>(fourSides) * 3.14159f;
    compactness =
        perimeter > 0.0f ? (static_cast<float>(area) * 12.5663f) / (perimeter * perimeter) : 0.0f;
    finalizeMinMaxRadiusValues();
}

void Blob::clearMinMaxRadiusValues()
{
    minSquaredRadius = kNoRadiusYet;
    maxSquaredRadius = 0;
    minRadiusPoint = kNoPoint;
    maxRadiusPoint = kNoPoint;
    minRadius = 0.0f;
    maxRadius = 0.0f;
}

void Blob::updateMinMaxRadiusValues(const ImagePoint& p, uint8_t sides)
{
    offerRadiusPoint(*this, p, sides);
}

void Blob::finalizeMinMaxRadiusValues()
{
    if (minRadiusPoint == kNoPoint || maxRadiusPoint == kNoPoint) {
        minRadius = 0.0f;
        maxRadius = 0.0f;
        return;
    }
    float x = static_cast<float>(minRadiusPoint.x) + 0.5f;
    float y = static_cast<float>(minRadiusPoint.y) + 0.5f;
    const uint8_t k = minRadiusSides;
    if (x > centroidX) {
        if (k & 1)
            x -= 0.5f;
        else if (k & 2)
            x += 0.5f;
    } else {
        if (k & 2)
            x += 0.5f;
        else if (k & 1)
            x -= 0.5f;
    }
    if (y > centroidY) {
        if (k & 3)
            y -= 0.5f;
        else if (k & 4)
            y += 0.5f;
    } else {
        if (k & 4)
            y += 0.5f;
        else if (k & 3)
            y -= 0.5f;
    }
    float dx = x - centroidX;
    float dy = y - centroidY;
    minRadius = std::sqrt(dx * dx + dy * dy);

    x = static_cast<float>(maxRadiusPoint.x) + 0.5f;
    y = static_cast<float>(maxRadiusPoint.y) + 0.5f;
    x += x > centroidX ? 0.5f : -0.5f;
    y += y > centroidY ? 0.5f : -0.5f;
    dx = x - centroidX;
    dy = y - centroidY;
    maxRadius = std::sqrt(dx * dx + dy * dy);
}

void Blob::fillHoles(uint32_t largestHoleArea)
{
    if (area <= 6 || streaks.empty())
        return;

    struct RowRun {
        int32_t first;
        int32_t last;
        bool removed;
    };
    const size_t rows = static_cast<size_t>(int64_t{maxRow} - minRow + 1);
    std::vector<std::vector<RowRun>> perRow(rows);
    const uint32_t limit = 3 * static_cast<uint32_t>(streaks.size());
    BlobFinder background(limit, limit, limit);

    size_t next = 0;
    for (int32_t r = minRow; r <= maxRow; ++r) {
        std::vector<RowRun>& list = perRow[static_cast<size_t>(r - minRow)];
        while (next < streaks.size() && streaks[next].row == r) {
            list.push_back({streaks[next].first, streaks[next].last, false});
            ++next;
        }
        if (list.empty()) {
            conPrintf("ERROR!\n");
            continue;
        }
        // Gaps that reach a side of the box can never be holes.
        const int32_t innerFlag = (r == minRow || r == maxRow) ? 1 : 0;
        if (list.front().first > minColumn)
            background.addNewStreak({r, minColumn, list.front().first - 1, 1});
        for (size_t k = 1; k < list.size(); ++k) {
            if (list[k].first > list[k - 1].last + 1)
                background.addNewStreak({r, list[k - 1].last + 1, list[k].first - 1, innerFlag});
        }
        if (list.back().last < maxColumn)
            background.addNewStreak({r, list.back().last + 1, maxColumn, 1});
    }

    std::vector<Blob*> holes;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    BlobFinder::FilteringResults ignored;
    background.finalize(holes, smallest, largest, 0, largestHoleArea, false, true, false, false, 0,
                        BlobFinder::Filters(), ignored);

    for (Blob* hole : holes) {
        for (const Streak& run : hole->streaks) {
            std::vector<RowRun>& list = perRow[static_cast<size_t>(run.row - minRow)];
            size_t left = 0;
            while (left < list.size() &&
                   (list[left].removed || int64_t{list[left].last} < int64_t{run.first} - 1))
                ++left;
            size_t right = left + 1;
            while (right < list.size() && list[right].removed)
                ++right;
            if (right < list.size()) {
                list[left].last = list[right].last;
                list[right].removed = true;
            }
            accumulateStreakData({run.row, run.first, run.last, 0});
        }
        delete hole;
    }

    streaks.clear();
    for (size_t i = 0; i < rows; ++i) {
        const int32_t r = minRow + static_cast<int32_t>(i);
        for (const RowRun& run : perRow[i]) {
            if (!run.removed)
                streaks.push_back({r, run.first, run.last, 0});
        }
    }
}

int32_t Blob::accumulateNestingInformation(std::vector<std::vector<Streak>>& rowLists) const
{
    const auto inRange = [&](int32_t row) {
        return row >= 0 && static_cast<size_t>(row) < rowLists.size();
    };
    for (const Streak& s : streaks) {
        if (!inRange(s.row))
            continue;
        for (const Streak& t : rowLists[static_cast<size_t>(s.row)]) {
            if (s.last >= t.first && t.last >= s.first)
                return 1;
        }
    }
    for (const Streak& s : streaks) {
        if (inRange(s.row))
            rowLists[static_cast<size_t>(s.row)].push_back(s);
    }
    return 0;
}

void Blob::printSummary() const
{
    conPrintf("Blob %06d has area=%6d and centroid=%6.1f, %6.1f\n", id, static_cast<int32_t>(area),
              centroidX, centroidY);
}

void Blob::printDetails() const
{
    conPrintf("Blob %06d\n", id);
    conPrintf("\tArea              = %d\n", static_cast<int32_t>(area));
    conPrintf("\tCentroid          = %.2f, %.2f\n", centroidX, centroidY);
    conPrintf("\tMajor Axis Length = %8.2f\n", majorAxisLength);
    conPrintf("\tMinor Axis Length = %8.2f\n", minorAxisLength);
    conPrintf("\tMajor Axis Angle  = %8.2f (deg)\n", majorAxisAngle * 57.29577951307855);
    conPrintf("\tEccentricity      = %8.2f\n", eccentricity);
    conPrintf("\tPerimeter Length  = %8.2f\n", perimeter);
    conPrintf("\tCompactness       = %8.2f\n", compactness);
    conPrintf("\tMin Radius        = %8.2f @ (%4d, %4d)\n", minRadius, minRadiusPoint.x,
              minRadiusPoint.y);
    conPrintf("\tMax Radius        = %8.2f @ (%4d, %4d)\n", maxRadius, maxRadiusPoint.x,
              maxRadiusPoint.y);
}

void Blob::plotStreaksOnImage(Image<unsigned char>& image, unsigned char value) const
{
    for (const Streak& s : streaks)
        paintRun(image, s, value);
}

void Blob::plotStreaksOnImage(Image<RGBPixel>& image, RGBPixel colour) const
{
    for (const Streak& s : streaks)
        paintRun(image, s, colour);
}

void Blob::plotPerimeterOnImage(Image<RGBPixel>& image, RGBPixel colour) const
{
    paintPoints(image, perimeterPoints, colour);
}

void Blob::plotCentroidOnImage(Image<RGBPixel>& image, RGBPixel colour) const
{
    drawCross(FloatCartesianPoint(centroidX, centroidY), image, colour, 3);
}

void Blob::plotEllipseOnImage(Image<RGBPixel>& image, RGBPixel colour) const
{
    // The minor semi-axis is half the minor axis length, so the drawn
    // ellipse is the equivalent ellipse itself.
    const FloatCartesianEllipse ellipse(FloatCartesianPoint(centroidX, centroidY),
                                        majorAxisLength / 2.0f, minorAxisLength / 2.0f,
                                        majorAxisAngle);
    plot(ellipse, image, colour);
}

bool Blob::operator<(const Blob& other) const
{
    if (sortOrder != other.sortOrder)
        conPrintf("Blob::operator <: Warning - comparison settings do not match.\n");
    switch (sortOrder) {
    case SORT_BY_AXIS_POSITION:
        switch (sortDirection) {
        case SORT_Y_ASCENDING:
            return centroidY < other.centroidY;
        case SORT_X_DESCENDING:
            return centroidX > other.centroidX;
        case SORT_Y_DESCENDING:
            return centroidY > other.centroidY;
        case SORT_X_ASCENDING:
            return centroidX < other.centroidX;
        default:
            conPrintf("Blob::operator<: Warning, unexpected comparison settings.\n");
            return centroidX < other.centroidX;
        }
    case SORT_BY_AREA:
        return sortDirection == SORT_ASCENDING ? area < other.area : area > other.area;
    case SORT_BY_PERIMETER:
    case SORT_BY_COMPACTNESS:
    case SORT_BY_MAJOR_AXIS_LENGTH:
    case SORT_BY_MINOR_AXIS_LENGTH:
    case SORT_BY_MAJOR_AXIS_ANGLE:
    case SORT_BY_ECCENTRICITY:
    case SORT_BY_MIN_RADIUS:
    case SORT_BY_MAX_RADIUS: {
        const float mine = measureOf(*this, sortOrder);
        const float theirs = measureOf(other, sortOrder);
        return sortDirection == SORT_ASCENDING ? mine < theirs : mine > theirs;
    }
    default:
        // Rows first, within a band of 10 pixels; then columns.
        if (centroidY < other.centroidY - 10.0f)
            return true;
        if (centroidY > other.centroidY + 10.0f)
            return false;
        return centroidX < other.centroidX;
    }
}

void plotBlobsOnImage(const std::vector<Blob*>& blobs, Image<RGBPixel>& image, bool brightBlobs,
                      unsigned char threshold, bool drawCentroids, bool /*unused*/,
                      const AreaROI& region)
{
    const unsigned char blobValue = brightBlobs ? 255 : 0;
    const unsigned char background = brightBlobs ? 0 : 255;
    Image<unsigned char> mask(image.width, image.height, background);
    for (const Blob* blob : blobs) {
        if (blob != nullptr)
            blob->plotStreaksOnImage(mask, blobValue);
    }

    if (!region.mySegmentsValid)
        region.computeSegments();
    for (const ROISegment& seg : region.myMaskedSegments) {
        if (seg.row < 0 || seg.row >= image.height)
            continue;
        const size_t rowStart = static_cast<size_t>(seg.row) * static_cast<size_t>(image.width);
        const int32_t from = std::max(seg.fromColumn, 0);
        const int32_t to = std::min(seg.toColumn, image.width - 1);
        for (int32_t x = from; x <= to; ++x) {
            RGBPixel& pixel = image.pixels[rowStart + static_cast<size_t>(x)];
            const bool passes = brightBlobs ? pixel.green > threshold : pixel.green <= threshold;
            unsigned char grey = background;
            if (mask.pixels[rowStart + static_cast<size_t>(x)] == blobValue)
                grey = blobValue;
            else if (passes)
                grey = GRAY_MEDIUM;
            pixel = RGBPixel(grey, grey, grey);
        }
    }

    for (const Blob* blob : blobs) {
        if (blob == nullptr)
            continue;
        blob->plotPerimeterOnImage(image, RGB_GREEN);
        if (drawCentroids)
            blob->plotCentroidOnImage(image, RGB_RED);
    }
}

void plotBlobsOverImage(const std::vector<Blob*>& blobs, Image<RGBPixel>& image, bool drawPixels,
                        RGBPixel pixelColour, bool drawBoundary, RGBPixel boundaryColour)
{
    if (drawPixels) {
        for (const Blob* blob : blobs) {
            if (blob != nullptr)
                blob->plotStreaksOnImage(image, pixelColour);
        }
    }
    if (drawBoundary) {
        for (const Blob* blob : blobs) {
            if (blob != nullptr)
                blob->plotPerimeterOnImage(image, boundaryColour);
        }
    }
}

}  // namespace lmsx
