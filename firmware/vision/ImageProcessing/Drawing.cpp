/*
 * Paints edge points, edge segments, 2-D histograms and flat colour patches into the caller's RGB
 * images. The edge and segment plots look their colours up in two constant palettes built at
 * start-up, the histogram view first brings its target to the size it needs, and the patches fill
 * the image before framing it. Later writes replace earlier ones, so where points share a pixel
 * the last one drawn shows.
 */
#include "vision/ImageProcessing/Drawing.h"

#include <array>

#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/DrawingTemplates.h"

namespace lmsx {

namespace {

constexpr int kEdgePaletteSize = 252;
constexpr int kEdgePaletteRun = 42;

// Six runs of 42 steps around the colour circle, one channel moving by 6 a step.
std::array<RGBPixel, kEdgePaletteSize> makeEdgePalette()
{
    std::array<RGBPixel, kEdgePaletteSize> palette{};
    // With i from 0 to 41, down runs from 246 to 0 and up from 6 to 252, so each run ends where
    // the next one starts moving another channel. The last entry is (252, 252, 0), one step before
    // entry 0 at (246, 252, 0), which closes the circle without a jump.
    for (int i = 0; i < kEdgePaletteRun; ++i) {
        const auto down = static_cast<unsigned char>(246 - 6 * i);
        const auto up = static_cast<unsigned char>(6 + 6 * i);
        palette[i] = RGBPixel(down, 252, 0);
        palette[kEdgePaletteRun + i] = RGBPixel(0, 252, up);
        palette[2 * kEdgePaletteRun + i] = RGBPixel(0, down, 252);
        palette[3 * kEdgePaletteRun + i] = RGBPixel(up, 0, 252);
        palette[4 * kEdgePaletteRun + i] = RGBPixel(252, 0, down);
        palette[5 * kEdgePaletteRun + i] = RGBPixel(252, up, 0);
    }
    return palette;
}

const std::array<RGBPixel, kEdgePaletteSize> kEdgePalette = makeEdgePalette();

std::array<RGBPixel, 24> makeSegmentPalette()
{
    // Three levels give 27 combinations, and leaving out the 3 greys fills the 24 entries exactly.
    // A change to the levels must change the array size as well, or n runs past the end or leaves
    // black entries.
    constexpr unsigned char levels[] = {80, 160, 240};
    std::array<RGBPixel, 24> palette{};
    size_t n = 0;
    for (unsigned char r : levels)
        for (unsigned char g : levels)
            for (unsigned char b : levels)
                if (!(r == g && g == b))
                    palette[n++] = RGBPixel(r, g, b);
    return palette;
}

const std::array<RGBPixel, 24> kSegmentPalette = makeSegmentPalette();

RGBPixel* pixelAt(Image<RGBPixel>& image, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return nullptr;
    // Widened before multiplying, so that the index of a large image does not overflow 32 bits.
    return &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// The channel picked by member grows by one unless it is full; the others are cleared.
void increment(Image<RGBPixel>& image, int32_t x, int32_t y, unsigned char RGBPixel::*channel)
{
    RGBPixel* p = pixelAt(image, x, y);
    if (p == nullptr || p->*channel == 255)
        return;
    // Saved before the pixel is blacked out, which would lose the old count. Counting red on (5,
    // 7, 0) gives (6, 0, 0).
    const auto grown = static_cast<unsigned char>(p->*channel + 1);
    *p = RGB_BLACK;
    p->*channel = grown;
}

size_t edgePaletteIndex(float gradientAngle)
{
    // Maps -pi..pi to 0..1 of a turn: angle 0 is half a turn and gives entry 126, (6, 0, 252). A
    // float -pi comes out a hair below 0, and the cast truncates it to entry 0.
    const double turn = (static_cast<double>(gradientAngle) + 3.14159265359) / 6.28318530718;
    const auto index = static_cast<int64_t>(turn * kEdgePaletteSize);
    // A float +pi lies a hair above the constant and gives 252: the direction
    // of -pi, entry 0. Angles are atan2 results, so nothing else falls outside.
    if (index < 0 || index >= kEdgePaletteSize)
        return 0;
    return static_cast<size_t>(index);
}

void fillAndFrame(Image<RGBPixel>& image, RGBPixel colour)
{
    image.setAllPixels(colour);
    renderBorder(image);
}

}  // namespace

void incrementRed(Image<RGBPixel>& image, int32_t x, int32_t y) { increment(image, x, y, &RGBPixel::red); }
void incrementGreen(Image<RGBPixel>& image, int32_t x, int32_t y) { increment(image, x, y, &RGBPixel::green); }
void incrementBlue(Image<RGBPixel>& image, int32_t x, int32_t y) { increment(image, x, y, &RGBPixel::blue); }

void plotEdgesOnImage(const std::vector<EdgePoint>& points, Image<RGBPixel>& image)
{
    for (const EdgePoint& p : points)
        detail::setPixelIfInside(image, p.x, p.y, kEdgePalette[edgePaletteIndex(p.getGradientAngle())]);
}

void plotEdgesOnImage(const std::vector<EdgePoint>& points, Image<RGBPixel>& image, RGBPixel colour)
{
    for (const EdgePoint& p : points)
        detail::setPixelIfInside(image, p.x, p.y, colour);
}

void plotEdgeSegmentsOnImage(const std::vector<std::vector<SimpleEdgePoint>>& segments, Image<RGBPixel>& image)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const RGBPixel colour = kSegmentPalette[i % kSegmentPalette.size()];
        for (const SimpleEdgePoint& p : segments[i])
            detail::setPixelIfInside(image, p.x, p.y, colour);
    }
}

