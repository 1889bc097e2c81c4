/*
 * Finds the runs of pixels whose value lies in a band and either feeds them to a BlobFinder or
 * appends them to the caller's list. The entry points reduce their parameters to that band;
 * scanSegments walks the region's masked segments and passes the runs row by row to a sink. For
 * blobs, the same finder's finalize is called once the scan has ended without an error. Scan and
 * boundary lookup both move forward only, so segments and boundary pixels must come ordered by
 * row, then column. computeStreakDifference stands apart and subtracts one ordered run list from
 * another.
 */
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

namespace {

// Bytes of the caller's free-memory figure per run and per blob.
constexpr uint32_t kBytesPerStreak = 224;
// Both limits are taken from the same whole figure, not from shares of it, and round down: 11200
// bytes give 50 runs and 10 blobs, and anything below 1120 gives 0 blobs.
constexpr uint32_t kBytesPerBlob = 1120;
constexpr uint32_t kMaskedAreaPerReservedStreak = 25;

// The selected pixel values lo..hi (as unsigned bytes); nothing is
// selected when lo > hi.
struct ValueBand {
    // Held as int so that a bright threshold of 255 gives lo = 256, an empty band, instead of
    // wrapping to 0.
    int lo;
    int hi;
};

// Bright: threshold < grey <= upperThreshold (an upper end of 255 is no
// limit); dark: grey <= threshold.
ValueBand bandOf(const BlobFinderParameters& p)
{
    // Any value other than 1 means dark, where upperThreshold has no effect. With threshold 100
    // and upperThreshold 200, bright selects 101..200 and dark 0..100.
    if (p.brightBlobs == 1)
        return {p.threshold + 1, p.upperThreshold};
    return {0, p.threshold};
}

// Bytes of a bool image are 0 or 1.
constexpr ValueBand kTrue{1, 255};

// Walks the region's masked boundary pixels (ordered by row, then column)
// in step with the runs of the scan.
class BoundaryCursor {
public:
    // Keeps the pointer without copying, so the list must outlive the cursor. Null turns the
    // lookup off, and touches then answers false.
    explicit BoundaryCursor(const std::vector<ImagePoint>* points) : myPoints(points) {}

    bool active() const { return myPoints != nullptr; }

    // Whether a boundary pixel lies in columns first..last of row.
    bool touches(int32_t row, int32_t first, int32_t last)
    {
        if (myPoints == nullptr)
            return false;
        const std::vector<ImagePoint>& p = *myPoints;
        // Skipped pixels are never looked at again, so calls must come in ascending row and column
        // order. With boundary pixels at columns 3 and 9, the run 4..8 passes 3, stops at 9 and
        // answers false; the run 9..12 then finds 9 still waiting.
        while (myNext < p.size() && (p[myNext].y < row || (p[myNext].y == row && p[myNext].x < first)))
            ++myNext;
        return myNext < p.size() && p[myNext].y == row && p[myNext].x <= last;
    }

private:
    const std::vector<ImagePoint>* myPoints;
    size_t myNext = 0;
};

// One bit per pixel of a row: which of 64 bytes lie in the band, 16 at a
// time with the baseline vector instructions (byte - lo <= hi - lo, unsigned).
class BandMask {
public:
    // Needs lo <= hi with both in 0..255, since the span is kept as an unsigned byte.
    explicit BandMask(ValueBand band)
        : myLo(_mm_set1_epi8(static_cast<char>(band.lo))),
          mySpan(_mm_set1_epi8(static_cast<char>(band.hi - band.lo)))
    {
    }

    uint64_t of64(const unsigned char* bytes) const
    {
        uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            // The subtraction wraps, so one comparison checks both ends. For the band 101..200 the
            // span is 99: byte 150 gives 49 and is inside, byte 50 wraps to 205 and is outside.
            const __m128i offset = _mm_sub_epi8(v, myLo);
            // The baseline set has no unsigned byte comparison; the maximum equals the span
            // exactly when offset <= span.
            const __m128i inside = _mm_cmpeq_epi8(_mm_max_epu8(offset, mySpan), mySpan);
            mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(inside))} << (16 * i);
        }
        return mask;
    }

    // The first `count` (< 64) bytes, without reading past them.
    uint64_t ofFirst(const unsigned char* bytes, int32_t count) const
    {
        // The zero padding can itself lie in the band, as it does for dark blobs, so the bits from
        // count upward are cleared afterwards. A count of 64 would make that shift undefined.
        unsigned char copy[64] = {};
        std::memcpy(copy, bytes, static_cast<size_t>(count));
        return of64(copy) & ((uint64_t{1} << count) - 1);
    }

private:
    __m128i myLo;
    __m128i mySpan;
};

