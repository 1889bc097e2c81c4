#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"

#include <algorithm>
#include <array>

#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

namespace {

// Bytes of the caller's free-memory figure per run and per blob.
constexpr uint32_t kBytesPerStreak = 224;
constexpr uint32_t kBytesPerBlob = 1120;
constexpr uint32_t kMaskedAreaPerReservedStreak = 25;

using GreySelection = std::array<bool, 256>;

// Bright: threshold < grey <= upperThreshold (an upper end of 255 is no
// limit); dark: grey <= threshold.
GreySelection selectionOf(const BlobFinderParameters& p)
{
    GreySelection selected{};
    for (int g = 0; g < 256; ++g) {
        if (p.brightBlobs == 1)
            selected[g] = g > p.threshold && g <= p.upperThreshold;
        else
            selected[g] = g <= p.threshold;
    }
    return selected;
}

// Walks the region's masked boundary pixels (ordered by row, then column)
// in step with the runs of the scan.
class BoundaryCursor {
public:
    explicit BoundaryCursor(const std::vector<ImagePoint>* points) : myPoints(points) {}

    // Whether a boundary pixel lies in columns first..last of row.
    bool touches(int32_t row, int32_t first, int32_t last)
    {
        if (myPoints == nullptr)
            return false;
        const std::vector<ImagePoint>& p = *myPoints;
        while (myNext < p.size() && (p[myNext].y < row || (p[myNext].y == row && p[myNext].x < first)))
            ++myNext;
        return myNext < p.size() && p[myNext].y == row && p[myNext].x <= last;
    }

private:
    const std::vector<ImagePoint>* myPoints;
    size_t myNext = 0;
};

// Cuts every masked segment (clipped to the image) into maximal runs of
// selected pixels and hands each to `sink`, stopping at its first nonzero result.
template <class Pixel, class Selected, class Sink>
int32_t scanSegments(const Image<Pixel>& image, const std::vector<ROISegment>& segments,
                     BoundaryCursor& boundary, Selected selected, Sink sink)
{
    for (const ROISegment& seg : segments) {
        if (seg.row < 0 || seg.row >= image.height)
            continue;
        const int32_t from = std::max(seg.fromColumn, 0);
        const int32_t to = std::min(seg.toColumn, image.width - 1);
        const Pixel* row = image.pixels + static_cast<size_t>(seg.row) * static_cast<size_t>(image.width);
        int32_t x = from;
        while (x <= to) {
            while (x <= to && !selected(row[x]))
                ++x;
            if (x > to)
                break;
            const int32_t first = x;
            while (x <= to && selected(row[x]))
                ++x;
            const int32_t last = x - 1;
            const Streak run{seg.row, first, last, boundary.touches(seg.row, first, last) ? 1 : 0};
            if (const int32_t status = sink(run))
                return status;
        }
    }
    return BLOB_FINDER_OK;
}

// Called when the finder's run list is full: rather than letting it double
// again and again (each time moving every run), reserve the count the rows
// scanned so far predict for the whole region, with an eighth to spare.
void reserveForRemainingRows(std::vector<ConnectedStreak>& runs, int32_t row, int32_t firstRow,
                             int32_t lastRow, size_t limit)
{
    const int64_t rowsDone = int64_t{row} - firstRow + 1;
    const int64_t rowsTotal = int64_t{lastRow} - firstRow + 1;
    if (rowsDone <= 0 || rowsTotal <= rowsDone)
        return;
    const uint64_t done = runs.size();
    const uint64_t predicted =
        done * static_cast<uint64_t>(rowsTotal) / static_cast<uint64_t>(rowsDone);
    runs.reserve(static_cast<size_t>(std::min<uint64_t>(predicted + predicted / 8, limit)));
}

template <class Pixel, class Selected>
int32_t findBlobsWith(const Image<Pixel>& image, const AreaROI& region,
                      const BlobFinderParameters& parameters, Selected selected,
                      std::vector<Blob*>& blobs, Blob*& smallest, Blob*& largest,
                      const BlobFinder::Filters& filters, BlobFinder::FilteringResults& results,
                      uint32_t freeMemory)
{
    results.reset();
    smallest = nullptr;
    largest = nullptr;
    if (!region.mySegmentsValid)
        region.computeSegments();
    if (region.myMaskedSegments.empty())
        return BLOB_FINDER_NO_SEGMENTS;

    BlobFinder finder(freeMemory / kBytesPerStreak, freeMemory / kBytesPerBlob,
                      region.myMaskedArea / kMaskedAreaPerReservedStreak);
    std::vector<ImagePoint> boundaryPixels;
    if (!parameters.keepEdgeBlobs)
        region.getMaskedBoundaryPixelsInto(boundaryPixels);
    BoundaryCursor boundary(parameters.keepEdgeBlobs ? nullptr : &boundaryPixels);

    const int32_t firstRow = region.myMaskedSegments.front().row;
    const int32_t lastRow = region.myMaskedSegments.back().row;
    const int32_t status = scanSegments(image, region.myMaskedSegments, boundary, selected,
                                        [&](const Streak& run) {
                                            if (finder.streaks.size() == finder.streaks.capacity())
                                                reserveForRemainingRows(finder.streaks, run.row,
                                                                        firstRow, lastRow,
                                                                        finder.maxStreaks);
                                            return finder.addNewStreak(run);
                                        });
    if (status != BLOB_FINDER_OK)
        return status;
    return finder.finalize(blobs, smallest, largest, parameters.minBlobSize,
                           parameters.maxBlobSize, parameters.computeStatistics,
                           parameters.storeStreaks, parameters.keepEdgeBlobs,
                           parameters.fillHolesEnabled, parameters.maxHoleSize, filters, results);
}

}  // namespace

