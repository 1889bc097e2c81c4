#pragma once
// Blob measures shared by Blob's own operations and the finder's batch over
// all blobs of an image (internal to the blob finder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"

namespace lmsx::detail {

// Moment sums are rescaled once they pass this (kept within 32 bits).
constexpr int64_t kMomentLimit = int64_t{1} << 30;
// The radius search's start: no closest pixel yet, no pixel at all.
constexpr int32_t kNoRadiusYet = 100000000;
constexpr ImagePoint kNoPoint{-1, -1};

inline int32_t saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// n (n + 1) (2n + 1) / 6: the sum of k^2 for k = 1 .. n, extended to all
// integers so that F(v) - F(u - 1) sums k^2 over u .. v.
inline int64_t sumOfSquaresTo(int64_t n) { return n * (n + 1) * (2 * n + 1) / 6; }

// The second-moment sums of a blob about its rounded centroid, run by run,
// with the sums rescaled as the 32-bit sums of the definition are.
struct MomentSums {
    int64_t xy = 0;
    int64_t xx = 0;
    int64_t yy = 0;
    int32_t shift = 0;

    void addRun(const Streak& s, int32_t centroidColumn, int32_t centroidRow)
    {
        // Accumulated in 64 bits and rescaled after each run as the 32-bit
        // sums are, so that no run can overflow them.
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

    void storeInto(Blob& b) const
    {
        b.momentXY = saturate32(xy);
        b.momentXX = saturate32(xx);
        b.momentYY = saturate32(yy);
        b.momentShift = shift;
    }
};

// Whether the processor has the population count instruction (the baseline
// instruction set lacks it; hot loops are built both ways).
bool processorHasPopcnt();

// Boundary pixels counted by their open sides, in the order the perimeter
// sums them.
enum PerimeterClass { ONE_SIDE, CORNER, OPPOSITE, THREE_SIDES, FOUR_SIDES, PERIMETER_CLASSES };

// perimeter and compactness from the counts.
void setPerimeter(Blob& b, const uint32_t (&counts)[PERIMETER_CLASSES]);
// The equivalent ellipse from the moment sums and the area.
void setEquivalentEllipse(Blob& b);
// minRadius and maxRadius from the two radius points (0 without them).
void setRadii(Blob& b);

// One bit per pixel of every run a finder holds, with a clear row above the
// first and below the last so that neighbours need no bounds test.
class RunBitmap {
public:
    // Clears the map for the given rows and columns; false (and nothing
    // prepared) when that takes more than `wordLimit` words.
    bool reset(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn,
               size_t wordLimit);
    // Sets the pixels first..last of the row (inside the prepared area).
    void addRun(int32_t row, int32_t first, int32_t last)
    {
        uint64_t* words = myWords.data() + static_cast<size_t>(int64_t{row} - myFirstRow + 1) * myWordsPerRow;
        const int64_t f = int64_t{first} - myOrigin;
        const int64_t l = int64_t{last} - myOrigin;
        const int64_t kf = f >> 6;
        const int64_t kl = l >> 6;
        const uint64_t fromFirst = ~uint64_t{0} << (f & 63);
        const uint64_t toLast = ~uint64_t{0} >> (63 - (l & 63));
        if (kf == kl) {
            words[kf] |= fromFirst & toLast;
            return;
        }
        words[kf] |= fromFirst;
        for (int64_t k = kf + 1; k < kl; ++k)
            words[k] = ~uint64_t{0};
        words[kl] |= toLast;
    }
    // Words of row r, for firstRow - 1 <= r <= lastRow + 1; bit b of word k
    // is column origin() + 64 k + b.
    const uint64_t* row(int32_t r) const
    {
        return myWords.data() + static_cast<size_t>(int64_t{r} - myFirstRow + 1) * myWordsPerRow;
    }
    int32_t origin() const { return myOrigin; }

private:
    std::vector<uint64_t> myWords;
    int32_t myFirstRow = 0;
    int32_t myOrigin = 0;
    size_t myWordsPerRow = 0;
};

struct ShapeMemo;

// The measures of small blobs seen before, by shape (kept by a finder's
// working memory from image to image).
class ShapeMemoHandle {
public:
    ShapeMemoHandle();
    ~ShapeMemoHandle();
    ShapeMemoHandle(const ShapeMemoHandle&) = delete;
    ShapeMemoHandle& operator=(const ShapeMemoHandle&) = delete;

private:
    friend size_t measureBlobs(Blob* const*, size_t, const RunBitmap&, ImagePoint*, ShapeMemoHandle&);
    ShapeMemo* myMemo = nullptr;  // made on first use
};

// Moments, perimeter, boundary pixels and radii of every non-null blob from
// its stored runs (in order) and the map of all runs, with each blob's
// centroid already set. Each blob's boundary pixels are written to `points`
// one blob after the other and lent to its perimeterPoints; there must be
// room for the area of every blob and 3 more. Answers the number of pixels
// written.
size_t measureBlobs(Blob* const* blobs, size_t count, const RunBitmap& pixels, ImagePoint* points,
                    ShapeMemoHandle& memo);

}  // namespace lmsx::detail
