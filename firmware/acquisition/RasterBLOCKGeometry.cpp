// RasterBLOCK: whole-block geometry (resize, transposition, rotation).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "acquisition/PlanarTILE.h"
#include "acquisition/RasterBLOCK.h"
#include "acquisition/RasterInterpolation.h"

namespace lmsx {

namespace {

constexpr double kBlockTiny = 1e-12;
constexpr double kDegreesToRadians = 0.017453292519944444;

unsigned char* allocate(size_t pixels) { return new (std::nothrow) unsigned char[pixels + 1]; }

}  // namespace

int32_t RasterBLOCK::resize(int32_t columns, int32_t rows, bool average, unsigned char fill)
{
    if (!isValid() || rows < 1 || rows > kMaxRows || columns < 1 || columns > kMaxColumns)
        return 0;
    const size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // Allocated before the averaging, which overwrites the old pixels, so that a failure here
    // returns with the block unchanged.
    unsigned char* buffer = allocate(n);
    if (buffer == nullptr)
        return 0;
    buffer[n] = 0;

    // The ratios round down: 100 columns to 30 gives 3, and 20 to 30 gives 0, which like 1 means
    // no averaging. Rounding down also ensures that the averages fill the new width, here 100 / 3
    // = 33 groups for 30 columns.
    const int32_t fx = average ? cols_ / columns : 1;
    const int32_t fy = average ? rows_ / rows : 1;
    if (fx > 1) {
        // Each complete group of fx pixels of a row, rounded, to the next
        // place from the row's start; a short group at the end is dropped.
        for (int32_t y = 0; y < rows_; ++y) {
            unsigned char* p = getRowPtr(y);
            for (int32_t g = 0; g < cols_ / fx; ++g) {
                int32_t sum = 0;
                for (int32_t i = 0; i < fx; ++i)
                    sum += p[g * fx + i];
                // Writing in place is possible because g never passes g * fx, the first pixel of
                // its own group. Adding fx / 2 rounds half up: a sum of 10 over 4 pixels gives 12
                // / 4 = 3.
                p[g] = static_cast<unsigned char>((sum + fx / 2) / fx);
            }
        }
    }
    if (fy > 1) {
        std::vector<int32_t> sums(static_cast<size_t>(cols_));
        for (int32_t g = 0; g < rows_ / fy; ++g) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int32_t i = 0; i < fy; ++i) {
                const unsigned char* p = getRowPtr(g * fy + i);
                for (int32_t x = 0; x < cols_; ++x)
                    sums[static_cast<size_t>(x)] += p[x];
            }
            // For g = 0 this is also one of the rows just summed, so it may be written only once
            // the sums are complete.
            unsigned char* out = getRowPtr(g);
            for (int32_t x = 0; x < cols_; ++x)
                out[x] = static_cast<unsigned char>((sums[static_cast<size_t>(x)] + fy / 2) / fy);
        }
    }

    // Columns past the averaged groups still hold old values; they lie beyond the new width and
    // are cut off here.
    const int32_t kept = std::min(cols_, columns);
    for (int32_t y = 0; y < rows; ++y) {
        unsigned char* out = buffer + static_cast<size_t>(y) * static_cast<size_t>(columns);
        if (y >= rows_) {
            std::memset(out, fill, static_cast<size_t>(columns));
            continue;
        }
        std::memcpy(out, getRowPtr(y), static_cast<size_t>(kept));
        std::memset(out + kept, fill, static_cast<size_t>(columns - kept));
    }
    adopt(buffer, columns, rows);
    return 1;
}

int32_t RasterBLOCK::transpose(unsigned char* scratch, int32_t scratchSize)
{
    if (!isValid() || rows_ > kMaxColumns || cols_ > kMaxRows)
        return 0;
    // The result is written back through pixels_, so borrowed pixels are copied first and the
    // creator's buffer stays as it is.
    if (!own())
        return 0;
    const int32_t n = getNumPixels();
    // The scratch buffer needs room for the n pixels but not for a spare byte, as it is never
    // adopted.
    const bool useScratch = scratch != nullptr && scratchSize >= n;
    unsigned char* work = useScratch ? scratch : allocate(static_cast<size_t>(n));
    if (work == nullptr)
        return 0;
    for (int32_t i = 0; i < rows_; ++i) {
        const unsigned char* row = getRowPtr(i);
        for (int32_t j = 0; j < cols_; ++j)
            work[static_cast<size_t>(j) * static_cast<size_t>(rows_) + static_cast<size_t>(i)] = row[j];
    }
    // Comes after the loop, which still needs the old stride. The pixel count is unchanged, so the
    // same buffer holds the result. In a block of 4 columns and 3 rows, pixel (2, 1) moves from
    // offset 6 to 2 * 3 + 1 = 7.
    std::swap(cols_, rows_);
    std::memcpy(pixels_, work, static_cast<size_t>(n));
    if (!useScratch)
        delete[] work;
    return 1;
}

