// RasterBLOCK: pixel operations on rectangles, correlation and sampling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "acquisition/RasterBLOCK.h"
#include "acquisition/RasterInterpolation.h"
#include "acquisition/RasterMoments.h"
#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx {

namespace {

// Whole-row operations of the rectangle ops: the row pointer at (left, y)
// and the clipped width.
template <class Op>
void forEachRow(const RasterBLOCK& block, const tagRECT& r, Op op)
{
    // The rectangle's right and bottom belong to it, hence the + 1 here and the <= in the loop.
    // getPixPtr hands out a writable pointer even from a const block, so reading methods can share
    // this helper.
    const int32_t width = r.right - r.left + 1;
    for (int32_t y = r.top; y <= r.bottom; ++y)
        op(block.getPixPtr(r.left, y), width, y);
}

}  // namespace

int32_t RasterBLOCK::replace(const tagRECT& rect, unsigned char low, unsigned char high, unsigned char value)
{
    tagRECT r;
    if (!clip(rect, r))
        return 0;
    forEachRow(*this, r, [&](unsigned char* p, int32_t width, int32_t) {
        for (int32_t x = 0; x < width; ++x) {
            // Both limits are included. With low above high no pixel matches, and the call still
            // returns 1.
            if (p[x] >= low && p[x] <= high)
                p[x] = value;
        }
    });
    return 1;
}

int32_t RasterBLOCK::flipCols(const tagRECT& rect)
{
    tagRECT r;
    if (!clip(rect, r))
        return 0;
    forEachRow(*this, r, [](unsigned char* p, int32_t width, int32_t) { std::reverse(p, p + width); });
    return 1;
}

int32_t RasterBLOCK::flipRows(const tagRECT& rect)
{
    tagRECT r;
    if (!clip(rect, r))
        return 0;
    const int32_t width = r.right - r.left + 1;
    // Swaps pairs of rows from the outside in. For rows 0 to 4 it exchanges 0 with 4 and 1 with 3;
    // the middle row stays.
    for (int32_t upper = r.top, lower = r.bottom; upper < lower; ++upper, --lower)
        std::swap_ranges(getPixPtr(r.left, upper), getPixPtr(r.left, upper) + width, getPixPtr(r.left, lower));
    return 1;
}

int32_t RasterBLOCK::slide(const tagRECT& rect, int32_t dx, int32_t dy, unsigned char fill)
{
    tagRECT r;
    if (!clip(rect, r))
        return 0;
    const int64_t w = int64_t{r.right} - r.left + 1;
    const int64_t h = int64_t{r.bottom} - r.top + 1;
    // Shifts of the whole extent or more leave nothing to move.
    const int64_t sx = std::min<int64_t>(std::abs(int64_t{dx}), w);
    const int64_t sy = std::min<int64_t>(std::abs(int64_t{dy}), h);
    // For a width of 10, dx = 3 leaves 7 pixels to move, while 10 or more leaves 0 and the whole
    // row is filled. Working in 64 bits keeps the magnitude of a dx of -2^31 representable.
    const size_t moved = static_cast<size_t>(w - sx);
    if (dx > 0) {
        // Source and target overlap within the row, so this needs memmove, and the fill must
        // follow it because the vacated pixels are still being read.
        forEachRow(*this, r, [&](unsigned char* p, int32_t, int32_t) {
            std::memmove(p + sx, p, moved);
            std::memset(p, fill, static_cast<size_t>(sx));
        });
    } else if (dx < 0) {
        forEachRow(*this, r, [&](unsigned char* p, int32_t, int32_t) {
            std::memmove(p, p + sx, moved);
            std::memset(p + moved, fill, static_cast<size_t>(sx));
        });
    }
    const size_t width = static_cast<size_t>(w);
    const int32_t shift = static_cast<int32_t>(sy);
    if (dy > 0) {
        // Goes from the bottom up so that a row is read before it is overwritten. With rows 0 to 9
        // and a shift of 3, rows 6 down to 0 move to 9 down to 3, then rows 0 to 2 take fill.
        // Different rows do not overlap, so memcpy is enough.
        for (int32_t y = r.bottom - shift; y >= r.top; --y)
            std::memcpy(getPixPtr(r.left, y + shift), getPixPtr(r.left, y), width);
        for (int32_t y = r.top; y < r.top + shift; ++y)
            std::memset(getPixPtr(r.left, y), fill, width);
    } else if (dy < 0) {
        // Moving up needs the opposite order, from the top down, for the same reason.
        for (int32_t y = r.top + shift; y <= r.bottom; ++y)
            std::memcpy(getPixPtr(r.left, y - shift), getPixPtr(r.left, y), width);
        for (int32_t y = r.bottom - shift + 1; y <= r.bottom; ++y)
            std::memset(getPixPtr(r.left, y), fill, width);
    }
    return 1;
}

template <class Op>
int32_t RasterBLOCK::combine(const tagRECT& rect, const RasterBLOCK& other, Op op)
{
    tagRECT r;
    if (!clipWith(rect, other, r))
        return 0;
    // Both values are read before the result is stored, so other may be this same block.
    forEachRow(*this, r, [&](unsigned char* p, int32_t width, int32_t y) {
        const unsigned char* q = other.getPixPtr(r.left, y);
        for (int32_t x = 0; x < width; ++x)
            p[x] = op(p[x], q[x]);
    });
    return 1;
}

int32_t RasterBLOCK::subtractOther(const tagRECT& rect, const RasterBLOCK& other)
{
    return combine(rect, other, [](int a, int b) { return static_cast<unsigned char>(a > b ? a - b : 0); });
}

