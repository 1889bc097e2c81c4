// RasterBLOCK rotation and correlation against independent computations
// written here: quarter and half turns by index arithmetic, residual turns
// by mapping each output pixel back with a complex rotation and weighting
// the four neighbours by one minus their opposite areas, and Pearson's
// coefficient by the two-pass formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "acquisition/RasterBLOCK.h"

namespace lmsx::raster_block_rotation_test {

using Bytes = std::vector<unsigned char>;

// Pixels lie row after row without padding, y growing downwards. at() checks no bounds, so callers
// must keep x and y inside the picture.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    Bytes pixels;
    unsigned char at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies the pixels out, so the picture stays as it was when the block is turned later. The block
// must hold pixels.
Picture pictureOf(const RasterBLOCK& block)
{
    Picture p{block.getNumCols(), block.getNumRows(), {}};
    p.pixels.assign(block.getPixPtr(0, 0), block.getPixPtr(0, 0) + block.getNumPixels());
    return p;
}

// Pseudo-random pixels in [lo, hi], reproducible.
Picture randomPicture(int32_t width, int32_t height, uint32_t seed, int lo = 1, int hi = 255)
{
    Picture p{width, height, Bytes(static_cast<size_t>(width) * height)};
    for (unsigned char& v : p.pixels) {
        // The unsigned product wraps modulo 2^32, which makes the sequence the same on every
        // platform. The next line uses the top byte because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<unsigned char>(lo + (seed >> 24) % (hi - lo + 1));
    }
    return p;
}

// Clockwise as displayed: the top row becomes the right-hand column.
Picture quarterTurn(const Picture& in)
{
    // Width and height change places. For the 3 x 2 picture 1..6, output (0, 0) reads input (0,
    // 1), which is 4, and output (1, 0) reads input (0, 0), which is 1, so the first row is 4, 1.
    Picture out{in.height, in.width, Bytes(in.pixels.size())};
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] = in.at(y, in.height - 1 - x);
    }
    return out;
}

// Weighted mean of the four pixels around (x, y), or the fill value where the position is too near
// the border or one of the four equals the fill.
double interpolated(const Picture& p, double x, double y, unsigned char fill)
{
    // Keeps ix + 1 and iy + 1 inside the picture, and x and y positive, so that the casts below
    // round down. Column 0 and row 0 themselves already give the fill.
    if (x < 1e-12 || y < 1e-12 || x >= p.width - 1 || y >= p.height - 1)
        return fill;
    const int32_t ix = static_cast<int32_t>(x);
    const int32_t iy = static_cast<int32_t>(y);
    double weighted = 0.0;
    // The four areas add up to 1, so the weights add up to 3 and the division is never by zero.
    double weights = 0.0;
    for (int32_t ny = iy; ny <= iy + 1; ++ny) {
        for (int32_t nx = ix; nx <= ix + 1; ++nx) {
            // This applies even to a neighbour of weight zero, such as the diagonal one when the
            // position is a whole pixel.
            if (p.at(nx, ny) == fill)
                return fill;
            // One minus the area between the sample and the neighbour.
            const double w = 1.0 - std::fabs(x - nx) * std::fabs(y - ny);
            weighted += w * p.at(nx, ny);
            weights += w;
        }
    }
    return weighted / weights;
}

