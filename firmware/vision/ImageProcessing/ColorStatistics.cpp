/*
 * Counts the pixels of a region into per-channel histograms and derives averages and standard
 * deviations from them. The work runs in a fixed order of clearing, checking, counting and
 * summarising, since the summaries need finished histograms and the pixel total. Counting goes
 * pixel by pixel when an intensity band is set and by whole runs otherwise. In RGB the red, green
 * and blue histograms are filled; in HSI those of hue and saturation are, with channel sums kept
 * for the mean colour. Hue is averaged as an angle, the other channels linearly.
 */
#include "vision/ImageProcessing/ColorStatistics.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "vxworks/console.h"
#include "vision/ImageProcessing/ByteCounts.h"
#include "vision/ImageProcessing/HueSaturation.h"
#include "vision/ImageProcessing/ImageOperationSupport.h"
#include "vision/Math/Trigonometry.h"

namespace lmsx {

namespace {

constexpr double kDegreesPerRadian = 57.2957763671875;

// The full range 0..255 counts as no band, which lets the callers drop the test per pixel and take
// runs whole.
bool hasIntensityBand(const ColorStatisticsParameters& parameters)
{
    return parameters.minIntensity != 0 || parameters.maxIntensity != 255;
}

// Both ends are included; with minIntensity above maxIntensity no pixel counts.
bool inBand(const ColorStatisticsParameters& parameters, unsigned char gray)
{
    return parameters.minIntensity <= gray && gray <= parameters.maxIntensity;
}

// Visits every counted pixel's index; returns how many there were.
template <class Visit>
uint32_t forEachCountedPixel(const Image<unsigned char>& grayImage, const AreaROI& roi,
                             const ColorStatisticsParameters& parameters, Visit visit)
{
    const bool band = hasIntensityBand(parameters);
    const int32_t w = grayImage.width;
    uint32_t counted = 0;
    // The clip limits and the run ends are inclusive, hence w - 1 here and the <= below. The index
    // passed to visit counts pixels row by row, so it also fits a colour image of the same size.
    detail::forEachClippedRun(roi, 0, w - 1, 0, grayImage.height - 1, [&](int32_t y, int32_t from, int32_t to) {
        const size_t offset = static_cast<size_t>(y) * w;
        for (size_t i = offset + from; i <= offset + to; ++i) {
            if (band && !inBand(parameters, grayImage.pixels[i]))
                continue;
            visit(i);
            ++counted;
        }
    });
    return counted;
}

// The red, green, blue and intensity counts of a run.
struct ColourCounts {
    ByteCounts red;
    ByteCounts green;
    ByteCounts blue;
    ByteCounts intensity;
};

// Pairs of pixels are counted under turns 0 and 1 and an odd last pixel under turn 0, so n = 5
// uses turns 0, 1, 0, 1, 0. The counts reach the histograms only when the caller runs addTo.
void addColours(const RGBPixel* pixels, const unsigned char* grays, int32_t n, ColourCounts& counts)
{
    const auto add = [&](const RGBPixel& p, size_t turn) {
        counts.red.add(p.red, turn);
        counts.green.add(p.green, turn);
        counts.blue.add(p.blue, turn);
    };
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        add(pixels[i], 0);
        add(pixels[i + 1], 1);
    }
    for (; i < n; ++i)
        add(pixels[i], 0);
    counts.intensity.add(grays, static_cast<size_t>(n));
}

// The hue, saturation and intensity histograms of a run and its channel
// sums, the hue and saturation of a chunk computed ahead of their counting.
void addHues(const RGBPixel* pixels, const unsigned char* grays, int32_t n, uint32_t* hues, uint32_t* saturations,
             uint32_t* intensities, uint64_t sums[3])
{
    // Bounds the two stack buffers; a run of 600 pixels is taken as 256, 256 and 88.
    constexpr int32_t kChunk = 256;
    uint16_t hue[kChunk];
    uint8_t saturation[kChunk];
    for (int32_t start = 0; start < n; start += kChunk) {
        const int32_t count = std::min(kChunk, n - start);
        // The pixels are handed over as plain bytes, so this call depends on the memory layout of
        // RGBPixel. The same sums go into each chunk and each run, to gather totals over the whole
        // region.
        detail::hueSaturationRun(reinterpret_cast<const unsigned char*>(pixels + start), count, hue, saturation, sums);
        for (int32_t i = 0; i < count; ++i) {
            // The indices are not checked here: hues must lie in 0..359 and saturations in 0..100
            // to fit their 360 and 101 buckets.
            ++hues[hue[i]];
            ++saturations[saturation[i]];
            ++intensities[grays[start + i]];
        }
    }
}

float averageOf(uint64_t sum, uint32_t total) { return static_cast<float>(sum) / static_cast<float>(total); }

// In colour space HSI the red, green and blue histograms serve only the
// mean colour, so the channels are summed instead and their statistics
// stay cleared.
void computeHsiSummary(ColorStatistics& statistics, uint32_t counted, const uint64_t sums[3])
{
    // These two calls also set averages, which are overwritten below; only their standard
    // deviations last, so the order matters.
    computeAngularChannelStatistics(statistics.hue.histogram, counted, statistics.hue);
    computeLinearChannelStatistics(statistics.saturation.histogram, counted, statistics.saturation);
    // The channel means lose their fraction, 127.9 becoming 127. The averages reported are the hue
    // and saturation of this mean colour, whereas the deviations measure the spread around each
    // histogram's own average.
    const RGBPixel mean(static_cast<unsigned char>(averageOf(sums[0], counted)),
                        static_cast<unsigned char>(averageOf(sums[1], counted)),
                        static_cast<unsigned char>(averageOf(sums[2], counted)));
    int hue = 0;
    int saturation = 0;
    computeHueAndSaturation(mean, hue, saturation);
    statistics.hue.average = static_cast<float>(hue);
    statistics.saturation.average = static_cast<float>(saturation);
}

}  // namespace

