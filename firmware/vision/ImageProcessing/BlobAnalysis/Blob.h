#pragma once
// A blob: one 4-connected region of selected pixels, described by its row
// runs and the measures computed from them. Blobs are built and finished by
// the BlobFinder, which hands them out as heap objects that the receiver
// deletes. Pixel (x, y) covers [x, x + 1) x [y, y + 1), so float positions of
// pixel centres end in .5.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobVector.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"

namespace lmsx {

class AreaROI;
class BlobFinder;
struct ConnectedStreak;
namespace detail {
class BlobStorage;
}

// One run of selected pixels on one row, both columns inclusive. Lists of
// runs are ordered by row, then by first column; runs of a row never overlap.
struct Streak {
    int32_t row = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t onBoundary = 0;  // 1 when the run touches the scanned region's boundary

    // The run's pixel count and the sums of its pixels' rows and columns, in
    // the blobs' unsigned 32-bit arithmetic.
    uint32_t pixelCount() const { return static_cast<uint32_t>(int64_t{last} - first + 1); }
    uint32_t rowSum() const { return static_cast<uint32_t>(row) * pixelCount(); }
    uint32_t columnSum() const
    {
        return static_cast<uint32_t>(int64_t{pixelCount()} * (int64_t{first} + last) / 2);
    }
};

inline bool operator==(const Streak& a, const Streak& b)
{
    return a.row == b.row && a.first == b.first && a.last == b.last &&
           a.onBoundary == b.onBoundary;
}

class Blob {
public:
    // Sort criteria of operator< (sortOrder).
    enum SortOrder : int32_t {
        SORT_BY_POSITION = 0,
        SORT_BY_AXIS_POSITION = 1,
        SORT_BY_AREA = 2,
        SORT_BY_PERIMETER = 3,
        SORT_BY_COMPACTNESS = 4,
        SORT_BY_MAJOR_AXIS_LENGTH = 5,
        SORT_BY_MINOR_AXIS_LENGTH = 6,
        SORT_BY_MAJOR_AXIS_ANGLE = 7,
        SORT_BY_ECCENTRICITY = 8,
        SORT_BY_MIN_RADIUS = 9,
        SORT_BY_MAX_RADIUS = 10,
    };
    // sortDirection: 1 ascending, anything else descending; with
    // SORT_BY_AXIS_POSITION it picks the axis and direction.
    enum SortDirection : int32_t {
        SORT_ASCENDING = 1,
        SORT_X_ASCENDING = 3,
        SORT_Y_ASCENDING = 4,
        SORT_X_DESCENDING = 5,
        SORT_Y_DESCENDING = 6,
    };

    // A blob of the one run, with the given id; every measure 0.
    Blob(const Streak& streak, int32_t blobId)
        : id(blobId), minColumn(streak.first), maxColumn(streak.last), minRow(streak.row),
          maxRow(streak.row), area(streak.pixelCount()), streakCount(1), rowSum(streak.rowSum()),
          columnSum(streak.columnSum()), onBoundary(streak.onBoundary)
    {
    }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // The blobs a finder hands out live in one storage block with their
    // lists; `delete` gives such a blob's room back to its block, and frees
    // any other blob as usual.
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* memory) { ::operator delete(memory); }
    static void operator delete(Blob* blob, std::destroying_delete_t);

    // Adds a run (or another blob) to the box, area, sums and run count; the
    // boundary flag is set when the addition carries it, never cleared.
    void accumulateStreakData(const Streak& streak);
    void absorbBlob(const Blob& other);
    // Appends the run to `streaks` with flag 0, reserving streakCount entries
    // for the first one (defined inline in BlobFinder.h, beside ConnectedStreak).
    inline void storeStreak(const ConnectedStreak& streak);

    // Whether (column, row) lies in a stored run, looking from `cursor` (an
    // index into `streaks`, or -1) on. Callers ask for increasing columns
    // within a row: the cursor moves forward, becomes -1 at a run of another
    // row and stays at the end when the list runs out.
    bool pixelIsInBlob(int32_t column, int32_t row, int32_t& cursor) const
    {
        // Inline: the perimeter walk asks this twice for most boundary pixels.
        if (cursor < 0)
            return false;
        const int32_t count = static_cast<int32_t>(streaks.size());
        while (cursor < count) {
            const Streak& s = streaks[static_cast<size_t>(cursor)];
            if (s.row != row) {
                cursor = -1;
                return false;
            }
            if (s.last < column) {
                ++cursor;
                continue;
            }
            return s.first <= column;
        }
        return false;
    }

