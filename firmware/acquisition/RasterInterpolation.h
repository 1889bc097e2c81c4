#pragma once
// The raster blocks' sub-pixel interpolation, inline for the per-pixel loops
// of the rotation and the sampling (internal to RasterBLOCK).
#include <cstdint>

namespace lmsx::raster {

// The value at (x, y) of a columns x rows image: each of the four
// neighbours weighted by one minus the area between the position and its
// own corner, the weights (summing to 3) divided by 3. fill for x outside
// [1e-12, columns - 1), y outside [1e-12, rows - 1) or a neighbour equal
// to fill.
inline double interpolate(const unsigned char* pixels, int32_t columns, int32_t rows, double x, double y,
                          unsigned char fill)
{
    constexpr double kTiny = 1e-12;
    // With x >= 1e-12, the truncation ix >= columns - 1 is the same test as
    // x >= columns - 1, which also keeps huge values from the conversion.
    if (!(x >= kTiny) || x >= columns - 1 || !(y >= kTiny) || y >= rows - 1)
        return fill;
    const int32_t ix = static_cast<int32_t>(x);
    const int32_t iy = static_cast<int32_t>(y);
    const unsigned char* p = pixels + static_cast<int64_t>(iy) * columns + ix;
    const unsigned char p00 = p[0];
    const unsigned char p10 = p[1];
    const unsigned char p01 = p[columns];
    const unsigned char p11 = p[columns + 1];
    if (p00 == fill || p10 == fill || p01 == fill || p11 == fill)
        return fill;
    const double fx = x - ix;
    const double fy = y - iy;
    const double gx = 1.0 - fx;
    const double gy = 1.0 - fy;
    const double a00 = fx * fy;
    const double a10 = gx * fy;
    const double a01 = fx * gy;
    const double a11 = gx * gy;
    const double s = a00 + a10 + a01 + a11;
    return ((1.0 - a00 / s) * p00 + (1.0 - a10 / s) * p10 + (1.0 - a01 / s) * p01 + (1.0 - a11 / s) * p11) / 3.0;
}

// interpolate + 0.5 truncated to a byte: the sampled pixel.
inline unsigned char interpolateRounded(const unsigned char* pixels, int32_t columns, int32_t rows, double x,
                                        double y, unsigned char fill)
{
    return static_cast<unsigned char>(interpolate(pixels, columns, rows, x, y, fill) + 0.5);
}

// One row of a turned image: out[i] = interpolateRounded at
// (originX + (xc[i] - ys), originY - (xs[i] + yc)) for i < count, the
// positions formed with exactly these operations. The bytes are the same as
// interpolateRounded's; only pixels with a value are written, so out must
// hold fill beforehand.
struct TurnRow {
    const double* xc;  // column offset times cos, per output column
    const double* xs;  // column offset times sin
    double ys;         // row offset times sin
    double yc;         // row offset times cos
    double originX;
    double originY;
};
void interpolateTurnedRow(const unsigned char* pixels, int32_t columns, int32_t rows, const TurnRow& row,
                          unsigned char* out, int32_t count, unsigned char fill);

}  // namespace lmsx::raster
