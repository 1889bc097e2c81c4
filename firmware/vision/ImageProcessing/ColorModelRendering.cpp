/*
 * Turns bins of the 64 x 64 chromaticity histogram into colours and paints them as images. A bin
 * first becomes the colour of its middle chromaticities, which colourAtLevel then rescales to a
 * wanted grey level. The key and model pictures share one grid painter and differ only in the
 * colour chosen per cell, while the neighbourhood picture stacks intensity ramps. The limits table
 * is only read here.
 */
#include "vision/ImageProcessing/ColorModelRendering.h"

#include <algorithm>
#include <vector>

#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

constexpr uint32_t kLastBin = 63;
// 64 cells of 8 pixels, plus one pixel for the grid line that closes the last cell.
constexpr int32_t kKeySize = 513;

// The limit a bin counts with: its own lower limit, the next bin's for the
// upper one, except that the last bin counts with its lower limit throughout.
int32_t upperLimit(uint32_t bin)
{
    return bin >= kLastBin ? gblColorHistogramLimits64[kLastBin] : gblColorHistogramLimits64[bin + 1];
}

int32_t middleOf(uint32_t bin)
{
    if (bin >= kLastBin)
        return gblColorHistogramLimits64[kLastBin];
    return (gblColorHistogramLimits64[bin] + gblColorHistogramLimits64[bin + 1]) / 2;
}

struct FloatColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// The colour with p's chromaticity at grey level L; with fitTo255, a colour
// that would reach 256 in a channel is instead scaled so that its largest
// chromaticity component becomes 255. A colour without chromaticity (black)
// stays black.
FloatColour colourAtLevel(const RGBPixel& p, float level, bool fitTo255)
{
    const float sum = static_cast<float>(p.red + p.green + p.blue);
    if (sum == 0.0f)
        return {};
    const float r = static_cast<float>(p.red) / sum;
    const float g = static_cast<float>(p.green) / sum;
    const float b = static_cast<float>(p.blue) / sum;
    // The grey level of the bare chromaticity, whose channels sum to 1; the division by 65536
    // undoes the scale of the weights. Grey is linear in the channels, so level / perLevel is the
    // factor that reaches the wanted level.
    const float perLevel = (r * static_cast<float>(CTGWS_OPTIMAL.redWeight) +
                            g * static_cast<float>(CTGWS_OPTIMAL.greenWeight) +
                            b * static_cast<float>(CTGWS_OPTIMAL.blueWeight)) /
                           65536.0f;
    const float k = level / perLevel;
    FloatColour c{r * k, g * k, b * k};
    if (fitTo255 && (static_cast<int>(c.red) >= 256 || static_cast<int>(c.green) >= 256 ||
                     static_cast<int>(c.blue) >= 256)) {
        const float largest = (r > g && r > b) ? r : (g > b ? g : b);
        // Chromaticities 0.5, 0.25 and 0.25 give a scale of 510 and the colour 255, 127.5, 127.5:
        // the proportions are kept at the cost of the grey level asked for.
        const float scale = 255.0f / largest;
        c = {r * scale, g * scale, b * scale};
    }
    return c;
}

RGBPixel truncated(const FloatColour& c)
{
    auto channel = [](float v) { return static_cast<unsigned char>(std::clamp(static_cast<int>(v), 0, 255)); };
    return RGBPixel(channel(c.red), channel(c.green), channel(c.blue));
}

RGBPixel fullBrightness(uint32_t x, uint32_t y)
{
    return truncated(colourAtLevel(computeBinCenterColor(x, y), 255.0f, true));
}

template <class Cell>
void renderBinGrid(Image<RGBPixel>& image, Cell cell)
{
    image.resize(kKeySize, kKeySize);
    // The loops below write by the fixed key size, so an image that did not take that size must
    // not reach them.
    if (image.width != kKeySize || image.height != kKeySize)
        return;
    for (int32_t j = 0; j < kKeySize; ++j) {
        for (int32_t i = 0; i < kKeySize; ++i) {
            RGBPixel colour;
            // Multiples of 64 are also multiples of 8, so the dark lines are tested first. Index
            // 512 is always a grid line, which keeps the cell arguments within 0..63.
            if (i % 64 == 0 || j % 64 == 0)
                colour = RGB_DARK_GRAY;
            else if (i % 8 == 0 || j % 8 == 0)
                colour = RGB_MEDIUM_GRAY;
            else
                colour = cell(static_cast<uint32_t>(i / 8), static_cast<uint32_t>(j / 8));
            image.pixels[static_cast<size_t>(j) * kKeySize + i] = colour;
        }
    }
}

}  // namespace

RGBPixel computeBinCenterColor(uint32_t x, uint32_t y)
{
    const int32_t r = middleOf(x);
    const int32_t g = middleOf(y);
    // A sum of 255 still passes and gives blue 0; from 256 on, blue would be negative and wrap in
    // the cast.
    if (r + g >= 256)
        return RGB_BLACK;
    return RGBPixel(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(255 - r - g));
}

bool isBinRenderable(uint32_t x, uint32_t y)
{
    return upperLimit(x) + upperLimit(y) < 256;
}

