/*
 * Measures, repairs, compares and draws a blob that is held as a list of horizontal runs plus
 * running sums. The run list is the common ground: fillHoles rewrites it, analyzePerimeter and
 * computeExtraStatistics read it, and the streak drawing paints from it. It has to be in row
 * order, and by column within a row, because the walks move through it with forward indexes. The
 * centroid must be set before the radius search and the moment sums, which measure from it.
 * Perimeter drawing uses the points that analyzePerimeter collected, so it draws nothing before
 * that has run.
 */
#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

#include <algorithm>
#include <cmath>

#include "vision/ImageProcessing/BlobAnalysis/BlobAccumulation.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobMeasures.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobStorage.h"
#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using detail::kNoPoint;
using detail::kNoRadiusYet;

// The radius search's update step (Blob::updateMinMaxRadiusValues), here so
// that the perimeter walk gets it inline.
inline void offerRadiusPoint(Blob& b, const ImagePoint& p, uint8_t sides)
{
    // The differences are widened to 64 bits before squaring, and the sum is then cut to the
    // 32-bit range of the stored radii. An offset of (3, 4) gives 25.
    const int64_t dx = int64_t{p.x} - b.centroidColumn;
    const int64_t dy = int64_t{p.y} - b.centroidRow;
    const int32_t d = detail::saturate32(dx * dx + dy * dy);
    // Strict, so the first of several equally near pixels stays, together with its side code. No
    // side code is kept for the farthest pixel.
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

// Clips the run to the image; one that lies wholly to the left or right ends up with from > to and
// paints nothing.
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

void paintPoints(Image<RGBPixel>& image, const BlobVector<ImagePoint>& points, RGBPixel colour)
{
    for (const ImagePoint& p : points)
        detail::setPixelIfInside(image, p.x, p.y, colour);
}

// Serves the sort orders that compare a float measure. Whatever is not listed yields maxRadius, so
// operator< sends only the measure orders here.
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

// As a destroying delete, this runs the destructor itself, which lets it read the blob's storage
// and lists while they still exist. A blob without storage is an ordinary heap object; otherwise
// its room goes back to the storage it came from.
void Blob::operator delete(Blob* blob, std::destroying_delete_t)
{
    detail::BlobStorage* storage = blob->myStorage;
    if (storage == nullptr) {
        blob->~Blob();
        ::operator delete(blob);
        return;
    }
    // Lists the finder lent from the block go with the blob.
    const auto lentBytes = [](const auto& list) {
        // A list that owns its elements counts as 0 bytes, as nothing of it was lent. For a lent
        // list the whole capacity counts, not just the part in use.
        return list.ownsElements() ? size_t{0} : list.capacity() * sizeof(*list.data());
    };
    // Addresses and sizes are taken now because the lists are gone once the destructor has run.
    void* const runs = blob->streaks.data();
    const size_t runBytes = lentBytes(blob->streaks);
    void* const points = blob->perimeterPoints.data();
    const size_t pointBytes = lentBytes(blob->perimeterPoints);
    blob->~Blob();
    storage->forget(runs, runBytes);
    storage->forget(points, pointBytes);
    storage->releaseRoom(blob, sizeof(Blob));
}

void Blob::accumulateStreakData(const Streak& streak) { blobsums::addRun(*this, streak); }

void Blob::absorbBlob(const Blob& other) { blobsums::addRegion(*this, other); }

// Works from the stored runs and the centroid, so both must be final. The sums are taken about
// centroidColumn and centroidRow and stored first, since the ellipse is derived from the blob's
// own fields.
void Blob::computeExtraStatistics()
{
    detail::MomentSums sums;
    for (const Streak& s : streaks)
        sums.addRun(s, centroidColumn, centroidRow);
    sums.storeInto(*this);
    detail::setEquivalentEllipse(*this);
}

// Visits the pixels of each run, counts the boundary pixels by how many of their four sides are
// open, and offers each one to the radius search. Pixels known to be covered above and below are
// skipped in blocks. Runs of one row must not touch each other, because both ends of a run are
// taken as open sides.
void Blob::analyzePerimeter()
{
    perimeterPoints.clear();
    // Every boundary pixel is a pixel of the blob, and most lie at the ends
    // of runs or on the top and bottom rows.
    const size_t width = static_cast<size_t>(int64_t{maxColumn} - minColumn + 1);
    perimeterPoints.reserve(std::min<size_t>(area, 4 * streaks.size() + 2 * width));
    clearMinMaxRadiusValues();

    uint32_t counts[detail::PERIMETER_CLASSES] = {};

    const int32_t count = static_cast<int32_t>(streaks.size());
    int32_t above = -1;
    int32_t below = -1;
    for (int32_t i = 0; i < count; ++i) {
        const Streak& s = streaks[static_cast<size_t>(i)];
        const int32_t r = s.row;
        // At the first run of a row, above and below are set to the first run of the neighbouring
        // rows, or to -1 if that row has no run. The remaining runs of the row go on from there.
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
                ++counts[detail::ONE_SIDE];
                break;
            case 2:
                // Two open sides are told apart: left and right, or above and below, make a pixel
                // of a one pixel wide line, while any other pair makes a corner.
                if ((openLeft && openRight) || (openAbove && openBelow))
                    ++counts[detail::OPPOSITE];
                else
                    ++counts[detail::CORNER];
                break;
            case 3:
                ++counts[detail::THREE_SIDES];
                break;
            default:
                ++counts[detail::FOUR_SIDES];
                break;
            }
            const ImagePoint p{x, r};
            perimeterPoints.push_back(p);
            // base is 1 for an open left side, 2 for right and 3 for both. An open top replaces it
            // with 3 and an open bottom adds 4: a left end open below gives 1 | 4 = 5, the same
            // pixel open above as well gives 3 | 4 = 7.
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
                // Up to the nearer end of the two covering runs no pixel can be on the boundary.
                // With x = 5 and ends at 20 and 12, x becomes 12 and the loop goes on at 13. The
                // maximum keeps x from moving back.
                x = std::max(x, std::min(aboveEnd, belowEnd));
            }
        }
        visit(s.last, false, true, 2);
    }

    // Both steps need the finished walk: the perimeter comes from the class counts, the radii from
    // the squared distances gathered on the way.
    detail::setPerimeter(*this, counts);
    finalizeMinMaxRadiusValues();
}