// Splits the angle into a half turn, a quarter turn and a rest below 90 degrees, so that only the
// rest is interpolated. For example 300 degrees becomes a half turn (120 left), a quarter turn (30
// left) and an interpolated turn by 30.
int32_t RasterBLOCK::rotate(double degrees, unsigned char fill, unsigned char* scratch, int32_t scratchSize)
{
    // A non-finite angle would never come into range (and NaN has no image).
    if (!isValid() || !std::isfinite(degrees))
        return 0;
    // Bounds the loops below to about a thousand steps.
    if (std::fabs(degrees) > 360.0e3)
        degrees = std::fmod(degrees, 360.0);
    while (degrees < 0.0)
        degrees += 360.0;
    while (degrees >= 360.0)
        degrees -= 360.0;

    tagRECT box;
    // The limit lies just under 180, so the remainder can come out slightly negative; the test
    // against kBlockTiny counts that as finished.
    if (degrees > 179.999999999999) {
        getBoundingBox(box);
        flipCols(box);
        flipRows(box);
        degrees -= 180.0;
        if (degrees <= kBlockTiny)
            return 1;
    }
    if (degrees > 89.999999999999) {
        if (!transpose(scratch, scratchSize))
            return 0;
        // Fetched again because transpose has exchanged the counts. Transposing and then mirroring
        // left to right makes a clockwise quarter turn.
        getBoundingBox(box);
        flipCols(box);
        degrees -= 90.0;
    }
    if (degrees <= kBlockTiny)
        return 1;

    if (!own())
        return 0;
    const double r = degrees * kDegreesToRadians;
    const double s = std::sin(r);
    const double c = std::cos(r);

    // The result's size: the extremes of the block's corners turned by -r.
    getBoundingBox(box);
    PlanarTILE tile;
    tile.setup(box, 0);
    // Centring on the origin makes opposite corners round to opposite values, which gives odd
    // sizes. A 100 x 50 block turned by 30 degrees reaches 43.3 + 12.5 = 55.8 sideways, rounded to
    // 56, hence 113 columns.
    tile.set_Center(0.0, 0.0);
    tile.set_Angle(-r);
    PlanarPOINT corners[4];
    PlanarPOINT ordered[4];
    tile.get_Corners(corners, ordered);
    const int64_t columns = int64_t{ordered[1].get_rounded_X()} - ordered[3].get_rounded_X() + 1;
    const int64_t rows = int64_t{ordered[0].get_rounded_Y()} - ordered[2].get_rounded_Y() + 1;
    if (columns > kMaxColumns || rows > kMaxRows)
        return 0;
    const size_t n = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    unsigned char* buffer = allocate(n);
    if (buffer == nullptr)
        return 0;
    std::memset(buffer, fill, n + 1);

    // Each output pixel, y upwards about the centres, takes the source value
    // at its position turned back counter-clockwise. The products of the
    // column offsets are the same for every row: made once.
    const int32_t halfColumns = static_cast<int32_t>(columns / 2);
    const int32_t halfRows = static_cast<int32_t>(rows / 2);
    std::vector<double> xc(static_cast<size_t>(columns));
    std::vector<double> xs(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) {
        // The offsets run symmetrically about 0, from -56 to 56 for 113 columns.
        const double px = i - halfColumns;
        xc[static_cast<size_t>(i)] = px * c;
        xs[static_cast<size_t>(i)] = px * s;
    }
    // turn points into xc and xs, so neither vector may be resized before the last row is done.
    // Between rows just ys and yc change.
    raster::TurnRow turn{xc.data(), xs.data(), 0.0, 0.0, static_cast<double>(cols_ / 2),
                         static_cast<double>(rows_ / 2)};
    for (int32_t k = 0; k < rows; ++k) {
        // Row 0 is the top of the image and gets the greatest y, as the tile's angles assume y
        // upwards.
        const double py = halfRows - k;
        turn.ys = py * s;
        turn.yc = py * c;
        raster::interpolateTurnedRow(pixels_, cols_, rows_, turn,
                                     buffer + static_cast<size_t>(k) * static_cast<size_t>(columns),
                                     static_cast<int32_t>(columns), fill);
    }
    // Must come last, since the interpolation reads the old pixels and counts.
    adopt(buffer, static_cast<int32_t>(columns), static_cast<int32_t>(rows));
    return 1;
}

}  // namespace lmsx