bool isColorBarRenderable(const RGBPixel& colour, unsigned char low, unsigned char /*high*/)
{
    // Taken without the fit, which would pull an overflowing colour back into range and hide what
    // is tested here.
    const FloatColour c = colourAtLevel(colour, static_cast<float>(low), false);
    return static_cast<int>(c.red) < 256 && static_cast<int>(c.green) < 256 && static_cast<int>(c.blue) < 256;
}

void renderIntensityBar(int32_t width, int32_t height, int32_t left, int32_t top, const RGBPixel& colour,
                        unsigned char low, unsigned char high, Image<RGBPixel>& image)
{
    if (width <= 0)
        return;
    // Only the end colour is fitted. A start above 255 gives black columns for as long as the ramp
    // stays out of range.
    const FloatColour start = colourAtLevel(colour, static_cast<float>(low), false);
    const FloatColour end = colourAtLevel(colour, static_cast<float>(high), true);
    const float w = static_cast<float>(width);
    // Dividing by the width leaves the last column one step short of the end colour: with left 0,
    // red from 0 to 200 over 100 columns ends at 198 in column 99.
    const FloatColour step{(end.red - start.red) / w, (end.green - start.green) / w, (end.blue - start.blue) / w};
    const int32_t firstRow = std::max(top, 0);
    const int32_t lastRow = std::min(top + height - 1, image.height - 1);
    const int32_t firstColumn = std::max(left, 0);
    const int32_t lastColumn = std::min(left + width - 1, image.width - 1);
    for (int32_t x = firstColumn; x <= lastColumn; ++x) {
        const float fx = static_cast<float>(x);
        const int r = static_cast<int>(start.red + fx * step.red);
        const int g = static_cast<int>(start.green + fx * step.green);
        const int b = static_cast<int>(start.blue + fx * step.blue);
        // Columns beyond width carry the ramp past its end colour, where a falling channel can go
        // negative and is held at 0.
        const RGBPixel pixel = (r > 255 || g > 255 || b > 255)
                                   ? RGB_BLACK
                                   : RGBPixel(static_cast<unsigned char>(std::max(r, 0)),
                                              static_cast<unsigned char>(std::max(g, 0)),
                                              static_cast<unsigned char>(std::max(b, 0)));
        for (int32_t y = firstRow; y <= lastRow; ++y)
            image.pixels[static_cast<size_t>(y) * image.width + x] = pixel;
    }
}

void renderHistogramKey(Image<RGBPixel>& image)
{
    renderBinGrid(image, [](uint32_t x, uint32_t y) { return fullBrightness(x, y); });
}

void renderColorModel(const ColorModel& model, Image<RGBPixel>& image)
{
    const Histogram2D& finest = model.histograms[ColorModel::LEVEL_COUNT - 1];
    renderBinGrid(image, [&](uint32_t x, uint32_t y) {
        return finest.at(x, y) != 0 ? fullBrightness(x, y) : RGB_LIGHT_GRAY;
    });
}

void renderColorNeighborhood(uint8_t x, uint8_t y, unsigned char low, unsigned char high, float closeness,
                             Image<RGBPixel>& image)
{
    if (x > kLastBin || y > kLastBin)
        return;
    // Closeness 1 gives a reach of 0 bins, 0.8 gives 3 and 0 gives 15.
    const int reach = static_cast<int>(round((1.0 - static_cast<double>(closeness)) * 15.0));
    std::vector<RGBPixel> near;
    std::vector<RGBPixel> far;
    auto addIfRenderable = [&](std::vector<RGBPixel>& list, int bx, int by) {
        const RGBPixel colour = computeBinCenterColor(static_cast<uint32_t>(bx), static_cast<uint32_t>(by));
        if (isColorBarRenderable(colour, low, high))
            list.push_back(colour);
    };
    addIfRenderable(near, x, y);
    if (reach >= 0) {
        static constexpr int kDirections[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
        for (const auto& d : kDirections) {
            int m = 0;
            for (;;) {
                const int bx = x + m * d[0];
                const int by = y + m * d[1];
                // Tests the bin reached so far before another step is tried, so the step below
                // stays within 0..63. A centre on an edge stops each direction at m = 0.
                if (bx == 0 || by == 0 || bx == static_cast<int>(kLastBin) || by == static_cast<int>(kLastBin) ||
                    m == reach)
                    break;
                if (!isBinRenderable(static_cast<uint32_t>(bx + d[0]), static_cast<uint32_t>(by + d[1])))
                    break;
                ++m;
            }
            // Integer division truncates towards zero, which keeps opposite directions symmetric:
            // m = 5 gives offsets 2 and -2.
            addIfRenderable(near, x + m * d[0] / 2, y + m * d[1] / 2);
            addIfRenderable(far, x + m * d[0], y + m * d[1]);
        }
    }
    near.insert(near.end(), far.begin(), far.end());
    const int32_t k = static_cast<int32_t>(near.size());
    if (k == 0)
        return;
    // There are at most 17 bands: the centre, eight half-way bins and eight end points. The last
    // band takes the rows the division leaves over, so height 100 gives 16 bands of 5 rows and one
    // of 20.
    const int32_t band = image.height / k;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t top = i * band;
        const int32_t rows = i == k - 1 ? image.height - top : band;
        renderIntensityBar(image.width, rows, 0, top, near[static_cast<size_t>(i)], low, high, image);
    }
}

}  // namespace lmsx
