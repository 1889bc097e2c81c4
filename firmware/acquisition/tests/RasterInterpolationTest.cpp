// The turned-row sampler against the step-by-step interpolation it stands
// in for: the bytes must be the same, including values that lie a few
// units in the last place beside a rounding edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "acquisition/RasterBLOCK.h"
#include "acquisition/RasterInterpolation.h"

namespace lmsx::raster_interpolation_test {

using Bytes = std::vector<unsigned char>;

struct LcgPixels {
    uint32_t seed;
    uint32_t next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    double unit() { return next() / 16777216.0; }  // [0, 1)
};

// The sampler's byte at one position (x, y), through a row of one column.
unsigned char sampledAt(const Bytes& pixels, int32_t columns, int32_t rows, double x, double y, unsigned char fill)
{
    const double xc = x;
    const double xs = -y;
    const raster::TurnRow row{&xc, &xs, 0.0, 0.0, 0.0, 0.0};
    unsigned char out = fill;
    raster::interpolateTurnedRow(pixels.data(), columns, rows, row, &out, 1, fill);
    return out;
}

// Neighbours and a column fraction at random; the row fraction that puts
// the value on a half (a rounding edge) is probed a few units in the last
// place either side, where a shortcut's rounding decides the byte.
TEST(RasterInterpolation, ValuesBesideRoundingEdgesAreExact)
{
    LcgPixels random{2024u};
    int32_t probed = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // 3 x 3, the neighbours at (0, 0) to (1, 1): positions below 1 keep
        // every bit of their fractions.
        Bytes pixels(9, 100);
        for (int32_t at : {0, 1, 3, 4})
            pixels[static_cast<size_t>(at)] = static_cast<unsigned char>(1 + random.next() % 255);
        const double x = 1e-6 + random.unit() * 0.999;
        const auto value = [&](double y) { return raster::interpolate(pixels.data(), 3, 3, x, y, 0); };
        const double top = value(1e-12);
        const double bottom = value(0.999999);
        const double edge = std::floor(std::fmax(top, bottom) - 0.5) + 0.5;
        if (edge < std::fmin(top, bottom) || std::fabs(bottom - top) < 1e-3)
            continue;
        const double onEdge = 1e-12 + (edge - top) / (bottom - top) * (0.999999 - 1e-12);
        double y = onEdge;
        for (int step = 0; step < 40; ++step)
            y = std::nextafter(y, 0.0);
        for (int step = -40; step <= 40; ++step, y = std::nextafter(y, 1.0)) {
            ++probed;
            ASSERT_EQ(sampledAt(pixels, 3, 3, x, y, 0), raster::interpolateRounded(pixels.data(), 3, 3, x, y, 0))
                << "neighbours " << int{pixels[0]} << " " << int{pixels[1]} << " " << int{pixels[3]} << " "
                << int{pixels[4]} << " at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(probed, 10000);  // the edges were reached, not skipped
}

// Positions the sampler must leave alone (fill), and plain ones.
TEST(RasterInterpolation, BordersAndFillNeighboursLeaveTheFill)
{
    const Bytes pixels = {10, 20, 30, 40,  //
                          50, 7,  70, 80,  //
                          90, 95, 99, 120};
    struct Case {
        double x, y;
        unsigned char fill;
    };
    const Case cases[] = {
        {0.0, 1.0, 0},     {1e-13, 1.0, 0}, {1e-12, 0.5, 0}, {3.0, 1.0, 0},   {2.999, 1.0, 0},
        {1.0, 2.0, 0},     {1.5, 1.999, 0}, {1.5, 0.5, 7},   {0.5, 0.5, 7},   {2.5, 1.5, 7},
        {0.25, 1.25, 200}, {2.75, 0.1, 0},  {-3.0, 1.0, 0},  {1.0, -1e9, 0}, {1e9, 1.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampledAt(pixels, 4, 3, c.x, c.y, c.fill),
                  raster::interpolateRounded(pixels.data(), 4, 3, c.x, c.y, c.fill))
            << "(" << c.x << ", " << c.y << ") fill " << int{c.fill};
    }
}

// Whole turns: every byte as the step-by-step rule gives it, with fill
// values inside the image and the runs of positions inside it found per
// row.
TEST(RasterInterpolation, TurnedImagesMatchTheStepByStepRule)
{
    struct Case {
        int32_t width, height;
        double degrees;
        unsigned char fill;
    };
    const Case cases[] = {
        {640, 480, 30.0, 0}, {97, 61, 0.01, 0}, {61, 97, 45.0, 9}, {33, 40, 89.9, 255}, {2, 2, 10.0, 0},
    };
    for (const Case& c : cases) {
        LcgPixels random{static_cast<uint32_t>(c.width * 7 + c.height)};
        Bytes source(static_cast<size_t>(c.width) * c.height);
        for (unsigned char& v : source)
            v = static_cast<unsigned char>(random.next() % 16 == 0 ? c.fill : random.next());
        Bytes lent = source;
        RasterBLOCK block(lent.data(), false, 8, c.width, c.height);
        ASSERT_EQ(block.rotate(c.degrees, c.fill, nullptr, 0), 1) << c.degrees;

        const double r = c.degrees * 0.017453292519944444;
        const double s = std::sin(r);
        const double cs = std::cos(r);
        const int32_t columns = block.getNumCols();
        const int32_t rows = block.getNumRows();
        int32_t differing = 0;
        for (int32_t k = 0; k < rows; ++k) {
            const double py = rows / 2 - k;
            for (int32_t i = 0; i < columns; ++i) {
                const double px = i - columns / 2;
                const double rx = px * cs - py * s;
                const double ry = px * s + py * cs;
                const unsigned char want =
                    raster::interpolateRounded(source.data(), c.width, c.height, c.width / 2 + rx, c.height / 2 - ry,
                                               c.fill);
                differing += *block.getPixPtr(i, k) != want;
            }
        }
        EXPECT_EQ(differing, 0) << c.width << " x " << c.height << " by " << c.degrees;
    }
}

}  // namespace lmsx::raster_interpolation_test