void renderHistogram2D(const Histogram2D& histogram, int32_t cellSize, Image<RGBPixel>& image)
{
    const int64_t width = int64_t{cellSize} * histogram.getWidth();
    const int64_t height = int64_t{cellSize} * histogram.getHeight();
    // These tests run on the 64-bit sizes, before the casts below narrow them. They also keep the
    // 32-bit cell coordinates in the loops from overflowing.
    if (cellSize < 1 || width > INT32_MAX || height > INT32_MAX || detail::imagePixelCount(width, height) < 0)
        return;
    if (!prepareTargetImage(image, static_cast<int32_t>(width), static_cast<int32_t>(height)))
        return;
    image.setAllPixels(RGB_WHITE);
    // Summed in 64 bits: a 32-bit total can wrap below a single bin's count.
    uint64_t total = 0;
    for (uint32_t i = 0; i < histogram.getBinCount(); ++i)
        total += histogram.getBins()[i];
    for (uint32_t by = 0; by < histogram.getHeight(); ++by) {
        for (uint32_t bx = 0; bx < histogram.getWidth(); ++bx) {
            const uint32_t count = histogram.at(bx, by);
            unsigned char level = 255;
            if (count != 0) {
                const float share = static_cast<float>(count) / static_cast<float>(total);
                // A bin holding a quarter of the total gets 180, one holding everything gets 0.
                // Non-empty bins stay at 240 or below, so even a rare one differs from an empty
                // bin's 255. When the total is 0 every count is 0 and the division is not reached.
                level = static_cast<unsigned char>(static_cast<int>(240.0f - share * 240.0f));
            }
            const int32_t left = static_cast<int32_t>(bx) * cellSize;
            const int32_t top = static_cast<int32_t>(by) * cellSize;
            for (int32_t y = top; y < top + cellSize; ++y) {
                for (int32_t x = left; x < left + cellSize; ++x) {
                    // The grid uses the cell's own pixels: a cell of size 4 keeps 3 x 3 for its
                    // level, and one fewer across or down when it touches column 0 or row 0.
                    const bool grid = x == left + cellSize - 1 || y == top + cellSize - 1 || x == 0 || y == 0;
                    *pixelAt(image, x, y) = grid ? RGB_MEDIUM_GRAY : RGBPixel(level, level, level);
                }
            }
        }
    }
}

void renderBorder(Image<RGBPixel>& image)
{
    for (int32_t y = 0; y < image.height; ++y) {
        detail::setPixelIfInside(image, 0, y, RGB_WHITE);
        detail::setPixelIfInside(image, image.width - 1, y, RGB_WHITE);
    }
    for (int32_t x = 0; x < image.width; ++x) {
        detail::setPixelIfInside(image, x, 0, RGB_WHITE);
        detail::setPixelIfInside(image, x, image.height - 1, RGB_WHITE);
    }
}

void renderHSIColorPatch(Image<RGBPixel>& image, int hue, int saturation, int intensity)
{
    RGBPixel colour;
    computeRGBFromHSI(hue, saturation, intensity, colour, true);
    fillAndFrame(image, colour);
}

void renderRGBColorPatch(Image<RGBPixel>& image, int red, int green, int blue)
{
    fillAndFrame(image, RGBPixel(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                 static_cast<unsigned char>(blue)));
}

void renderIntensityColorPatch(Image<RGBPixel>& image, int gray)
{
    const auto v = static_cast<unsigned char>(gray);
    fillAndFrame(image, RGBPixel(v, v, v));
}

}  // namespace lmsx