// A negative count is made 0 before the conversion to unsigned, which would turn -1 into
// 4294967295 buckets.
ChannelStatistics::ChannelStatistics(int bucketCount) : histogram(static_cast<uint32_t>(bucketCount < 0 ? 0 : bucketCount))
{
}

void ChannelStatistics::clear()
{
    average = 0.0f;
    standardDeviation = 0.0f;
    histogram.clear();
}

void ChannelStatistics::printSummary() const
{
    conPrintf("avg=%6.2f, std. dev = %.2f\n", static_cast<double>(average), static_cast<double>(standardDeviation));
}

// These bucket counts set the ranges that the counting code indexes: 256 for byte values, 360 for
// whole degrees and 101 for saturations 0..100.
ColorStatistics::ColorStatistics() : red(256), green(256), blue(256), hue(360), saturation(101), intensity(256) {}

void ColorStatistics::clear()
{
    red.clear();
    green.clear();
    blue.clear();
    hue.clear();
    saturation.clear();
    intensity.clear();
}

void ColorStatistics::printSummary() const
{
    const struct {
        const char* label;
        const ChannelStatistics& channel;
    } lines[] = {{"RED: ", red}, {"GRN: ", green}, {"BLU: ", blue},
                 {"HUE: ", hue}, {"SAT: ", saturation}, {"INT: ", intensity}};
    for (const auto& line : lines) {
        conPuts(line.label);
        line.channel.printSummary();
    }
}