// The residual turn (below a quarter turn) about the integer half-sizes.
// The weights jump where a position crosses a whole pixel, so the angle is
// converted with the firmware's own factor: positions on whole pixels must
// come out the same to the last bit.
Picture residualTurn(const Picture& in, double degrees, unsigned char fill)
{
    // This factor agrees with pi / 180 to 13 digits only; a more exact one could move a position
    // across a whole pixel and change its weights.
    const double r = degrees * 0.017453292519944444;
    const double hw = in.width / 2.0;
    const double hh = in.height / 2.0;
    Picture out;
    // Twice a rounded half-size plus one is always odd, so the result has a true central pixel.
    // The formula needs sine and cosine not to be negative, hence an angle below a quarter turn.
    out.width = 2 * static_cast<int32_t>(std::lround(hw * std::cos(r) + hh * std::sin(r))) + 1;
    out.height = 2 * static_cast<int32_t>(std::lround(hw * std::sin(r) + hh * std::cos(r))) + 1;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // Multiplying by this turns an output offset counterclockwise to its source, which makes the
    // picture itself turn clockwise, as in quarterTurn.
    const std::complex<double> back = std::polar(1.0, r);
    for (int32_t k = 0; k < out.height; ++k) {
        for (int32_t i = 0; i < out.width; ++i) {
            const std::complex<double> offset(i - out.width / 2, out.height / 2 - k);  // y up
            const std::complex<double> source = offset * back;
            // The integer halves make the output's central pixel read source pixel (width / 2,
            // height / 2). The imaginary part is subtracted because rows count downwards.
            const double v = interpolated(in, in.width / 2 + source.real(), in.height / 2 - source.imag(), fill);
            out.pixels[static_cast<size_t>(k) * out.width + i] = static_cast<unsigned char>(v + 0.5);
        }
    }
    return out;
}

// The turn as the firmware splits it: half turn, quarter turn, residual.
Picture expectedTurn(Picture in, double degrees, unsigned char fill)
{
    // fmod keeps the sign of its argument, so a turn is added and reduced again: -45 becomes 315,
    // and 360 becomes 0.
    degrees = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Quarter turns only move pixels, so repeating them loses nothing: 200 degrees is two of them
    // and a residual of 20.
    for (; degrees >= 90.0; degrees -= 90.0)
        in = quarterTurn(in);
    return degrees > 1e-12 ? residualTurn(in, degrees, fill) : in;
}

struct Comparison {
    int32_t differing = 0;
    int worst = 0;
};

// Walks a's pixels and reads b at the same index, so the sizes must agree beforehand. The
// difference is taken as int and cannot wrap.
Comparison compare(const Picture& a, const Picture& b)
{
    Comparison c;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = std::abs(a.pixels[i] - b.pixels[i]);
        c.differing += d != 0;
        c.worst = std::max(c.worst, d);
    }
    return c;
}

