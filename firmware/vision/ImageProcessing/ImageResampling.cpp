#include "vision/ImageProcessing/ImageResampling.h"

#include <cstddef>
#include <cstring>

#include "vision/Utility/PixelLoops.h"

namespace lmsx {

namespace {

// The quarter-pixel coordinate of v (integer part of 4v + 0.5 in single
// precision) when it lies in [2, 4 * size - 1); false otherwise (NaN too).
bool quarterCoordinate(float v, int32_t size, int32_t& q)
{
    const float scaled = 4.0f * v + 0.5f;
    const int64_t limit = 4 * static_cast<int64_t>(size) - 1;
    if (!(scaled >= 2.0f) || static_cast<double>(scaled) >= static_cast<double>(limit))
        return false;
    q = static_cast<int32_t>(scaled);
    return true;
}

// The sum of the two bytes of a pair: the pair read as one 16-bit value
// (either byte order), which the compiler turns into vector masks and shifts.
LMSX_INLINE uint16_t pairSum(const unsigned char* p)
{
    uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    return static_cast<uint16_t>((pair & 0xFF) + (pair >> 8));
}

// target (w x h) from the 2 x 2 blocks of source rows of stride bytes.
LMSX_PIXEL_LOOP void averageTwoByTwo(const unsigned char* source, size_t stride, unsigned char* target, size_t w,
                                     size_t h)
{
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* a = source + 2 * y * stride;
        const unsigned char* b = a + stride;
        unsigned char* out = target + y * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = static_cast<unsigned char>((pairSum(a + 2 * x) + pairSum(b + 2 * x)) >> 2);
    }
}

}  // namespace

int32_t getDecimatedWidth(const Image<unsigned char>& image) { return image.width / 2; }

int32_t getDecimatedHeight(const Image<unsigned char>& image) { return image.height / 2; }

int32_t decimateImage(const Image<unsigned char>& source, Image<unsigned char>& target)
{
    const int32_t w = getDecimatedWidth(source);
    const int32_t h = getDecimatedHeight(source);
    if (w <= 0 || h <= 0 || target.width != w || target.height != h)
        return 1;
    averageTwoByTwo(source.pixels, static_cast<size_t>(source.width), target.pixels, static_cast<size_t>(w),
                    static_cast<size_t>(h));
    return 0;
}

int32_t getDecimatedWidth(const BayerImage& image) { return (image.width / 4) * 2; }

int32_t getDecimatedHeight(const BayerImage& image) { return (image.height / 4) * 2; }

int32_t decimateImage(const BayerImage& source, BayerImage& target)
{
    const int32_t w = getDecimatedWidth(source);
    const int32_t h = getDecimatedHeight(source);
    if (w <= 1 || h <= 1 || target.width != w || target.height != h)
        return 1;
    // Target row pair k comes from source rows 4k and 4k + 1, target column
    // pair j from source columns 4j and 4j + 1. Bounding both loops by the
    // target keeps sizes that are not multiples of 4 inside it.
    const size_t stride = static_cast<size_t>(source.width);
    for (int32_t y = 0; y < h; ++y) {
        const size_t sourceRow = static_cast<size_t>(y / 2) * 4 + (y & 1);
        const unsigned char* in = source.pixels + sourceRow * stride;
        unsigned char* out = target.pixels + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; x += 2) {
            out[x] = in[2 * x];
            out[x + 1] = in[2 * x + 1];
        }
    }
    return 0;
}

int32_t interpolatePixelValue(const Image<unsigned char>& image, const FloatCartesianPoint& p, unsigned char& value)
{
    int32_t qx = 0;
    int32_t qy = 0;
    if (!quarterCoordinate(p.y, image.height, qy) || !quarterCoordinate(p.x, image.width, qx))
        return 2;
    const size_t stride = static_cast<size_t>(image.width);
    uint32_t sum = 0;
    for (int32_t dy = -2; dy <= 1; ++dy) {
        const unsigned char* row = image.pixels + static_cast<size_t>((qy + dy) >> 2) * stride;
        for (int32_t dx = -2; dx <= 1; ++dx)
            sum += row[(qx + dx) >> 2];
    }
    value = static_cast<unsigned char>((sum + 8) >> 4);
    return 0;
}

int32_t sampleFromGrid(const Image<unsigned char>& source, const std::vector<FloatCartesianPoint>& grid,
                       Image<unsigned char>& target)
{
    const int64_t limit = int64_t{source.width} + source.height;
    if (target.height >= limit || target.width >= limit)
        return 1;
    if (static_cast<size_t>(target.width) * static_cast<size_t>(target.height) != grid.size())
        return 1;
    if (grid.empty())
        return 0;
    int32_t result = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        unsigned char value = 0;
        if (interpolatePixelValue(source, grid[i], value) != 0)
            result = 2;
        target.pixels[i] = value;
    }
    return result;
}

int32_t sampleFromGrid(const Image<unsigned char>& source, const RectangularROI& roi, Image<unsigned char>& target,
                       bool bottomUp, bool rightToLeft, int32_t skewDegrees)
{
    // Corners are pixel edges: the right and bottom ones lie one past the last pixel.
    if (roi.getLeftCorner().x < 0.0f || roi.getTopCorner().y < 0.0f ||
        roi.getRightCorner().x - 1.0f >= static_cast<float>(source.width) ||
        roi.getBottomCorner().y - 1.0f >= static_cast<float>(source.height))
        return 2;

    std::vector<FloatCartesianPoint> grid;
    BoundingBox box;
    roi.computeRotatedGrid(bottomUp, rightToLeft, skewDegrees, grid, box);

    const float width = roi.getWidth();
    const float height = roi.getHeight();
    if (static_cast<float>(target.width) < width || static_cast<float>(target.height) < height) {
        if (!target.ownsPixels)
            return 3;
        target.resize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    return sampleFromGrid(source, grid, target);
}

}  // namespace lmsx