// The total must equal the sum of the buckets. Only the average and the deviation are written, so
// the histogram may be the one inside statistics. One count in bucket 10 and three in bucket 20
// give a sum of 70, an average of 17.5, a variance of (56.25 + 18.75) / 4 = 18.75 and a deviation
// of about 4.33.
void computeLinearChannelStatistics(const Histogram<uint32_t>& histogram, uint32_t total,
                                    ChannelStatistics& statistics)
{
    statistics.average = 0.0f;
    statistics.standardDeviation = 0.0f;
    if (total == 0)
        return;
    // Needs 64 bits: about 17 million pixels of value 255 already exceed 32.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < histogram.bucketCount; ++i)
        sum += uint64_t{i} * histogram.buckets[i];
    // All counts lie in bucket 0, so the zeros set above are already the result.
    if (sum == 0)
        return;
    const float average = averageOf(sum, total);
    float variance = 0.0f;
    for (uint32_t i = 0; i < histogram.bucketCount; ++i) {
        if (histogram.buckets[i] == 0)
            continue;
        const float d = average - static_cast<float>(i);
        variance += d * d * static_cast<float>(histogram.buckets[i]);
    }
    statistics.average = average;
    statistics.standardDeviation =
        static_cast<float>(std::sqrt(static_cast<double>(variance / static_cast<float>(total))));
}

// Degrees wrap at 360, so directions are averaged instead of numbers: each bucket adds a unit
// vector times its count, and the angle of the summed vector is the average. One count each at 350
// and 10 gives, up to rounding, the direction 0 and a deviation of 10, where a plain mean would
// give 180.
void computeAngularChannelStatistics(const Histogram<uint32_t>& histogram, uint32_t total,
                                     ChannelStatistics& statistics)
{
    statistics.average = 0.0f;
    statistics.standardDeviation = 0.0f;
    if (total == 0)
        return;
    float cosines = 0.0f;
    float sines = 0.0f;
    for (uint32_t i = 0; i < histogram.bucketCount; ++i) {
        if (histogram.buckets[i] == 0)
            continue;
        const float angle = static_cast<float>(i) * TRIG_DEGREES_TO_RADIANS;
        const float count = static_cast<float>(histogram.buckets[i]);
        cosines += std::cos(angle) * count;
        sines += std::sin(angle) * count;
    }
    const float n = static_cast<float>(total);
    float average = static_cast<float>(
        std::atan2(static_cast<double>(sines / n), static_cast<double>(cosines / n)) * kDegreesPerRadian);
    // A tiny negative angle becomes 360.0f once 360 is added; the second
    // step keeps the average below 360.
    if (average < 0.0f)
        average += 360.0f;
    if (average >= 360.0f)
        average -= 360.0f;
    float variance = 0.0f;
    for (uint32_t i = 0; i < histogram.bucketCount; ++i) {
        if (histogram.buckets[i] == 0)
            continue;
        float d = std::fabs(average - static_cast<float>(i));
        // Takes the shorter way round the circle: average 350 and bucket 10 differ by 340, which
        // becomes 20.
        if (d > 180.0f)
            d = 360.0f - d;
        variance += d * d * static_cast<float>(histogram.buckets[i]);
    }
    statistics.average = average;
    statistics.standardDeviation = std::sqrt(variance / n);
}