int32_t findBlobs(const Image<unsigned char>& image, const AreaROI& region,
                  const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                  Blob*& smallest, Blob*& largest, const BlobFinder::Filters& filters,
                  BlobFinder::FilteringResults& results, uint32_t freeMemory)
{
    const GreySelection selected = selectionOf(parameters);
    return findBlobsWith(image, region, parameters,
                         [&selected](unsigned char g) { return selected[g]; }, blobs, smallest,
                         largest, filters, results, freeMemory);
}

int32_t findBlobs(const Image<unsigned char>& image, const AreaROI& region,
                  const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                  Blob*& smallest, Blob*& largest, uint32_t freeMemory)
{
    BlobFinder::FilteringResults discarded;
    return findBlobs(image, region, parameters, blobs, smallest, largest, BlobFinder::Filters(),
                     discarded, freeMemory);
}

int32_t findBinaryBlobs(const Image<bool>& image, const AreaROI& region,
                        const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                        Blob*& smallest, Blob*& largest, uint32_t freeMemory)
{
    BlobFinder::FilteringResults discarded;
    return findBlobsWith(image, region, parameters, [](bool pixel) { return pixel; }, blobs,
                         smallest, largest, BlobFinder::Filters(), discarded, freeMemory);
}

int32_t findStreaks(const Image<unsigned char>& image, const AreaROI& region,
                    const BlobFinderParameters& parameters, std::vector<Streak>& streaks)
{
    if (!region.mySegmentsValid)
        region.computeSegments();
    if (region.myMaskedSegments.empty())
        return BLOB_FINDER_NO_SEGMENTS;
    const GreySelection selected = selectionOf(parameters);
    BoundaryCursor noBoundary(nullptr);
    return scanSegments(image, region.myMaskedSegments, noBoundary,
                        [&selected](unsigned char g) { return selected[g]; },
                        [&streaks](const Streak& run) {
                            streaks.push_back(run);
                            return int32_t{BLOB_FINDER_OK};
                        });
}

void computeStreakDifference(const std::vector<Streak>& a, const std::vector<Streak>& b,
                             std::vector<Streak>& out)
{
    std::vector<Streak> result;
    result.reserve(a.size());
    size_t i = 0;
    size_t j = 0;
    Streak w = a.empty() ? Streak() : a[0];
    const auto nextA = [&] {
        if (++i < a.size())
            w = a[i];
    };
    while (i < a.size()) {
        if (j >= b.size()) {
            result.push_back(w);
            nextA();
            continue;
        }
        const Streak& cut = b[j];
        if (cut.row < w.row || (cut.row == w.row && cut.last < w.first)) {
            ++j;
        } else if (w.row < cut.row || w.last < cut.first) {
            result.push_back(w);
            nextA();
        } else if (cut.first > w.first && cut.last < w.last) {
            result.push_back({w.row, w.first, cut.first - 1, 0});
            w.first = cut.last + 1;
            w.onBoundary = 0;
            ++j;
        } else if (cut.first <= w.first && cut.last < w.last) {
            w.first = cut.last + 1;
            w.onBoundary = 0;
            ++j;
        } else if (cut.first > w.first) {
            result.push_back({w.row, w.first, cut.first - 1, 0});
            nextA();
        } else {
            nextA();
        }
    }
    out.swap(result);
}

}  // namespace lmsx