    // Centroid from the sums; the finder calls it before the measures below.
    void computeCentroid()
    {
        if (area == 0)
            return;
        centroidX = static_cast<float>(columnSum) / static_cast<float>(area) + 0.5f;
        centroidY = static_cast<float>(rowSum) / static_cast<float>(area) + 0.5f;
        centroidColumn = static_cast<int32_t>(centroidX);
        centroidRow = static_cast<int32_t>(centroidY);
    }
    // Second moments and the equivalent ellipse (needs stored runs).
    void computeExtraStatistics();
    // Boundary pixels, perimeter, compactness and the two radii (needs stored runs).
    void analyzePerimeter();
    // Fills the background regions enclosed by the blob whose area is at most
    // largestHoleArea (needs stored runs; blobs of 6 pixels or fewer stay).
    void fillHoles(uint32_t largestHoleArea);
    // 1 when a run of this blob overlaps a run registered on its row in
    // rowLists (indexed by row); otherwise registers all its runs and answers 0.
    int32_t accumulateNestingInformation(std::vector<std::vector<Streak>>& rowLists) const;

    void clearMinMaxRadiusValues();
    void updateMinMaxRadiusValues(const ImagePoint& p, uint8_t sides);
    void finalizeMinMaxRadiusValues();

    // Console diagnostics.
    void printSummary() const;
    void printDetails() const;

    // Debug renderings; pixels outside the image are skipped.
    void plotStreaksOnImage(Image<unsigned char>& image, unsigned char value) const;
    void plotStreaksOnImage(Image<RGBPixel>& image, RGBPixel colour) const;
    void plotPerimeterOnImage(Image<RGBPixel>& image, RGBPixel colour) const;
    // A cross of arm length 3 at the centroid.
    void plotCentroidOnImage(Image<RGBPixel>& image, RGBPixel colour) const;
    // The equivalent ellipse (semi-axes half the axis lengths) at the centroid.
    void plotEllipseOnImage(Image<RGBPixel>& image, RGBPixel colour) const;

    // Strict ordering by this blob's sortOrder and sortDirection (the blob
    // tool copies the same settings into every blob before sorting).
    bool operator<(const Blob& other) const;

    int32_t id;
    int32_t minColumn;
    int32_t maxColumn;
    int32_t minRow;
    int32_t maxRow;
    uint32_t area;
    int32_t streakCount;
    uint32_t rowSum;
    uint32_t columnSum;
    int32_t onBoundary;
    float centroidX = 0.0f;
    float centroidY = 0.0f;
    int32_t centroidColumn = 0;
    int32_t centroidRow = 0;
    int32_t nested = 0;
    int32_t momentXY = 0;
    int32_t momentXX = 0;
    int32_t momentYY = 0;
    int32_t momentShift = 0;
    BlobVector<Streak> streaks;
    BlobVector<ImagePoint> perimeterPoints;

private:
    friend class BlobFinder;
    // The block this blob and its lent lists live in; null for a blob of
    // its own. Beside the lists, so that deleting a blob reads one cache line.
    detail::BlobStorage* myStorage = nullptr;

public:
    int32_t minSquaredRadius = 0;
    int32_t maxSquaredRadius = 0;
    ImagePoint minRadiusPoint;
    ImagePoint maxRadiusPoint;
    uint8_t minRadiusSides = 0;
    float minRadius = 0.0f;
    float maxRadius = 0.0f;
    float majorAxisLength = 0.0f;
    float minorAxisLength = 0.0f;
    float majorAxisAngle = 0.0f;  // radians, from +x toward +y
    float eccentricity = 0.0f;    // majorAxisLength / minorAxisLength
    float perimeter = 0.0f;
    float compactness = 0.0f;
    int32_t sortOrder = 0;
    int32_t sortDirection = 0;
};

// Renders the threshold result of a region into a colour image: blob pixels
// 255 (bright) or 0 (dark), other pixels passing the threshold on the green
// channel 127, the rest of the region the background value; then every
// blob's perimeter in green and, with drawCentroids, its centroid in red.
// Null entries are skipped; `unused` is not read.
void plotBlobsOnImage(const std::vector<Blob*>& blobs, Image<RGBPixel>& image, bool brightBlobs,
                      unsigned char threshold, bool drawCentroids, bool unused,
                      const AreaROI& region);
// Paints every blob's runs and then its perimeter, each when its flag is set.
void plotBlobsOverImage(const std::vector<Blob*>& blobs, Image<RGBPixel>& image, bool drawPixels,
                        RGBPixel pixelColour, bool drawBoundary, RGBPixel boundaryColour);

}  // namespace lmsx
