/*
 * Turns grey images into edge points along two routes. In one, findEdges stores magnitude and
 * direction for the pixels of a region, and thinEdges keeps the maxima across each edge;
 * computeMagnitudeAndDirection fills the same pair of images from finished gradients. In the
 * other, findEdgesGEO runs applySobelFilter over the whole image and compares the gradient
 * components directly, without a direction code. Both thinnings append to the caller's vector
 * without clearing it. Border pixels yield no new points, since both the Sobel operator and the
 * neighbour tests need pixels on every side.
 */
#include "vision/ImageProcessing/EdgeFunctions.h"

#include <cstdlib>
#include <vector>

#include "vision/ImageProcessing/ImageOperationSupport.h"
#include "vision/Math/Trigonometry.h"
#include "vision/Utility/PixelLoops.h"

namespace lmsx {

namespace {

struct Gradient {
    int gx;
    int gy;
};

// Sobel at an interior pixel of a row-major image.
LMSX_INLINE Gradient sobelAt(const unsigned char* centre, int32_t stride)
{
    // The neighbours are read unchecked, so centre must not lie on the border. Each component
    // stays within -1020 to 1020: the weights on either side add up to 4 and a pixel is at most
    // 255.
    const unsigned char* up = centre - stride;
    const unsigned char* down = centre + stride;
    const int gx = (up[1] + 2 * centre[1] + down[1]) - (up[-1] + 2 * centre[-1] + down[-1]);
    const int gy = (down[-1] + 2 * down[0] + down[1]) - (up[-1] + 2 * up[0] + up[1]);
    return {gx, gy};
}

// Totals of |gx| and |gy| carried from row to row, from which applySobelFilter forms its means.
struct AbsoluteSums {
    uint64_t x = 0;
    uint64_t y = 0;
};

// One interior row: gradients into gxRow[1 .. width-2], gyRow likewise.
// Separable: the column sums up + 2 centre + down and the differences
// down - up (16 bits hold both) are made once per column into the two
// scratch rows of width values, then combined along the row. The absolute
// values are summed in a last pass over the row just written.
LMSX_PIXEL_LOOP void sobelRow(const unsigned char* row, int32_t width, int16_t* across, int16_t* along, short* gxRow,
                              short* gyRow, AbsoluteSums& sums)
{
    const unsigned char* up = row - width;
    const unsigned char* down = row + width;
    // The border columns take part here because the interior pixels next to them need their sums.
    // For a step from 0 to 100 between columns 4 and 5, across is 0 in column 4 and 400 in column
    // 5, so gx becomes 400 in both columns while along stays 0.
    for (int32_t x = 0; x < width; ++x) {
        across[x] = static_cast<int16_t>(up[x] + 2 * row[x] + down[x]);
        along[x] = static_cast<int16_t>(down[x] - up[x]);
    }
    for (int32_t x = 1; x < width - 1; ++x) {
        gxRow[x] = static_cast<short>(across[x + 1] - across[x - 1]);
        gyRow[x] = static_cast<short>(along[x - 1] + 2 * along[x] + along[x + 1]);
    }
    // With values up to 1020, a row of about four million pixels still fits in 32 bits; only the
    // row totals go into the 64-bit sums.
    uint32_t sumX = 0;
    uint32_t sumY = 0;
    for (int32_t x = 1; x < width - 1; ++x) {
        sumX += static_cast<uint16_t>(gxRow[x] < 0 ? -gxRow[x] : gxRow[x]);
        sumY += static_cast<uint16_t>(gyRow[x] < 0 ? -gyRow[x] : gyRow[x]);
    }
    sums.x += sumX;
    sums.y += sumY;
}

// The first and last rows; the row loop zeroes the two border columns
// while each row is at hand.
template <class T>
void clearTopAndBottom(Image<T>& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    std::fill(image.pixels, image.pixels + w, T{});
    std::fill(image.pixels + static_cast<size_t>(h - 1) * w, image.pixels + static_cast<size_t>(h) * w, T{});
}

// False for every position when the image is less than three pixels wide or high.
bool isInterior(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2;
}

// The two neighbours across an edge of direction d, as (dx, dy) of A; B is
// the opposite neighbour.
void acrossEdge(unsigned d, int& ax, int& ay)
{
    // The codes fall into four pairs of sectors, and a direction and its opposite, 128 apart,
    // select the same neighbours. Codes around 64 and 192 compare above and below, those around 0
    // and 128 left and right. Codes 17 to 47 point down and right, so A is the upper left
    // neighbour; the remaining ones, such as 96, point down and left or up and right, so A is the
    // upper right one.
    if ((d >= 48 && d <= 80) || (d >= 176 && d <= 208)) {
        ax = 0;
        ay = -1;
    } else if (d >= 240 || d <= 16 || (d >= 112 && d <= 144)) {
        ax = -1;
        ay = 0;
    } else if ((d > 16 && d < 48) || (d > 144 && d < 176)) {
        ax = -1;
        ay = -1;
    } else {
        ax = 1;
        ay = -1;
    }
}

int thinGradientComponents(const Image<short>& gx, const Image<short>& gy, unsigned short threshold,
                           std::vector<EdgePoint>& points)
{
    if (gx.width != gy.width || gx.height != gy.height)
        return 1;
    const int32_t w = gx.width;
    const int32_t h = gx.height;
    // Room for one pixel in ten is only an estimate; the vector grows if more points are found.
    points.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) / 10);
    const int t = threshold;
    for (int32_t y = 1; y < h - 1; ++y) {
        const short* rowX = gx.pixels + static_cast<size_t>(y) * w;
        const short* rowY = gy.pixels + static_cast<size_t>(y) * w;
        for (int32_t x = 1; x < w - 1; ++x) {
            const int ax = std::abs(static_cast<int>(rowX[x]));
            const int ay = std::abs(static_cast<int>(rowY[x]));
            bool keep = false;
            // The larger component decides which axis is compared, and a tie goes to the column
            // test. A pixel that enters this branch and fails is not tried along its column.
            if (ax >= t && ay < ax) {
                // The uneven comparison keeps one point of a two-pixel plateau: for |gx| of 0,
                // 400, 400, 0 the first 400 passes and the second fails against its left
                // neighbour. It also drops flat areas at threshold 0, as 0 is not below 0.
                keep = std::abs(static_cast<int>(rowX[x - 1])) < ax && std::abs(static_cast<int>(rowX[x + 1])) <= ax;
            } else if (ay >= t) {
                keep = std::abs(static_cast<int>(rowY[x - w])) < ay && std::abs(static_cast<int>(rowY[x + w])) <= ay;
            }
            if (keep)
                points.emplace_back(x, y, rowX[x], rowY[x]);
        }
    }
    return 0;
}

