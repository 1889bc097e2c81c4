/*
 * Turns grey pixels into two-valued ones by global or local thresholds. The two global forms
 * compute the verdict for each of the 256 grey values once, in a lookup table, and then only index
 * it per pixel, over the whole image or over the clipped runs of a region. The local form first
 * takes the grey range around each pixel, decides the pixels with enough contrast and marks the
 * rest undecided. It then lets decisions grow into the undecided areas round by round, so the
 * marking must be complete before the spreading starts.
 */
#include "vision/ImageProcessing/ImageThresholds.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ImageOperationSupport.h"

namespace lmsx {

namespace {

// Must differ from GRAY_TRUE and GRAY_FALSE, because spreading recognises open pixels by this
// value alone.
constexpr unsigned char kUndecided = 127;
constexpr int kSpreadRounds = 30;

using Lookup = std::array<unsigned char, 256>;

// With low 100, high 150 and band set, 101 to 150 map to in, while 100 and 151 map to out. A high
// of 255 drops the upper test, which no byte could fail anyway. A band whose high is not above low
// maps every value to out.
Lookup thresholdTable(unsigned char low, bool band, unsigned char high, unsigned char in, unsigned char out)
{
    Lookup table{};
    for (int v = 0; v < 256; ++v) {
        const bool isIn = (band && high <= 254) ? (v > low && v <= high) : v > low;
        table[static_cast<size_t>(v)] = isIn ? in : out;
    }
    return table;
}

// Minimum and maximum of each pixel's 5 x 5 neighbourhood (clipped).
void neighbourhoodRange(const Image<unsigned char>& image, std::vector<unsigned char>& lows,
                        std::vector<unsigned char>& highs)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The square is split into a horizontal and a vertical pass: the minimum of five row minimums
    // is the minimum of all 25 pixels, and each row result is reused by up to five output rows.
    std::vector<unsigned char> rowLows(count);
    std::vector<unsigned char> rowHighs(count);
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* row = image.pixels + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t from = std::max(x - 2, 0);
            const int32_t to = std::min(x + 2, w - 1);
            const auto [lo, hi] = std::minmax_element(row + from, row + to + 1);
            rowLows[static_cast<size_t>(y) * w + x] = *lo;
            rowHighs[static_cast<size_t>(y) * w + x] = *hi;
        }
    }
    // Neutral start values, so the first row compared always replaces them.
    lows.assign(count, 255);
    highs.assign(count, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t yy = std::max(y - 2, 0); yy <= std::min(y + 2, h - 1); ++yy) {
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const size_t j = static_cast<size_t>(yy) * w + x;
                lows[i] = std::min(lows[i], rowLows[j]);
                highs[i] = std::max(highs[i], rowHighs[j]);
            }
        }
    }
}

// One round of spreading; returns whether any pixel was decided.
bool spreadDecisions(Image<unsigned char>& target, std::vector<unsigned char>& previous)
{
    const int32_t w = target.width;
    const int32_t h = target.height;
    // Decisions are read from a snapshot, so a value travels one pixel per round and the result
    // does not depend on the scan order.
    previous.assign(target.pixels, target.pixels + static_cast<size_t>(w) * h);
    bool changed = false;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (previous[static_cast<size_t>(y) * w + x] != kUndecided)
                continue;
            bool seesTrue = false;
            bool seesFalse = false;
            for (int32_t yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
                for (int32_t xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                    const unsigned char v = previous[static_cast<size_t>(yy) * w + xx];
                    seesTrue = seesTrue || v == GRAY_TRUE;
                    seesFalse = seesFalse || v == GRAY_FALSE;
                }
            }
            // Equal flags mean no decided neighbour or both kinds; either way the pixel stays
            // undecided for this round.
            if (seesTrue != seesFalse) {
                target.pixels[static_cast<size_t>(y) * w + x] = seesTrue ? GRAY_TRUE : GRAY_FALSE;
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace

int applyThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, unsigned char low, bool flag,
                   unsigned char high)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    // flag does two jobs: it picks the output polarity here and enables the band below, so with
    // flag false the high value has no effect.
    const unsigned char in = flag ? GRAY_TRUE : GRAY_FALSE;
    const unsigned char out = flag ? GRAY_FALSE : GRAY_TRUE;
    const Lookup table = thresholdTable(low, flag, high, in, out);
    const size_t count = static_cast<size_t>(source.width) * static_cast<size_t>(source.height);
    for (size_t i = 0; i < count; ++i)
        target.pixels[i] = table[source.pixels[i]];
    return 0;
}

int applyThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, const AreaROI& roi,
                   unsigned char low, bool band, unsigned char high)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    const Lookup table = thresholdTable(low, band, high, GRAY_TRUE, GRAY_FALSE);
    const int32_t w = source.width;
    // The limits and the reported runs are inclusive, hence width - 1, height - 1 and x <= to.
    detail::forEachClippedRun(roi, 0, w - 1, 0, source.height - 1, [&](int32_t y, int32_t from, int32_t to) {
        const size_t offset = static_cast<size_t>(y) * w;
        for (int32_t x = from; x <= to; ++x)
            target.pixels[offset + x] = table[source.pixels[offset + x]];
    });
    return 0;
}

int applyLocalThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, int minContrast)
{
    // The target is overwritten before the source is read.
    std::optional<Image<unsigned char>> sourceCopy;
    if (&source == &target)
        sourceCopy.emplace(source);
    const Image<unsigned char>* input = sourceCopy ? &*sourceCopy : &source;
    if (!detail::takeTargetImage(target, input->width, input->height))
        return 1;
    target.setAllPixels(kUndecided);
    std::vector<unsigned char> lows;
    std::vector<unsigned char> highs;
    neighbourhoodRange(*input, lows, highs);
    const size_t count = static_cast<size_t>(input->width) * static_cast<size_t>(input->height);
    for (size_t i = 0; i < count; ++i) {
        // With a range of 40 to 100 and minContrast 50, the span of 60 is enough and the mid-range
        // is 70, so 71 becomes 255 and 70 becomes 0. With minContrast 0 flat areas are decided
        // too, as 0.
        if (highs[i] - lows[i] >= minContrast)
            target.pixels[i] = input->pixels[i] > (lows[i] + highs[i]) / 2 ? GRAY_TRUE : GRAY_FALSE;
    }
    // A round that decides nothing leaves every later round unchanged too.
    std::vector<unsigned char> previous;
    // The work happens in the loop condition, and the round limit is tested first, so a decision
    // reaches at most 30 pixels far.
    for (int round = 0; round < kSpreadRounds && spreadDecisions(target, previous); ++round) {
    }
    return 0;
}

}  // namespace lmsx