int computeColorStatistics(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                           const ColorStatisticsParameters& parameters, ColorStatistics& statistics)
{
    // Cleared before the checks, so an early return leaves zeros and not the result of an earlier
    // call.
    statistics.clear();
    if (image.width != grayImage.width || image.height != grayImage.height)
        return COLOR_STATISTICS_SIZES_DIFFER;
    if (roi.getMaskedSegments().empty())
        return COLOR_STATISTICS_NO_SEGMENTS;
    const int32_t space = parameters.colorSpace;
    // An unknown colour space is reported in the same way as a region without counted pixels.
    if (space != COLOR_SPACE_HSI && space != COLOR_SPACE_RGB)
        return COLOR_STATISTICS_NO_PIXELS;
    uint32_t* const reds = statistics.red.histogram.buckets;
    uint32_t* const greens = statistics.green.histogram.buckets;
    uint32_t* const blues = statistics.blue.histogram.buckets;
    uint32_t* const hues = statistics.hue.histogram.buckets;
    uint32_t* const saturations = statistics.saturation.histogram.buckets;
    uint32_t* const intensities = statistics.intensity.histogram.buckets;
    uint32_t counted = 0;
    uint64_t sums[3] = {0, 0, 0};
    const bool hsi = space == COLOR_SPACE_HSI;
    if (hasIntensityBand(parameters)) {
        counted = forEachCountedPixel(grayImage, roi, parameters, [&](size_t i) {
            const RGBPixel& p = image.pixels[i];
            ++intensities[grayImage.pixels[i]];
            if (hsi) {
                int32_t hue = 0;
                int32_t saturation = 0;
                detail::hueAndSaturation(p.red, p.green, p.blue, hue, saturation);
                ++hues[hue];
                ++saturations[saturation];
                sums[0] += p.red;
                sums[1] += p.green;
                sums[2] += p.blue;
            } else {
                ++reds[p.red];
                ++greens[p.green];
                ++blues[p.blue];
            }
        });
    } else {
        // Without a band every pixel of a run counts: the runs are taken whole.
        const int32_t w = grayImage.width;
        // Only RGB goes through intermediate counts; in HSI the pointer stays null and addHues
        // writes to the histograms directly.
        std::unique_ptr<ColourCounts> counts = hsi ? nullptr : std::make_unique<ColourCounts>();
        detail::forEachClippedRun(roi, 0, w - 1, 0, grayImage.height - 1, [&](int32_t y, int32_t from, int32_t to) {
            const size_t offset = static_cast<size_t>(y) * w + from;
            const int32_t n = to - from + 1;
            if (hsi)
                addHues(image.pixels + offset, grayImage.pixels + offset, n, hues, saturations, intensities, sums);
            else
                addColours(image.pixels + offset, grayImage.pixels + offset, n, *counts);
            counted += static_cast<uint32_t>(n);
        });
        // The RGB path's counts enter the histograms only here, so this must come before the
        // channel statistics below.
        if (counts) {
            counts->red.addTo(reds);
            counts->green.addTo(greens);
            counts->blue.addTo(blues);
            counts->intensity.addTo(intensities);
        }
    }
    // Reached with 0 when the segments all fall outside the image or no pixel lies in the band;
    // returning here also keeps 0 from becoming a divisor in the summaries.
    if (counted == 0)
        return COLOR_STATISTICS_NO_PIXELS;
    if (space == COLOR_SPACE_RGB) {
        computeLinearChannelStatistics(statistics.red.histogram, counted, statistics.red);
        computeLinearChannelStatistics(statistics.green.histogram, counted, statistics.green);
        computeLinearChannelStatistics(statistics.blue.histogram, counted, statistics.blue);
    } else {
        computeHsiSummary(statistics, counted, sums);
    }
    computeLinearChannelStatistics(statistics.intensity.histogram, counted, statistics.intensity);
    return COLOR_STATISTICS_OK;
}

// Fills the intensity channel alone; the other channels stay cleared, and parameters.colorSpace is
// not read.
int computeColorStatistics(const Image<unsigned char>& grayImage, const AreaROI& roi,
                           const ColorStatisticsParameters& parameters, ColorStatistics& statistics)
{
    statistics.clear();
    if (roi.getMaskedSegments().empty())
        return COLOR_STATISTICS_NO_SEGMENTS;
    uint32_t* const intensities = statistics.intensity.histogram.buckets;
    uint32_t counted = 0;
    if (hasIntensityBand(parameters)) {
        counted = forEachCountedPixel(grayImage, roi, parameters, [&](size_t i) { ++intensities[grayImage.pixels[i]]; });
    } else {
        ByteCounts counts;
        const int32_t w = grayImage.width;
        detail::forEachClippedRun(roi, 0, w - 1, 0, grayImage.height - 1, [&](int32_t y, int32_t from, int32_t to) {
            counts.add(grayImage.pixels + static_cast<size_t>(y) * w + from, static_cast<size_t>(to - from + 1));
            counted += static_cast<uint32_t>(to - from + 1);
        });
        counts.addTo(intensities);
    }
    if (counted == 0)
        return COLOR_STATISTICS_NO_PIXELS;
    computeLinearChannelStatistics(statistics.intensity.histogram, counted, statistics.intensity);
    return COLOR_STATISTICS_OK;
}

}  // namespace lmsx
