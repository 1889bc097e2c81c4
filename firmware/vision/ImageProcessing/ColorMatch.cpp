/*
 * Learns a colour as a pyramid of red/green histograms, then scores pixels, compares two models or
 * thresholds an image against it. The red and green shares of a pixel's channel sum go through
 * gblBins64 to give a cell of the 64 x 64 level; brightness is kept apart as an intensity range
 * and a black flag. Each configure overload clears the levels, fills the finest and lets
 * decimateHistograms build the coarser ones. The bin table is shared and has to exist before a
 * lookup, which ensureBins sees to.
 */
#include "vision/ImageProcessing/ColorMatch.h"

#include <algorithm>
#include <mutex>

#include "vision/ImageProcessing/ColorModelRendering.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/ImageOperationSupport.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vision/Math/HistogramAnalysis2D.h"
#include "vision/Utility/PixelLoops.h"

namespace lmsx {

// Bin b covers limits[b] up to but not including limits[b + 1]. Bins are one step wide from 80 to
// 96, around the share of 85 that red and green have in a grey, and grow to 10 steps towards 256.
const int32_t gblColorHistogramLimits64[65] = {
    0,   7,   14,  21,  28,  35,  42,  49,  56,  59,  62,  65,  68,  71,  74,  77,  80,
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  98,
    100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126, 128, 134, 140,
    146, 152, 158, 164, 170, 176, 186, 196, 206, 216, 226, 236, 246, 256,
};
uint8_t gblBins64[256];
int32_t gblBinsInitialized = 0;

const float ColorModel::HISTOGRAM_NEIGHBOR_WEIGHT = 1.0f;
const float ColorModel::HISTOGRAM_NEIGHBOR_WEIGHT_AT_64_BY_64 = 0.6f;

namespace {

constexpr int kFinest = ColorModel::LEVEL_COUNT - 1;
constexpr uint32_t kFinestBins = 64;
constexpr unsigned char kSaturatedChannel = 244;

// The once_flag makes concurrent first callers wait until the table is complete;
// gblBinsInitialized plays no part in that decision.
void ensureBins()
{
    static std::once_flag built;
    std::call_once(built, initializeBins);
}

// (c * 256 - 1) / sum, 0 for a channel of 0.
int32_t chromaticity(int32_t channel, int32_t sum)
{
    // A zero channel has to leave early: with a sum of 1 the formula would give -1, an index
    // before the table.
    if (channel == 0 || sum == 0)
        return 0;
    // The - 1 keeps the result within the table: pure red gives 65279 / 255 = 255, where 65280 /
    // 255 would be 256.
    return (channel * 256 - 1) / sum;
}

LMSX_INLINE void finestBin(const RGBPixel& p, unsigned& redBin, unsigned& greenBin)
{
    const int32_t sum = p.red + p.green + p.blue;
    redBin = gblBins64[chromaticity(p.red, sum)];
    greenBin = gblBins64[chromaticity(p.green, sum)];
}

bool isSaturated(const RGBPixel& p)
{
    return p.red > kSaturatedChannel || p.green > kSaturatedChannel || p.blue > kSaturatedChannel;
}

// The 3 x 3 block of the 32 x 32 level around its largest bin holds less
// than three quarters of the level.
bool isSpread(const Histogram2D& level)
{
    const Bin2D peak = level.getMaxBin();
    uint32_t block = 0;
    // Signed 64-bit coordinates let a peak in row or column 0 step to -1 and be skipped; unsigned
    // ones would wrap.
    for (int64_t y = int64_t{peak.row} - 1; y <= int64_t{peak.row} + 1; ++y) {
        for (int64_t x = int64_t{peak.column} - 1; x <= int64_t{peak.column} + 1; ++x) {
            if (x >= 0 && y >= 0 && x < level.getWidth() && y < level.getHeight())
                block += level.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
    }
    // With 100 counts, 74 in the block is spread and 75 is not. An empty level compares 0 < 0 and
    // is not spread.
    return static_cast<float>(block) < 0.75f * static_cast<float>(level.computeTotalValue());
}

bool hueInRange(int hue, int centre, int tolerance)
{
    int lo = centre - tolerance;
    if (lo < 0)
        lo += 360;
    int hi = centre + tolerance;
    if (hi >= 360)
        hi -= 360;
    // Centre 10 with tolerance 20 gives lo 350 and hi 30; hi below lo means the range crosses 0,
    // so either side may match.
    if (hi >= lo)
        return lo <= hue && hue <= hi;
    return hue >= lo || hue <= hi;
}

bool probeAccepts(const ColorProbe& probe, int hue, int saturation)
{
    const int probeSaturation = probe.averageColor.saturation;
    // Near grey the hue says little, so such a probe ignores hue and both tolerances.
    if (probeSaturation <= 15)
        return saturation < 16;
    const int tolerance = probe.tolerance.saturation;
    // The floor of 16 keeps greys away from coloured probes: saturation 25 with tolerance 20
    // accepts 16..45, not 5..45.
    if (saturation < std::max(probeSaturation - tolerance, 16) || saturation > probeSaturation + tolerance)
        return false;
    return hueInRange(hue, probe.averageColor.hue, probe.tolerance.hue);
}

// The 3 x 3 binomial average of a pixel whose eight neighbours lie inside
// the image; the pixel itself otherwise.
template <class Channel>
int smoothed(int32_t x, int32_t y, int32_t w, int32_t h, Channel channel)
{
    if (x < 1 || y < 1 || x > w - 2 || y > h - 2)
        return channel(x, y);
    const int sum = channel(x - 1, y - 1) + 2 * channel(x, y - 1) + channel(x + 1, y - 1) +
                    2 * channel(x - 1, y) + 4 * channel(x, y) + 2 * channel(x + 1, y) + channel(x - 1, y + 1) +
                    2 * channel(x, y + 1) + channel(x + 1, y + 1);
    // The weights add up to 16, so the 8 rounds to nearest.
    return (sum + 8) >> 4;
}

RGBPixel smoothedColour(const Image<RGBPixel>& image, int32_t x, int32_t y)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    auto at = [&](int32_t px, int32_t py) -> const RGBPixel& { return image.pixels[static_cast<size_t>(py) * w + px]; };
    const int r = smoothed(x, y, w, h, [&](int32_t px, int32_t py) { return int{at(px, py).red}; });
    const int g = smoothed(x, y, w, h, [&](int32_t px, int32_t py) { return int{at(px, py).green}; });
    const int b = smoothed(x, y, w, h, [&](int32_t px, int32_t py) { return int{at(px, py).blue}; });
    return RGBPixel(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
}

unsigned char smoothedGray(const Image<unsigned char>& image, int32_t x, int32_t y)
{
    const int32_t w = image.width;
    return static_cast<unsigned char>(smoothed(x, y, w, image.height, [&](int32_t px, int32_t py) {
        return int{image.pixels[static_cast<size_t>(py) * w + px]};
    }));
}

}  // namespace

void initializeBins()
{
    int32_t bin = 0;
    for (int32_t v = 0; v < 256; ++v) {
        // One step per value is enough because the limits strictly rise; the last limit, 256, is
        // not reached, so bin stops at 63.
        if (v >= gblColorHistogramLimits64[bin + 1])
            ++bin;
        gblBins64[v] = static_cast<uint8_t>(bin);
    }
    gblBinsInitialized = 1;
}

void rgbToAdjustedRG(const RGBPixel& p, unsigned& redBin, unsigned& greenBin)
{
    ensureBins();
    finestBin(p, redBin, greenBin);
}

// Falls from 50 for a grey to 10 at saturation 80 and stays there; saturation 60 gives 20. A
// strong colour thus has to be darker to count as black.
int computeBlackIntensityLimit(int saturation)
{
    const int half = saturation / 2;
    return half <= 40 ? 50 - half : 10;
}

int computeBlackSaturationLimit(int intensity)
{
    if (intensity > 50)
        return 0;
    if (intensity < 10)
        return 100;
    return 100 - 2 * intensity;
}

bool isBlack(const HSIPixel& p)
{
    return p.intensity <= computeBlackIntensityLimit(p.saturation);
}

bool isBlack(const RGBPixel& p)
{
    return computeGrayLevel(p) <= computeBlackIntensityLimit(computeSaturation(p));
}

ColorModel::ColorModel()
{
    for (int level = 0; level < LEVEL_COUNT; ++level) {
        const uint32_t side = 8u << level;
        histograms[level].resize(side, side);
    }
}

void ColorModel::clearLevels()
{
    for (Histogram2D& level : histograms)
        level.clear();
}

// Needs the finest level filled and the coarser ones cleared, since counts are added. The order
// runs from fine to coarse because each level is summed from the one just finished: cell (63, 63)
// lands in (31, 31), then (15, 15), then (7, 7).
void ColorModel::decimateHistograms()
{
    for (int level = kFinest - 1; level >= 0; --level) {
        const Histogram2D& finer = histograms[level + 1];
        Histogram2D& coarser = histograms[level];
        for (uint32_t y = 0; y < finer.getHeight(); ++y)
            for (uint32_t x = 0; x < finer.getWidth(); ++x)
                coarser.at(x / 2, y / 2) += finer.at(x, y);
    }
}

int32_t ColorModel::configure(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                              int lowGray, int highGray)
{
    includesBlack = 0;
    Histogram<uint32_t> grays(256);
    // The grey statistics ignore lowGray and highGray, which limit just the pixels counted into
    // the colour histogram.
    computeHistogram(grayImage, roi, grays);
    meanIntensity = static_cast<uint8_t>(grays.computeMean());
    lowIntensity = static_cast<uint8_t>(grays.getFirstBucket(0.01f));
    highIntensity = static_cast<uint8_t>(grays.getLastBucket(0.01f));
    clearLevels();
    ensureBins();

    const bool band = lowGray != 0 || highGray != 255;
    // The grey image is read at the colour image's pixels only when the two agree.
    const bool graysReadable = grayImage.width == image.width && grayImage.height == image.height;
    uint32_t counted = 0;
    uint32_t saturated = 0;
    Histogram2D& finest = histograms[kFinest];
    const int32_t w = image.width;
    detail::forEachClippedRun(roi, 0, w - 1, 0, image.height - 1, [&](int32_t y, int32_t from, int32_t to) {
        for (int32_t x = from; x <= to; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // When the image sizes differ the band is dropped and the pixel counts, since i would
            // address another place in the grey image.
            if (band && graysReadable && (grayImage.pixels[i] < lowGray || grayImage.pixels[i] > highGray))
                continue;
            const RGBPixel& p = image.pixels[i];
            ++counted;
            if (isSaturated(p))
                ++saturated;
            unsigned redBin = 0;
            unsigned greenBin = 0;
            finestBin(p, redBin, greenBin);
            ++finest.at(redBin, greenBin);
        }
    });
    decimateHistograms();

    int32_t status = COLOR_MODEL_OK;
    // Conditions add up, so one return value can carry several. The quarter is a whole number: of
    // 10 counted pixels, 3 saturated ones raise the flag.
    if (saturated > counted / 4)
        status += COLOR_MODEL_SATURATED;
    if (roi.getArea() == 0)
        status += COLOR_MODEL_EMPTY_REGION;
    if (isSpread(histograms[2]))
        status += COLOR_MODEL_SPREAD;
    return status;
}

// Takes the kind of list getElementsInto writes. Counts are assigned, not added, so of two
// elements for one bin the later stands. lowIntensity and highIntensity are not set here.
int32_t ColorModel::configure(const std::vector<ColorModelElement>& elements, const unsigned char& meanGray)
{
    meanIntensity = meanGray;
    includesBlack = 0;
    clearLevels();
    for (const ColorModelElement& e : elements) {
        // Elements arrive from outside (tool annotations); a bin beyond the grid is dropped.
        if (e.redBin < kFinestBins && e.greenBin < kFinestBins)
            histograms[kFinest].at(e.redBin, e.greenBin) = e.count;
    }
    decimateHistograms();
    return 0;
}

// Marks cells as present instead of counting pixels. Black probes just set includesBlack; the
// others widen one common intensity range: 100 +- 20 and 180 +- 10 give 80..190 with mean 140.
int32_t ColorModel::configure(const std::vector<ColorProbe>& probes)
{
    clearLevels();
    includesBlack = 0;
    int low = 255;
    int high = 0;
    int sum = 0;
    int colourProbes = 0;
    for (const ColorProbe& probe : probes) {
        if (isBlack(probe.averageColor)) {
            includesBlack = 1;
            continue;
        }
        const int intensity = probe.averageColor.intensity;
        const int tolerance = probe.tolerance.intensity;
        low = std::min(low, std::max(intensity - tolerance, 0));
        high = std::max(high, std::min(intensity + tolerance, 255));
        sum += intensity;
        ++colourProbes;
    }
    // Without a coloured probe low and high still hold 255 and 0, an inverted range, so zeros are
    // stored.
    lowIntensity = static_cast<uint8_t>(colourProbes > 0 ? low : 0);
    highIntensity = static_cast<uint8_t>(colourProbes > 0 ? high : 0);
    meanIntensity = static_cast<uint8_t>(colourProbes > 0 ? sum / colourProbes : 0);

    Histogram2D& finest = histograms[kFinest];
    for (uint32_t y = 0; y < kFinestBins; ++y) {
        for (uint32_t x = 0; x < kFinestBins; ++x) {
            int hue = 0;
            int saturation = 0;
            computeHueAndSaturation(computeBinCenterColor(x, y), hue, saturation);
            for (const ColorProbe& probe : probes) {
                if (!isBlack(probe.averageColor) && probeAccepts(probe, hue, saturation)) {
                    finest.at(x, y) = 1;
                    break;
                }
            }
        }
    }
    decimateHistograms();
    return 0;
}

// Adds a weight for each level whose cell is occupied, from 1/16 at the finest to 1/2 at the
// coarsest; the final factor 16/15 brings their sum of 15/16 to 1. Decimation fills the parents of
// an occupied cell, so a hit in the finest level scores 1, while missing that level alone gives
// 14/16 * 16/15 = 0.933.
float ColorModel::computeMatchStrength(const RGBPixel& p) const
{
    unsigned x = 0;
    unsigned y = 0;
    rgbToAdjustedRG(p, x, y);
    float strength = 0.0f;
    float weight = 1.0f / 16.0f;
    for (int level = kFinest; level >= 0; --level, weight *= 2.0f, x /= 2, y /= 2) {
        const Histogram2D& h = histograms[level];
        if (h.at(x, y) != 0) {
            strength += weight;
            continue;
        }
        // An empty cell still earns 0.6 of the weight through an occupied left, upper or
        // upper-left neighbour; the guards keep the unsigned x - 1 and y - 1 from wrapping.
        const bool hitLeftUp = x > 0 && y > 0 && h.at(x - 1, y - 1) != 0;
        const bool hitLeft = x > 0 && h.at(x - 1, y) != 0;
        const bool hitUp = y > 0 && h.at(x, y - 1) != 0;
        if (hitLeftUp || hitLeft || hitUp)
            strength += 0.6f * weight;
    }
    return strength * 1.0666667f;
}

void ColorModel::getElementsInto(std::vector<ColorModelElement>& elements) const
{
    const Histogram2D& finest = histograms[kFinest];
    for (uint32_t y = 0; y < finest.getHeight(); ++y) {
        for (uint32_t x = 0; x < finest.getWidth(); ++x) {
            if (finest.at(x, y) != 0)
                elements.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y), finest.at(x, y)});
        }
    }
}