unsigned short geoThreshold(unsigned short threshold, unsigned short level)
{
    if (threshold != 0)
        return threshold;
    // The product is truncated: level 15 gives 52.5 and so 52. Level 0 leaves the threshold at 0.
    return static_cast<unsigned short>(static_cast<int>(static_cast<double>(level) * 3.5));
}

}  // namespace

int applySobelFilter(const Image<unsigned char>& image, Image<short>& gx, Image<short>& gy, unsigned short& level)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    if (!detail::takeTargetImage(gx, w, h) || !detail::takeTargetImage(gy, w, h))
        return 1;
    level = 0;
    // Without an interior there is nothing to average, and this return keeps the division by the
    // interior size below from dividing by zero.
    if (w < 3 || h < 3) {
        gx.setAllPixels(short{0});
        gy.setAllPixels(short{0});
        return 0;
    }
    clearTopAndBottom(gx);
    clearTopAndBottom(gy);
    AbsoluteSums sums;
    // One buffer serves as both scratch rows: the first w values hold the column sums, the next w
    // the column differences. Each row overwrites them.
    std::vector<int16_t> scratch(2 * static_cast<size_t>(w));
    for (int32_t y = 1; y < h - 1; ++y) {
        const size_t offset = static_cast<size_t>(y) * w;
        short* gxRow = gx.pixels + offset;
        short* gyRow = gy.pixels + offset;
        sobelRow(image.pixels + offset, w, scratch.data(), scratch.data() + w, gxRow, gyRow, sums);
        // sobelRow leaves these two columns unwritten, yet the thinning reads them as neighbours
        // of the outermost interior pixels.
        gxRow[0] = gxRow[w - 1] = 0;
        gyRow[0] = gyRow[w - 1] = 0;
    }
    const uint64_t interior = static_cast<uint64_t>(w - 2) * static_cast<uint64_t>(h - 2);
    // Both means are at most 1020, so the narrowing loses nothing.
    level = static_cast<unsigned short>(std::max(sums.x / interior, sums.y / interior));
    return 0;
}