int32_t RasterBLOCK::addOther(const tagRECT& rect, const RasterBLOCK& other)
{
    // The int parameters let the sum exceed a byte before it is limited: 200 + 100 = 300 becomes
    // 255.
    return combine(rect, other, [](int a, int b) { return static_cast<unsigned char>(std::min(a + b, 255)); });
}

int32_t RasterBLOCK::copyToMinMax(const tagRECT& rect, RasterBLOCK& minimum, RasterBLOCK& maximum) const
{
    tagRECT r;
    if (!clip(rect, r))
        return 0;
    const int32_t w = r.right - r.left + 1;
    const int32_t h = r.bottom - r.top + 1;
    unsigned char start = 0;
    for (RasterBLOCK* out : {&minimum, &maximum}) {
        // Neither output may be this block, because setup drops an output's old pixels before the
        // source is sampled. If the second output fails, the first has already been replaced.
        out->setup(&start, false, depth_, 1, 1);
        if (!out->resize(w, h, false, 0)) {
            out->cleanup();  // never keep the local byte
            return 0;
        }
    }
    // Adding 0.5 before truncation rounds to the nearest grey value. Positions beyond the
    // interpolated range give 0, so the minimum is 0 along the block's outermost rows and columns.
    const auto sample = [this](double x, double y) {
        return static_cast<unsigned char>(raster::interpolate(pixels_, cols_, rows_, x, y, 0) + 0.5);
    };
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        unsigned char* low = minimum.getPixPtr(0, y - r.top);
        unsigned char* high = maximum.getPixPtr(0, y - r.top);
        const unsigned char* p = getPixPtr(r.left, y);
        for (int32_t x = r.left; x <= r.right; ++x) {
            // sample takes block coordinates, while p, low and high are indexed from the left edge
            // of the clipped rectangle.
            const unsigned char around[] = {p[x - r.left], sample(x, y - 0.5), sample(x, y + 0.5), sample(x - 0.5, y),
                                            sample(x + 0.5, y)};
            low[x - r.left] = *std::min_element(std::begin(around), std::end(around));
            high[x - r.left] = *std::max_element(std::begin(around), std::end(around));
        }
    }
    return 1;
}

int32_t RasterBLOCK::calcCorrelation(const tagRECT& rect, const RasterBLOCK& other, double& coefficient) const
{
    tagRECT r;
    if (!clipWith(rect, other, r))
        return 0;
    // Whole-number sums stay below 2^53, so integer accumulation gives the
    // same doubles as accumulating in double precision, in any order.
    raster::PairMoments sums;
    // The lambda just reads through its writable pointer p; this block stays unchanged.
    forEachRow(*this, r, [&](unsigned char* p, int32_t width, int32_t y) {
        raster::addPairMoments(p, other.getPixPtr(r.left, y), width, sums);
    });
    const double n = static_cast<double>(int64_t{r.right - r.left + 1} * (r.bottom - r.top + 1));
    const double a = static_cast<double>(sums.a);
    const double b = static_cast<double>(sums.b);
    // Scaling by n avoids computing means. For the pixel pairs (1, 2) and (3, 6): 2 * 20 - 4 * 8 =
    // 8 here, then (2 * 10 - 16) * (2 * 40 - 64) = 64 for the product, and 8 / sqrt(64) = 1.
    double numerator = n * static_cast<double>(sums.ab) - a * b;
    double product = (n * static_cast<double>(sums.aa) - a * a) * (n * static_cast<double>(sums.bb) - b * b);
    // A flat block makes the product 0, and the lower bound avoids dividing by zero. Four pixels
    // of 10 against 1, 2, 3, 4 give a numerator of 4 * 100 - 40 * 10 = 0, so the coefficient is 0
    // / 1e-6 = 0.
    if (product < 1e-12) {
        product = 1e-12;
        numerator = std::clamp(numerator, -99999.9, 99999.9);
    }
    coefficient = numerator / std::sqrt(product);
    return 1;
}

double RasterBLOCK::calcPixValue(double x, double y, unsigned char fill) const
{
    return isValid() ? raster::interpolate(pixels_, cols_, rows_, x, y, fill) : fill;
}

int32_t RasterBLOCK::calcPixels(unsigned char* out, double length, double x0, double y0, double dx, double dy,
                                unsigned char fill) const
{
    const double maxX = cols_ - 1;
    const double maxY = rows_ - 1;
    // The step length sets the number of samples: length 10 with (3, 4) has step 5 and gives two
    // positions, the start and the start plus (3, 4). The end point itself is not sampled.
    const double step = std::sqrt(dx * dx + dy * dy);
    // A zero (or non-finite) step has no number of steps: nothing is sampled.
    const int32_t steps = isValid() && step > 0.0 && std::isfinite(step) ? roi::toInt32(length / step) : 0;
    int32_t written = 0;
    double x = x0;
    double y = y0;
    for (int32_t i = 0; i < steps; ++i) {
        // A position outside the block writes nothing but still uses up a step, so a line may
        // enter the block late and the count written can be below steps.
        if (x >= 0.0 && x <= maxX && y >= 0.0 && y <= maxY) {
            const double value = raster::interpolate(pixels_, cols_, rows_, x, y, fill);
            // interpolate itself may answer fill, for instance at x = 0, which passes the test
            // above. Flipping the lowest bit (0 to 1, 255 to 254) keeps samples distinct from the
            // terminator, so the first fill byte in out marks the end.
            unsigned char v = static_cast<unsigned char>(value + 0.5);
            if (v == fill)
                v = static_cast<unsigned char>(fill ^ 1);
            out[written++] = v;
        }
        x += dx;
        y += dy;
    }
    // Written even when nothing was sampled, so the result is at least 1. The caller's buffer
    // needs room for the number of steps plus this byte.
    out[written++] = fill;
    return written;
}

}  // namespace lmsx