TEST(RasterBLOCKRotation, QuarterAndHalfTurnsAreExact)
{
    const Bytes source = {1, 2, 3, 4, 5, 6};  // 3 x 2
    struct Case {
        double degrees;
        int32_t columns, rows;
        Bytes want;
    };
    const Case cases[] = {
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {-90, 2, 3, {3, 6, 2, 5, 1, 4}},
        {360, 3, 2, {1, 2, 3, 4, 5, 6}},
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {-720, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        Bytes pixels = source;
        RasterBLOCK block(pixels.data(), true, 8, 3, 2);
        // Exactly as many bytes as the picture has pixels; the other tests pass no scratch at all.
        unsigned char scratch[6];
        ASSERT_EQ(block.rotate(c.degrees, 0, scratch, sizeof scratch), 1) << c.degrees;
        EXPECT_EQ(block.getNumCols(), c.columns) << c.degrees;
        EXPECT_EQ(block.getNumRows(), c.rows) << c.degrees;
        EXPECT_EQ(pictureOf(block).pixels, c.want) << c.degrees;
    }
}

TEST(RasterBLOCKRotation, ResidualTurnsMatchTheIndependentRendering)
{
    struct Case {
        int32_t width, height;
        double degrees;
        unsigned char fill;
    };
    // The pictures span 1 to 255, so the fills 255 and 7 can also occur as pixels and reach the
    // rule for fill-valued neighbours.
    const Case cases[] = {
        {31, 23, 17.3, 0}, {31, 23, 200.0, 0}, {40, 17, 300.0, 255}, {25, 25, -45.0, 0}, {12, 30, 89.5, 7},
    };
    for (const Case& c : cases) {
        const Picture source = randomPicture(c.width, c.height, 99u + static_cast<uint32_t>(c.width));
        Picture lent = source;  // exact half turns mirror a borrowed image in place
        RasterBLOCK block(lent.pixels.data(), false, 8, c.width, c.height);
        ASSERT_EQ(block.rotate(c.degrees, c.fill, nullptr, 0), 1) << c.degrees;
        EXPECT_TRUE(block.isOwner());
        const Picture want = expectedTurn(source, c.degrees, c.fill);
        const Picture got = pictureOf(block);
        // The sizes are asserted because compare indexes both pictures alike.
        ASSERT_EQ(got.width, want.width) << c.degrees;
        ASSERT_EQ(got.height, want.height) << c.degrees;
        // The weights are summed in another order: a value at a rounding
        // edge may differ by one.
        const Comparison d = compare(got, want);
        EXPECT_LE(d.worst, 1) << c.degrees;
        // At most one pixel in 200 may differ: the 31 x 23 picture at 17.3 degrees becomes 37 x
        // 33, which allows 6.
        EXPECT_LE(d.differing, got.width * got.height / 200) << c.degrees;
    }
}

TEST(RasterBLOCKRotation, ThirtyDegreesOfTheImagerFrame)
{
    Picture source = randomPicture(640, 480, 7u, 20, 235);
    RasterBLOCK block(source.pixels.data(), false, 8, 640, 480);
    ASSERT_EQ(block.rotate(30.0, 0, nullptr, 0), 1);
    // 320 cos 30 + 240 sin 30 = 397.1 gives 2 * 397 + 1 = 795 columns; 320 sin 30 + 240 cos 30 =
    // 367.8 gives 2 * 368 + 1 = 737 rows.
    EXPECT_EQ(block.getNumCols(), 795);
    EXPECT_EQ(block.getNumRows(), 737);
    const Picture got = pictureOf(block);
    // Fill around the turned image, the source's centre in the middle.
    EXPECT_EQ(got.at(0, 0), 0);
    EXPECT_EQ(got.at(794, 736), 0);
    // The centre maps to the whole pixel (320, 240), where the diagonal neighbour (321, 241) has
    // area 1 and so weight 0, leaving three equal weights.
    EXPECT_EQ(got.at(397, 368), static_cast<unsigned char>((source.at(320, 240) + source.at(321, 240) +
                                                             source.at(320, 241)) / 3.0 + 0.5));
    const Comparison d = compare(got, residualTurn(source, 30.0, 0));
    EXPECT_LE(d.worst, 1);
    EXPECT_LE(d.differing, 795 * 737 / 200);
    // The untouched source was borrowed.
    EXPECT_EQ(source.pixels, randomPicture(640, 480, 7u, 20, 235).pixels);
}

TEST(RasterBLOCKRotation, RefusesWhatItCannotTurn)
{
    RasterBLOCK empty;
    EXPECT_EQ(empty.rotate(30.0, 0, nullptr, 0), 0);

    // A non-finite angle would never be brought into range.
    Picture source = randomPicture(5, 4, 3u);
    RasterBLOCK block(source.pixels.data(), true, 8, 5, 4);
    for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(block.rotate(angle, 0, nullptr, 0), 0);
        EXPECT_EQ(pictureOf(block).pixels, source.pixels);
    }
    // A huge angle is reduced by whole turns at once.
    EXPECT_EQ(block.rotate(360.0 * 1e12, 0, nullptr, 0), 1);
    // 3.6e14 is below 2^53, so the double is exact and leaves no residual angle.
    EXPECT_EQ(pictureOf(block).pixels, source.pixels);

    // A result of more than 31999 rows is refused; the image is kept.
    Bytes column(40000, 50);
    RasterBLOCK tall(column.data(), true, 8, 1, 40000);
    // Ten degrees would need 2 * 19696 + 1 = 39393 rows.
    EXPECT_EQ(tall.rotate(10.0, 0, nullptr, 0), 0);
    EXPECT_EQ(tall.getNumCols(), 1);
    EXPECT_EQ(tall.getNumRows(), 40000);
}

// The rectangle includes its right and bottom edges and must already be clipped to both pictures.
// A flat picture would make the divisor zero, so the flat rasters below are checked against a
// plain 0 instead.
double pearson(const Picture& a, const Picture& b, const tagRECT& r)
{
    double ma = 0.0;
    double mb = 0.0;
    const double n = static_cast<double>(r.right - r.left + 1) * (r.bottom - r.top + 1);
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        for (int32_t x = r.left; x <= r.right; ++x) {
            ma += a.at(x, y);
            mb += b.at(x, y);
        }
    }
    ma /= n;
    mb /= n;
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        for (int32_t x = r.left; x <= r.right; ++x) {
            ab += (a.at(x, y) - ma) * (b.at(x, y) - mb);
            aa += (a.at(x, y) - ma) * (a.at(x, y) - ma);
            bb += (b.at(x, y) - mb) * (b.at(x, y) - mb);
        }
    }
    return ab / std::sqrt(aa * bb);
}

