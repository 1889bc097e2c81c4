#include "acquisition/RasterInterpolation.h"

#include <algorithm>

#include "vision/Utility/PixelLoops.h"

namespace lmsx::raster {

namespace {

constexpr double kTiny = 1e-12;
constexpr int32_t kChunk = 64;

// A value and the distance its error may reach: interpolate's divisions
// by the area sum (1 up to rounding) and by 3 are replaced by the sum
// taken as 1 and a product with 1/3, a few units in the last place of 255
// in all, far inside this margin. A value + 0.5 whose fraction lies
// within it of a whole number is recomputed exactly.
constexpr double kMargin = 1e-9;

// The chunk's pixel offsets and fractions (all positions inside the image).
struct Positions {
    double fx[kChunk];
    double fy[kChunk];
    int32_t offset[kChunk];
};

LMSX_INLINE double positionX(const TurnRow& row, int32_t i) { return row.originX + (row.xc[i] - row.ys); }
LMSX_INLINE double positionY(const TurnRow& row, int32_t i) { return row.originY - (row.xs[i] + row.yc); }

LMSX_INLINE void locate(const TurnRow& row, int32_t first, int32_t n, int32_t columns, Positions& p)
{
    for (int32_t j = 0; j < n; ++j) {
        const double x = positionX(row, first + j);
        const double y = positionY(row, first + j);
        const int32_t ix = static_cast<int32_t>(x);
        const int32_t iy = static_cast<int32_t>(y);
        p.fx[j] = x - ix;
        p.fy[j] = y - iy;
        p.offset[j] = iy * columns + ix;
    }
}

// The first index at or after lo at which done(index) holds, done being
// false up to some index and true from there on.
template <class Done>
int32_t firstOf(int32_t lo, int32_t hi, Done done)
{
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (done(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The four neighbours of each position.
struct Neighbours {
    unsigned char p00[kChunk];
    unsigned char p10[kChunk];
    unsigned char p01[kChunk];
    unsigned char p11[kChunk];
};

LMSX_INLINE void gather(const unsigned char* pixels, int32_t columns, int32_t n, const Positions& p, Neighbours& q)
{
    for (int32_t j = 0; j < n; ++j) {
        const unsigned char* s = pixels + p.offset[j];
        q.p00[j] = s[0];
        q.p10[j] = s[1];
        q.p01[j] = s[columns];
        q.p11[j] = s[columns + 1];
    }
}

// The rounded values, and whether each is to be written as it is (1), not
// at all (0: a neighbour has the fill value) or recomputed exactly because
// it lies too close to a rounding edge (2).
enum : unsigned char { kSkip = 0, kTake = 1, kRecompute = 2 };
static_assert(kTake + 1 == kRecompute);

LMSX_INLINE void estimate(const Positions& p, const Neighbours& q, int32_t n, unsigned char fill,
                          unsigned char* value, unsigned char* action)
{
    constexpr double kThird = 1.0 / 3.0;
    for (int32_t j = 0; j < n; ++j) {
        const double fx = p.fx[j];
        const double fy = p.fy[j];
        const double gx = 1.0 - fx;
        const double gy = 1.0 - fy;
        const double p00 = q.p00[j];
        const double p10 = q.p10[j];
        const double p01 = q.p01[j];
        const double p11 = q.p11[j];
        // Each neighbour loses the area to its own corner: the bilinear
        // mix with the corners exchanged.
        const double lost = fy * (fx * p00 + gx * p10) + gy * (fx * p01 + gx * p11);
        const double v = (p00 + p10 + p01 + p11 - lost) * kThird + 0.5;
        const int32_t whole = static_cast<int32_t>(v);
        const double fraction = v - whole;
        const bool edge = (fraction < kMargin) | (fraction > 1.0 - kMargin);
        const bool filled = (q.p00[j] == fill) | (q.p10[j] == fill) | (q.p01[j] == fill) | (q.p11[j] == fill);
        value[j] = static_cast<unsigned char>(whole);
        action[j] = static_cast<unsigned char>(!filled * (kTake + edge));
    }
}

}  // namespace

LMSX_PIXEL_LOOP void interpolateTurnedRow(const unsigned char* pixels, int32_t columns, int32_t rows,
                                          const TurnRow& row, unsigned char* out, int32_t count, unsigned char fill)
{
    // With a turn in (0, 90) degrees the products grow with the column, so
    // x rises and y falls along the row (rounding keeps the order): the
    // positions inside the image form one run.
    const double maxX = columns - 1;
    const double maxY = rows - 1;
    const int32_t begin = firstOf(0, count, [&](int32_t i) {
        return positionX(row, i) >= kTiny && positionY(row, i) < maxY;
    });
    const int32_t end = firstOf(begin, count, [&](int32_t i) {
        return !(positionX(row, i) < maxX && positionY(row, i) >= kTiny);
    });
    Positions p;
    Neighbours q;
    unsigned char value[kChunk];
    unsigned char action[kChunk];
    for (int32_t first = begin; first < end; first += kChunk) {
        const int32_t n = std::min(kChunk, end - first);
        locate(row, first, n, columns, p);
        gather(pixels, columns, n, p, q);
        estimate(p, q, n, fill, value, action);
        for (int32_t j = 0; j < n; ++j) {
            if (action[j] == kTake)
                out[first + j] = value[j];
            else if (action[j] == kRecompute)
                out[first + j] = interpolateRounded(pixels, columns, rows, positionX(row, first + j),
                                                    positionY(row, first + j), fill);
        }
    }
}

}  // namespace lmsx::raster