// Must come before the first offered pixel. The kNoPoint in maxRadiusPoint is what makes
// offerRadiusPoint accept a first pixel at distance 0.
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

void Blob::finalizeMinMaxRadiusValues() { detail::setRadii(*this); }

// Collects the gaps between the runs inside the bounding box as runs of a background search, then
// closes those that come back as holes. The blob's sums and runs are updated but perimeterPoints
// is not, so analyzePerimeter has to run afterwards to see the filled shape.
void Blob::fillHoles(uint32_t largestHoleArea)
{
    // A ring closed edge to edge around a single pixel needs at least 7 pixels, the eight
    // neighbours less one corner.
    if (area <= 6 || streaks.empty())
        return;

    struct RowRun {
        int32_t first;
        int32_t last;
        bool removed;
    };
    const size_t rows = static_cast<size_t>(int64_t{maxRow} - minRow + 1);
    std::vector<std::vector<RowRun>> perRow(rows);
    // A row of k runs has at most k + 1 gaps, and there are no more filled rows than runs, so at
    // most twice the number of runs is added; three times leaves room.
    const uint32_t limit = 3 * static_cast<uint32_t>(streaks.size());
    BlobFinder background(limit, limit, limit);

    size_t next = 0;
    for (int32_t r = minRow; r <= maxRow; ++r) {
        std::vector<RowRun>& list = perRow[static_cast<size_t>(r - minRow)];
        // next passes through the runs once, which works only if they begin at minRow and are
        // sorted by row.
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
            // Finds the run that ends just before the hole, passing over merged ones. For runs
            // 2..4, 8..9, 12..15, hole 5..7 turns the first into 2..9 and removes the second; hole
            // 10..11 then finds 2..9 on its left and makes it 2..15.
            while (left < list.size() &&
                   (list[left].removed || int64_t{list[left].last} < int64_t{run.first} - 1))
                ++left;
            size_t right = left + 1;
            while (right < list.size() && list[right].removed)
                ++right;
            if (right < list.size()) {
                list[left].last = list[right].last;
                // Only marked, not erased, so the list keeps its order and the other holes can
                // still be matched; the rebuild below drops the marked entries.
                list[right].removed = true;
            }
            // Adds the hole's pixels to the blob's sums, which the merging of runs leaves
            // untouched.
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

// Answers 1 if the blob shares a pixel with a run already in rowLists, otherwise enters its own
// runs and answers 0. Testing everything before adding anything means that a refused blob leaves
// no runs behind. Rows outside the lists are ignored.
int32_t Blob::accumulateNestingInformation(std::vector<std::vector<Streak>>& rowLists) const
{
    const auto inRange = [&](int32_t row) {
        return row >= 0 && static_cast<size_t>(row) < rowLists.size();
    };
    for (const Streak& s : streaks) {
        if (!inRange(s.row))
            continue;
        for (const Streak& t : rowLists[static_cast<size_t>(s.row)]) {
            // Both ends are inclusive: 3..7 and 7..9 overlap, 3..6 and 7..9 do not.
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
    // The angle is held in radians and multiplied by 180 / pi for printing, so 0.7854 shows as
    // 45.00.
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
    // A mismatch is only reported; the comparison then follows this blob's settings. Blobs sorted
    // together should therefore all carry the same sort order and direction.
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
        // Any direction other than SORT_ASCENDING sorts from large to small, here and for the
        // measures below.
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

// Turns the pixels within the region into a three-level picture and draws the blob outlines on it;
// pixels outside the region keep their colour unless an outline or cross falls on them. Null
// entries are skipped.
void plotBlobsOnImage(const std::vector<Blob*>& blobs, Image<RGBPixel>& image, bool brightBlobs,
                      unsigned char threshold, bool drawCentroids, bool /*unused*/,
                      const AreaROI& region)
{
    const unsigned char blobValue = brightBlobs ? 255 : 0;
    const unsigned char background = brightBlobs ? 0 : 255;
    // The blobs go onto a separate mask because the image's own values are still needed for the
    // threshold test.
    Image<unsigned char> mask(image.width, image.height, background);
    for (const Blob* blob : blobs) {
        if (blob != nullptr)
            blob->plotStreaksOnImage(mask, blobValue);
    }

    // The region works out its row segments on demand, so they must be brought up to date before
    // they are read.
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
            // Medium grey marks pixels that pass the threshold but belong to no listed blob. With
            // bright blobs and threshold 100, such a pixel of green 140 turns medium grey and one
            // of 90 turns black.
            const bool passes = brightBlobs ? pixel.green > threshold : pixel.green <= threshold;
            unsigned char grey = background;
            if (mask.pixels[rowStart + static_cast<size_t>(x)] == blobValue)
                grey = blobValue;
            else if (passes)
                grey = GRAY_MEDIUM;
            pixel = RGBPixel(grey, grey, grey);
        }
    }

    // Drawn last, since the loop above overwrites each region pixel.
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
    // Comes after the filling because boundary pixels are pixels of the blob and would be painted
    // over.
    if (drawBoundary) {
        for (const Blob* blob : blobs) {
            if (blob != nullptr)
                blob->plotPerimeterOnImage(image, boundaryColour);
        }
    }
}

}  // namespace lmsx