int applySobelFilter(const Image<unsigned char>& image, EdgePoint& p)
{
    if (!isInterior(p.x, p.y, image.width, image.height)) {
        // Resetting the deltas also discards an angle cached for an earlier gradient.
        p.setDeltas(0, 0);
        return 2;
    }
    const Gradient g = sobelAt(image.pixels + static_cast<size_t>(p.y) * image.width + p.x, image.width);
    p.setDeltas(g.gx, g.gy);
    return 0;
}

int computeMagnitudeAndDirection(const Image<short>& gx, const Image<short>& gy, Image<unsigned short>& magnitude,
                                 Image<unsigned char>& direction)
{
    if (gx.width != gy.width || gx.height != gy.height)
        return 1;
    if (!detail::takeTargetImage(magnitude, gx.width, gx.height) ||
        !detail::takeTargetImage(direction, gx.width, gx.height))
        return 1;
    const size_t count = static_cast<size_t>(gx.width) * static_cast<size_t>(gx.height);
    // A single index addresses the same pixel in all four images because their sizes are equal.
    for (size_t i = 0; i < count; ++i) {
        int m = 0;
        int a = 0;
        iCordic(gx.pixels[i], gy.pixels[i], m, a);
        magnitude.pixels[i] = static_cast<unsigned short>(m);
        direction.pixels[i] = static_cast<unsigned char>(a);
    }
    return 0;
}

int findEdges(const Image<unsigned char>& image, const AreaROI& roi, int threshold, Image<unsigned short>& magnitude,
              Image<unsigned char>& direction)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    if (magnitude.width != w || magnitude.height != h || direction.width != w || direction.height != h)
        return 1;
    // Tested before the clearing, so a region without segments leaves both targets as they were.
    if (roi.getMaskedSegments().empty())
        return 4;
    // Pixels outside the region keep these zeros, so a positive threshold in thinEdges skips them
    // without reading the region.
    magnitude.setAllPixels(static_cast<unsigned short>(0));
    direction.setAllPixels(static_cast<unsigned char>(0));
    // Widened first, because the square of a threshold above 46340 does not fit in a 32-bit int.
    const int64_t squaredThreshold = int64_t{threshold} * threshold;
    // Clipping the runs to the interior is what allows sobelAt to read its neighbours unchecked.
    detail::forEachClippedRun(roi, 1, w - 2, 1, h - 2, [&](int32_t y, int32_t from, int32_t to) {
        const size_t offset = static_cast<size_t>(y) * w;
        for (int32_t x = from; x <= to; ++x) {
            const Gradient g = sobelAt(image.pixels + offset + x, w);
            // Comparing squares spares weak pixels the iCordic call: at threshold 100 a gradient
            // of (60, 80) gives 10000 and goes on, (60, 79) gives 9841 and is skipped.
            if (int64_t{g.gx} * g.gx + int64_t{g.gy} * g.gy < squaredThreshold)
                continue;
            int m = 0;
            int a = 0;
            iCordic(g.gx, g.gy, m, a);
            // Tested again on iCordic's own result, since that is the value stored and later
            // compared by thinEdges.
            if (m >= threshold) {
                magnitude.pixels[offset + x] = static_cast<unsigned short>(m);
                direction.pixels[offset + x] = static_cast<unsigned char>(a);
            }
        }
    });
    return 0;
}