// Weighs the levels from 1/2 at the coarsest to 1/16 at the finest, so broad agreement counts
// most; a similarity of 1 throughout gives a match of 1.
int computeColorMatch(const ColorModel& reference, const ColorModel& candidate, float& match)
{
    float sum = 0.0f;
    float weight = 0.5f;
    for (int level = 0; level < ColorModel::LEVEL_COUNT; ++level, weight /= 2.0f) {
        const float neighbourWeight = level == kFinest ? ColorModel::HISTOGRAM_NEIGHBOR_WEIGHT_AT_64_BY_64
                                                       : ColorModel::HISTOGRAM_NEIGHBOR_WEIGHT;
        float similarity = 0.0f;
        // A level that cannot be compared counts as 0 while the others still contribute, and the
        // return value stays 0.
        if (intersectHistograms(reference.histograms[level], candidate.histograms[level], neighbourWeight,
                                similarity) != HISTOGRAM_INTERSECTION_OK)
            similarity = 0.0f;
        sum += similarity * weight;
    }
    match = sum * 16.0f / 15.0f;
    return 0;
}

int applyColorModelThreshold(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                             const ColorModel& model, bool smoothing, Image<unsigned char>& output)
{
    if (grayImage.width != image.width || grayImage.height != image.height)
        return 1;
    if (!detail::takeTargetImage(output, image.width, image.height))
        return 1;
    if (roi.getArea() == 0)
        return 0;
    ensureBins();
    const Histogram2D& finest = model.histograms[kFinest];
    const int32_t w = image.width;
    detail::forEachClippedRun(roi, 0, w - 1, 0, image.height - 1, [&](int32_t y, int32_t from, int32_t to) {
        for (int32_t x = from; x <= to; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // Smoothing reads the source images, so earlier results do not feed into later pixels;
            // at the region's rim it takes in neighbours from outside the region.
            const unsigned char g = smoothing ? smoothedGray(grayImage, x, y) : grayImage.pixels[i];
            const RGBPixel p = smoothing ? smoothedColour(image, x, y) : image.pixels[i];
            // Black is accepted whatever the intensity range, because black probes do not widen
            // that range when the model is configured.
            bool match = model.includesBlack && isBlack(p);
            if (!match && model.lowIntensity <= g && g <= model.highIntensity) {
                unsigned redBin = 0;
                unsigned greenBin = 0;
                finestBin(p, redBin, greenBin);
                match = finest.at(redBin, greenBin) != 0;
            }
            output.pixels[i] = match ? GRAY_TRUE : GRAY_FALSE;
        }
    });
    return 0;
}

}  // namespace lmsx