// Cuts every masked segment (clipped to the image) into maximal runs of
// selected pixels and hands each row's runs to `sink`, stopping at its
// first nonzero result. Runs are found 64 pixels at a time at the edges of
// the selection mask: the columns where a run starts and where one has
// just ended are listed, and pairs of them make the runs.
template <class Sink>
int32_t scanSegments(const unsigned char* pixels, int32_t width, int32_t height,
                     const std::vector<ROISegment>& segments, ValueBand band,
                     BoundaryCursor& boundary, Sink sink)
{
    // An empty band must end here: 256..255 would give BandMask a span of -1, which as a byte is
    // 255 and selects everything.
    if (band.lo > band.hi || width <= 0)
        return BLOB_FINDER_OK;
    const BandMask mask(band);
    // Each column adds at most one edge, and a run reaching the last column adds one more at
    // width, so a row never needs more than width + 1 entries.
    std::vector<int32_t> edges(static_cast<size_t>(width) + 2);
    std::vector<Streak> runs;
    size_t runCount = 0;
    int32_t runRow = 0;
    // Passes on the gathered row and empties it. Rows without runs never reach the sink.
    const auto flush = [&]() -> int32_t {
        if (runCount == 0)
            return BLOB_FINDER_OK;
        const size_t count = runCount;
        runCount = 0;
        return sink(runs.data(), count);
    };
    for (const ROISegment& seg : segments) {
        if (seg.row < 0 || seg.row >= height)
            continue;
        const int32_t from = std::max(seg.fromColumn, 0);
        const int32_t to = std::min(seg.toColumn, width - 1);
        if (from > to)
            continue;
        // Segments of one row are gathered into a single sink call, which works only while they
        // stand next to each other in the list.
        if (seg.row != runRow) {
            if (const int32_t status = flush())
                return status;
            runRow = seg.row;
        }
        const unsigned char* row = pixels + static_cast<size_t>(seg.row) * static_cast<size_t>(width);
        int32_t* edge = edges.data();
        size_t edgeCount = 0;
        for (int32_t x = from; x <= to; x += 64) {
            const int32_t count = std::min(to - x + 1, 64);
            const uint64_t selected = count == 64 ? mask.of64(row + x) : mask.ofFirst(row + x, count);
            // An odd edge count means a run is still open from the previous block.
            const uint64_t open = edgeCount & 1;
            // Nothing changes in a block that is wholly unselected with no run open, or wholly
            // selected inside an open run.
            if (selected == (open != 0 ? ~uint64_t{0} : 0))
                continue;
            // A set bit where the selection differs from the pixel before
            // (past a short mask's end, where a run ends).
            uint64_t changes = selected ^ ((selected << 1) | open);
            // For x = 64 with bits 3..5 selected and no open run, bits 3 and 6 change, giving
            // edges 67 and 70 and so the run 67..69. Taking the lowest bit first keeps the edges
            // ascending.
            while (changes != 0) {
                edge[edgeCount++] = x + __builtin_ctzll(changes);
                changes &= changes - 1;
            }
        }
        // A run that fills the last full block to its end has no closing edge yet.
        if ((edgeCount & 1) != 0)
            edge[edgeCount++] = to + 1;
        const size_t found = edgeCount / 2;
        // The buffer is reused from row to row and never shrinks. Growing may move it, so the
        // output pointer is taken afterwards.
        if (runs.size() < runCount + found)
            runs.resize(std::max(runCount + found, 2 * runs.size()));
        Streak* out = runs.data() + runCount;
        for (size_t i = 0; i < found; ++i)
            out[i] = {seg.row, edge[2 * i], edge[2 * i + 1] - 1, 0};
        if (boundary.active()) {
            for (size_t i = 0; i < found; ++i)
                out[i].onBoundary = boundary.touches(seg.row, out[i].first, out[i].last) ? 1 : 0;
        }
        runCount += found;
    }
    // No later segment follows to trigger the flush of the last row.
    return flush();
}

int32_t findBlobsIn(const unsigned char* pixels, int32_t width, int32_t height,
                    const AreaROI& region, const BlobFinderParameters& parameters, ValueBand band,
                    std::vector<Blob*>& blobs, Blob*& smallest, Blob*& largest,
                    const BlobFinder::Filters& filters, BlobFinder::FilteringResults& results,
                    uint32_t freeMemory)
{
    // The outputs are reset before any early return, but blobs is not: without segments, or when
    // the scan fails, it keeps what the caller passed in.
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
    // With keepEdgeBlobs the boundary pixels are not collected and all runs carry flag 0.
    BoundaryCursor boundary(parameters.keepEdgeBlobs ? nullptr : &boundaryPixels);

    const int32_t status = scanSegments(pixels, width, height, region.myMaskedSegments, band, boundary,
                                        [&finder](const Streak* runs, size_t count) {
                                            return finder.addNewStreaks(runs, count);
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
    return findBlobsIn(image.pixels, image.width, image.height, region, parameters,
                       bandOf(parameters), blobs, smallest, largest, filters, results, freeMemory);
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
    // The band is fixed to true pixels, so brightBlobs and both thresholds in the parameters have
    // no effect here.
    return findBlobsIn(reinterpret_cast<const unsigned char*>(image.pixels), image.width,
                       image.height, region, parameters, kTrue, blobs, smallest, largest,
                       BlobFinder::Filters(), discarded, freeMemory);
}

int32_t findStreaks(const Image<unsigned char>& image, const AreaROI& region,
                    const BlobFinderParameters& parameters, std::vector<Streak>& streaks)
{
    if (!region.mySegmentsValid)
        region.computeSegments();
    if (region.myMaskedSegments.empty())
        return BLOB_FINDER_NO_SEGMENTS;
    BoundaryCursor noBoundary(nullptr);
    return scanSegments(image.pixels, image.width, image.height, region.myMaskedSegments,
                        bandOf(parameters), noBoundary, [&streaks](const Streak* runs, size_t count) {
                            // Runs are added after whatever the list already holds, and their
                            // boundary flag is 0 because the cursor is off.
                            streaks.insert(streaks.end(), runs, runs + count);
                            return int32_t{BLOB_FINDER_OK};
                        });
}

// Merges two lists ordered by row and column, with w holding what is left of a[i]. Subtracting
// 4..5 and 8..12 from 2..10 first emits 2..3 and leaves 6..10, then emits 6..7. Runs that pass
// uncut keep their boundary flag; trimmed pieces get 0.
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
            // The cut stays current here and in the branch below, since it may reach into the next
            // run of a.
            result.push_back({w.row, w.first, cut.first - 1, 0});
            nextA();
        } else {
            nextA();
        }
    }
    // Building the result apart and swapping it in last lets out be the same vector as a or b.
    out.swap(result);
}

}  // namespace lmsx