int thinEdges(const Image<unsigned short>& magnitude, const Image<unsigned char>& direction, const AreaROI& /*roi*/,
              int threshold, std::vector<SimpleEdgePoint>& points)
{
    if (magnitude.width != direction.width || magnitude.height != direction.height)
        return 1;
    const int32_t w = magnitude.width;
    const int32_t h = magnitude.height;
    for (int32_t y = 1; y < h - 1; ++y) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const int m = magnitude.pixels[i];
            if (m < threshold)
                continue;
            int ax = 0;
            int ay = 0;
            acrossEdge(direction.pixels[i], ax, ay);
            // With ay or ax at -1 the unsigned index wraps round to the intended element, and the
            // interior loops keep both neighbours inside the image.
            const int a = magnitude.pixels[i + static_cast<ptrdiff_t>(ay) * w + ax];
            const int b = magnitude.pixels[i - static_cast<ptrdiff_t>(ay) * w - ax];
            // Of two equal pixels across the edge the one further from A survives, the right or
            // lower one for horizontal and vertical gradients. thinGradientComponents settles such
            // ties the other way.
            if (m >= a && m > b)
                points.push_back({x, y, direction.pixels[i]});
        }
    }
    return 0;
}

int thinEdgesGEO(const Image<short>& gx, const Image<short>& gy, unsigned short threshold,
                 std::vector<EdgePoint>& points)
{
    return thinGradientComponents(gx, gy, threshold, points);
}

int thinEdgesGEO(const Image<short>& gx, const Image<short>& gy, unsigned short threshold,
                 std::vector<EdgePoint>& points, Image<bool>& mask)
{
    const int status = thinGradientComponents(gx, gy, threshold, points);
    if (status != 0)
        return status;
    if (!detail::takeTargetImage(mask, gx.width, gx.height))
        return 1;
    mask.setAllPixels(false);
    for (const EdgePoint& p : points) {
        // Points the caller put in the vector may lie anywhere.
        if (p.x >= 0 && p.x < mask.width && p.y >= 0 && p.y < mask.height)
            mask.pixels[static_cast<size_t>(p.y) * mask.width + p.x] = true;
    }
    return 0;
}

int findEdgesGEO(const Image<unsigned char>& image, std::vector<EdgePoint>& points, unsigned short threshold)
{
    Image<short> gx(image.width, image.height);
    Image<short> gy(image.width, image.height);
    unsigned short level = 0;
    applySobelFilter(image, gx, gy, level);
    // The Sobel pass has to come first, as its level supplies the threshold when the caller passes
    // 0.
    return thinEdgesGEO(gx, gy, geoThreshold(threshold, level), points);
}

int findEdgesGEO(const Image<unsigned char>& image, std::vector<EdgePoint>& points, Image<bool>& mask,
                 unsigned short threshold)
{
    Image<short> gx(image.width, image.height);
    Image<short> gy(image.width, image.height);
    unsigned short level = 0;
    applySobelFilter(image, gx, gy, level);
    return thinEdgesGEO(gx, gy, geoThreshold(threshold, level), points, mask);
}

float computeSubPixelEdgeOffset(int a, int b, int c)
{
    // Integer division, so an odd sum loses its half: 10 and 13 give 11.
    const int mid = (a + c) / 2;
    int numerator = 0;
    int divisor = 0;
    // The branch makes rising and falling edges mirror each other. For 10, 40, 50 mid is 30 and
    // already passed at b, so the line from a to b counts: -10 / 30 puts the edge a third of a
    // sample towards a. For 50, 40, 10 the result is 10 / 30, a third towards c.
    if (a < c) {
        numerator = mid - b;
        divisor = b < mid ? c - b : b - a;
    } else {
        numerator = b - mid;
        divisor = b < mid ? a - b : b - c;
    }
    if (divisor == 0)
        return 0.0f;
    return static_cast<float>(numerator) / static_cast<float>(divisor);
}

}  // namespace lmsx