TEST(RasterBLOCKCorrelation, MatchesTheTwoPassCoefficient)
{
    Picture a = randomPicture(64, 48, 11u, 0, 255);
    Picture noise = randomPicture(64, 48, 12u, 0, 255);
    Picture b = a;
    for (size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = static_cast<unsigned char>((a.pixels[i] + noise.pixels[i]) / 2);
    // A linear image of a with slope -1, so its coefficient with a must be -1.
    Picture negative = a;
    for (unsigned char& v : negative.pixels)
        v = static_cast<unsigned char>(255 - v);

    const RasterBLOCK blockA(a.pixels.data(), false, 8, 64, 48);
    const RasterBLOCK blockB(b.pixels.data(), false, 8, 64, 48);
    const RasterBLOCK blockNoise(noise.pixels.data(), false, 8, 64, 48);
    const RasterBLOCK blockNegative(negative.pixels.data(), false, 8, 64, 48);

    struct Case {
        const char* name;
        const RasterBLOCK& other;
        const Picture& picture;
        // rect goes to the firmware as it is; clipped is the part inside the 64 x 48 blocks, which
        // pearson needs as it does no clipping.
        tagRECT rect, clipped;
    };
    const Case cases[] = {
        {"related", blockB, b, {0, 0, 63, 47}, {0, 0, 63, 47}},
        {"unrelated", blockNoise, noise, {0, 0, 63, 47}, {0, 0, 63, 47}},
        {"inner", blockB, b, {10, 5, 40, 30}, {10, 5, 40, 30}},
        {"clipped", blockB, b, {-10, 40, 100, 100}, {0, 40, 63, 47}},
    };
    for (const Case& c : cases) {
        double coefficient = 0.0;
        ASSERT_EQ(blockA.calcCorrelation(c.rect, c.other, coefficient), 1) << c.name;
        EXPECT_NEAR(coefficient, pearson(a, c.picture, c.clipped), 1e-9) << c.name;
    }

    double self = 0.0;
    blockA.calcCorrelation(tagRECT{0, 0, 63, 47}, blockA, self);
    EXPECT_NEAR(self, 1.0, 1e-12);
    double opposite = 0.0;
    blockA.calcCorrelation(tagRECT{0, 0, 63, 47}, blockNegative, opposite);
    EXPECT_NEAR(opposite, -1.0, 1e-12);
}

TEST(RasterBLOCKCorrelation, FlatRastersGiveZeroAndMismatchedBlocksNothing)
{
    Bytes flat1(20 * 10, 80);
    Bytes flat2(20 * 10, 140);
    const RasterBLOCK a(flat1.data(), false, 8, 20, 10);
    const RasterBLOCK b(flat2.data(), false, 8, 20, 10);
    // No coefficient can be 5, so the value shows whether a call wrote its result.
    double coefficient = 5.0;
    ASSERT_EQ(a.calcCorrelation(tagRECT{0, 0, 19, 9}, b, coefficient), 1);
    EXPECT_EQ(coefficient, 0.0);

    Bytes small(10 * 10, 1);
    const RasterBLOCK narrow(small.data(), false, 8, 10, 10);
    // Set again because the successful call above stored 0; the three refused calls must leave it
    // alone.
    coefficient = 5.0;
    EXPECT_EQ(a.calcCorrelation(tagRECT{0, 0, 19, 9}, narrow, coefficient), 0);
    EXPECT_EQ(a.calcCorrelation(tagRECT{0, 0, 19, 9}, RasterBLOCK(), coefficient), 0);
    // Starts at column 30, beyond the last column 19, so nothing is left after clipping.
    EXPECT_EQ(a.calcCorrelation(tagRECT{30, 0, 40, 9}, b, coefficient), 0);
    EXPECT_EQ(coefficient, 5.0);
}

}  // namespace lmsx::raster_block_rotation_test
