/*
 * Gathers brightness statistics from grey, RGB and Bayer images and rewrites grey or RGB pixels in
 * place through lookup tables. Whole-image functions walk the pixel array as one continuous run,
 * while the region forms visit only the clipped parts of the masked segments. Bayer pixels are
 * first sorted by row and column parity, and the start colour decides only afterwards which class
 * is which colour. The contrast stretches take two passes, since the range must be known before
 * the table that replaces the pixels can be built. Functions with an int result return 0 even for
 * an empty image, and nothing is kept between calls.
 */
#include "vision/ImageProcessing/ImageStatistics.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ImageOperationSupport.h"

namespace lmsx {

namespace {

constexpr uint32_t kGrayLevels = 256;

size_t statisticsPixelCount(int32_t width, int32_t height)
{
    // Both sides are widened before the multiplication, so the product is not formed in int32_t.
    // Sides must not be negative: -1 would convert to the largest size_t.
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Counts bytes into four interleaved tallies, so that runs of one value do
// not serialise on a single counter; addTo merges them.
class ByteTally {
public:
    // The array member has no initialiser of its own, so without this fill the tallies would start
    // from indeterminate values.
    ByteTally() { std::fill(&counts_[0][0], &counts_[0][0] + 4 * kGrayLevels, 0u); }

    // May be called repeatedly, once per run; the counts accumulate until addTo reads them.
    void add(const unsigned char* p, size_t n)
    {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++counts_[0][p[i]];
            ++counts_[1][p[i + 1]];
            ++counts_[2][p[i + 2]];
            ++counts_[3][p[i + 3]];
        }
        // The up to three bytes left over all go to the first tally, which is harmless because
        // only the sum of the four is ever read.
        for (; i < n; ++i)
            ++counts_[0][p[i]];
    }

    uint32_t count(uint32_t value) const
    {
        return counts_[0][value] + counts_[1][value] + counts_[2][value] + counts_[3][value];
    }

    // Adds to what the buckets already hold and indexes 256 of them, so the histogram must be
    // sized beforehand.
    void addTo(Histogram<uint32_t>& histogram) const
    {
        for (uint32_t v = 0; v < kGrayLevels; ++v)
            histogram.buckets[v] += count(v);
    }

private:
    uint32_t counts_[4][kGrayLevels];
};

// Calls visit(first pixel, count) for the part of every masked segment that
// lies inside the image.
template <class Visit>
void forEachRunInside(const Image<unsigned char>& image, const AreaROI& roi, Visit visit)
{
    detail::forEachClippedRun(roi, 0, image.width - 1, 0, image.height - 1,
                              [&](int32_t row, int32_t from, int32_t to) {
                                  // Both column bounds are inclusive, hence the + 1: columns 4 to
                                  // 6 are three pixels.
                                  visit(image.pixels + static_cast<size_t>(row) * image.width + from,
                                        static_cast<size_t>(to - from + 1));
                              });
}

// The four parity classes of a mosaic: index 2 * (row odd) + (column odd).
// An odd width's last pixel has an even column, so it counts there.
template <class Visit>
void forEachClassPixel(const BayerImage& image, Visit visit)
{
    for (int32_t y = 0; y < image.height; ++y) {
        const unsigned char* row = image.pixels + static_cast<size_t>(y) * image.width;
        const int rowClass = (y & 1) * 2;
        for (int32_t x = 0; x < image.width; ++x)
            visit(rowClass + (x & 1), row[x]);
    }
}

// Each field is a parity class index from 0 to 3. Green has two because it fills two of the four
// places in a 2 x 2 mosaic cell.
struct ClassMapping {
    int red;
    int green1;
    int green2;
    int blue;
};

// Which parity classes hold which colour, by start colour.
ClassMapping classesOf(BayerStartColor start)
{
    constexpr int EE = 0, EO = 1, OE = 2, OO = 3;  // (row, column) parity
    switch (effectiveStartColor(start)) {
    // Row 0 runs green, red and row 1 runs blue, green, so red is (even, odd), blue is (odd, even)
    // and green takes the two classes of equal parity.
    case BAYER_GR:
        return {EO, EE, OO, OE};
    case BAYER_R:
        return {EE, EO, OE, OO};
    case BAYER_B:
        return {OO, EO, OE, EE};
    default:  // BAYER_GB
        return {OE, EE, OO, EO};
    }
}

// Truncates, and gives 0 for a class without pixels, such as the odd-row classes of an image one
// row high.
unsigned char meanOf(int32_t sum, int32_t count)
{
    return count == 0 ? 0 : static_cast<unsigned char>(sum / count);
}

// Table of the stretch (v - low) / (high - low) * 255 for low < v < high;
// 0 at or below low, 255 at or above high. high > low.
std::array<unsigned char, kGrayLevels> stretchTable(uint32_t low, uint32_t high)
{
    std::array<unsigned char, kGrayLevels> table{};
    // The subtraction is unsigned and the result is a divisor, which is why high must be greater
    // than low.
    const float span = static_cast<float>(high - low);
    for (uint32_t v = 0; v < kGrayLevels; ++v) {
        if (v <= low)
            table[v] = 0;
        else if (v >= high)
            table[v] = 255;
        else
            table[v] = static_cast<unsigned char>(static_cast<float>(v - low) / span * 255.0f);
    }
    return table;
}

// Stretches one byte of each stride-byte pixel over that byte's own range;
// a flat range maps everything to 0.
void stretchBytes(unsigned char* p, size_t count, size_t stride)
{
    // The limits start reversed so that the first byte read replaces both.
    unsigned char low = 255;
    unsigned char high = 0;
    for (size_t i = 0; i < count; ++i) {
        low = std::min(low, p[i * stride]);
        high = std::max(high, p[i * stride]);
    }
    if (count == 0)
        return;
    // The zeroed table is what a flat range uses: with high equal to low, stretchTable would
    // divide by zero.
    std::array<unsigned char, kGrayLevels> table{};
    if (high > low)
        table = stretchTable(low, high);
    for (size_t i = 0; i < count; ++i)
        p[i * stride] = table[p[i * stride]];
}

}  // namespace

void computeHistogram(const Image<unsigned char>& image, Histogram<uint32_t>& histogram)
{
    histogram.resize(kGrayLevels);
    ByteTally tally;
    tally.add(image.pixels, statisticsPixelCount(image.width, image.height));
    tally.addTo(histogram);
}

void computeHistogram(const Image<unsigned char>& image, const AreaROI& roi, Histogram<uint32_t>& histogram)
{
    histogram.resize(kGrayLevels);
    ByteTally tally;
    forEachRunInside(image, roi, [&](const unsigned char* run, size_t n) { tally.add(run, n); });
    tally.addTo(histogram);
}

void computeHistogram(const Image<RGBPixel>& image, Histogram<uint32_t>& histogram)
{
    // The three channels are interleaved: level v of red, green and blue is counted in buckets 3v,
    // 3v + 1 and 3v + 2. Level 10 uses buckets 30 to 32, and the last one used is 3 * 255 + 2 =
    // 767.
    histogram.resize(3 * kGrayLevels);
    const size_t count = statisticsPixelCount(image.width, image.height);
    for (size_t i = 0; i < count; ++i) {
        const RGBPixel& p = image.pixels[i];
        ++histogram.buckets[3u * p.red];
        ++histogram.buckets[3u * p.green + 1];
        ++histogram.buckets[3u * p.blue + 2];
    }
}

int computeMeanValue(const Image<unsigned char>& image, unsigned char& mean)
{
    const size_t count = statisticsPixelCount(image.width, image.height);
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += image.pixels[i];
    const uint32_t n = static_cast<uint32_t>(count);
    // The integer division drops the fraction: pixels 10 and 15 give 25 / 2 = 12.
    mean = n == 0 ? 0 : static_cast<unsigned char>(sum / n);
    return 0;
}

int computeMeanValue(const Image<unsigned char>& image, const AreaROI& roi, unsigned char& mean)
{
    uint32_t sum = 0;
    uint32_t n = 0;
    forEachRunInside(image, roi, [&](const unsigned char* run, size_t count) {
        for (size_t i = 0; i < count; ++i)
            sum += run[i];
        // Only pixels inside the image are counted, so a region reaching past the border is
        // averaged over its visible part, and one wholly outside gives 0.
        n += static_cast<uint32_t>(count);
    });
    mean = n == 0 ? 0 : static_cast<unsigned char>(sum / n);
    return 0;
}

int computeMeanValues(const BayerImage& image, RGBPixel& means)
{
    int32_t sums[4] = {0, 0, 0, 0};
    int32_t counts[4] = {0, 0, 0, 0};
    forEachClassPixel(image, [&](int c, unsigned char v) {
        sums[c] += v;
        ++counts[c];
    });
    const ClassMapping m = classesOf(image.startColor);
    // The green sums are pooled before dividing because the two classes can differ in size: in a 3
    // x 3 image (even, even) has four pixels and (odd, odd) has one. Averaging two means would
    // overweight the smaller class.
    means = RGBPixel(meanOf(sums[m.red], counts[m.red]),
                     meanOf(sums[m.green1] + sums[m.green2], counts[m.green1] + counts[m.green2]),
                     meanOf(sums[m.blue], counts[m.blue]));
    return 0;
}

int computeStandardDeviation(const Image<unsigned char>& image, float& sigma)
{
    Histogram<uint32_t> histogram(kGrayLevels);
    computeHistogram(image, histogram);
    sigma = histogram.computeStandardDeviation();
    return 0;
}

int computeStandardDeviations(const BayerImage& image, float& red, float& green, float& blue)
{
    using ClassHistogram = Histogram<uint32_t>;
    ClassHistogram classes[4] = {ClassHistogram(kGrayLevels), ClassHistogram(kGrayLevels),
                                 ClassHistogram(kGrayLevels), ClassHistogram(kGrayLevels)};
    forEachClassPixel(image, [&](int c, unsigned char v) { ++classes[c].buckets[v]; });
    const ClassMapping m = classesOf(image.startColor);
    // Folds the second green class into the first, which must happen before green's deviation is
    // taken so that it covers both.
    for (uint32_t v = 0; v < kGrayLevels; ++v)
        classes[m.green1].buckets[v] += classes[m.green2].buckets[v];
    red = classes[m.red].computeStandardDeviation();
    green = classes[m.green1].computeStandardDeviation();
    blue = classes[m.blue].computeStandardDeviation();
    return 0;
}

bool isColor(const Image<RGBPixel>& image)
{
    const size_t count = statisticsPixelCount(image.width, image.height);
    for (size_t i = 0; i < count; ++i) {
        const RGBPixel& p = image.pixels[i];
        // Two comparisons against red are enough to establish that all three channels agree. An
        // image without pixels is reported as not coloured.
        if (p.green != p.red || p.blue != p.red)
            return true;
    }
    return false;
}

void invert(Image<unsigned char>& image)
{
    const size_t count = statisticsPixelCount(image.width, image.height);
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = static_cast<unsigned char>(255 - image.pixels[i]);
}

void normalize(Image<unsigned char>& image)
{
    stretchBytes(image.pixels, statisticsPixelCount(image.width, image.height), 1);
}

void normalizeAdaptively(Image<unsigned char>& image)
{
    const size_t count = statisticsPixelCount(image.width, image.height);
    if (count == 0)
        return;
    Histogram<uint32_t> histogram(kGrayLevels);
    computeHistogram(image, histogram);
    // A tenth of the count is the share that must be reached from each end. A total below 10 gives
    // a limit of 0, which the first level tested already meets, so low becomes 0 and high 255.
    const uint32_t limit = histogram.getTotalCount() / 10;

    uint32_t low = 0;
    // Finds the lowest level at which the running count reaches the limit. low is declared outside
    // the loop because it is needed afterwards.
    for (uint32_t sum = 0; low < kGrayLevels; ++low) {
        sum += histogram.buckets[low];
        if (sum >= limit)
            break;
    }
    uint32_t high = 0;
    uint32_t sum = 0;
    // Stops at level 1, so the unsigned index cannot wrap; high stays 0 when levels 1 to 255
    // together hold fewer pixels than the limit.
    for (uint32_t j = kGrayLevels - 1; j >= 1; --j) {
        sum += histogram.buckets[j];
        if (sum >= limit) {
            high = j;
            break;
        }
    }
    // With high <= low no value lies strictly between them: only 0 and 255.
    std::array<unsigned char, kGrayLevels> table{};
    if (high > low) {
        table = stretchTable(low, high);
    } else {
        // For example, 95 pixels of 40 and 5 of 200 give a limit of 10, and both searches stop at
        // 40. Level 40 then becomes 0 and level 200 becomes 255.
        for (uint32_t v = 0; v < kGrayLevels; ++v)
            table[v] = v <= low ? 0 : 255;
    }
    for (size_t i = 0; i < count; ++i)
        image.pixels[i] = table[image.pixels[i]];
}

void normalize(Image<RGBPixel>& image)
{
    const size_t count = statisticsPixelCount(image.width, image.height);
    // Byte access with a step of 3 relies on RGBPixel being exactly three packed bytes, red first.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(image.pixels);
    // Each channel is stretched over its own range, so the balance between colours can shift, and
    // a channel with a single value throughout becomes 0.
    for (size_t channel = 0; channel < 3; ++channel)
        stretchBytes(bytes + channel, count, 3);
}

}  // namespace lmsx
