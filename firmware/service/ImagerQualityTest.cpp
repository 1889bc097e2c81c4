/*
 * Measures how far pixels stray from their neighbours and from the image's average, and turns that
 * into a pass or fail verdict. An analysis copies the image into m_image, derives one local delta
 * per pixel into m_delta, then judges pixels, rows, columns and clusters from those deltas. The
 * order matters, because the cluster step overwrites m_delta with a mask. Results stay in the
 * members until the next analysis, and imagerOK weighs them against the configured limits. The
 * test runs either on the camera's buffer or on an image handed in by the caller.
 */
#include "service/ImagerQualityTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hal/CamHal.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ByteCounts.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Utility/PixelLoops.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Length of the lists of worst pixels; an image with fewer pixels than this gives shorter lists.
constexpr size_t kWorstCount = 10;

// True when some byte of the run is above the limit.
LMSX_PIXEL_LOOP bool anyAbove(const unsigned char* bytes, size_t count, uint32_t limit)
{
    // No byte exceeds 255, and the cast below would wrap a larger limit: 256 would become 0 and
    // nearly any byte would count as above.
    if (limit >= 255) {
        return false;
    }
    const uint8_t bar = static_cast<uint8_t>(limit);
    uint8_t above = 0;
    for (size_t i = 0; i < count; ++i) {
        // Results are gathered with OR and no early exit, which keeps the loop free of branches
        // and fit for vector instructions.
        above |= static_cast<uint8_t>(bytes[i] > bar);
    }
    return above != 0;
}

// Pixels are looked at in chunks: a chunk with nothing to note is passed
// over after one vector test.
constexpr uint32_t kChunk = 64;

// The largest entries by value seen so far, largest first: a scan offers
// every pixel, and only one that beats the smallest kept costs more than a
// compare. Among equal values the first offered stay.
class WorstKeeper {
public:
    void offer(uint32_t position, uint32_t value)
    {
        // A value equal to the smallest kept is turned away too, so that the earlier position
        // stays.
        if (kept_ == kWorstCount && value <= worst_[kept_ - 1].value) {
            return;
        }
        // While there is room the list grows by one slot; once full, the last and smallest entry
        // is the one given up.
        size_t at = kept_ < kWorstCount ? kept_++ : kWorstCount - 1;
        // Smaller entries move down one place until the new value fits. With 9, 7, 4 kept and 7
        // offered, only the 4 moves, and the new 7 lands behind the old one.
        while (at > 0 && worst_[at - 1].value < value) {
            worst_[at] = worst_[at - 1];
            --at;
        }
        worst_[at] = ImagerQualityTest::FailedElement{position, value};
    }
    // Offers count byte values at positions first, first + 1, ...
    void offerBytes(const unsigned char* values, uint32_t count, uint32_t first)
    {
        for (uint32_t start = 0; start < count; start += kChunk) {
            const uint32_t n = std::min(kChunk, count - start);
            // Asked anew for each chunk, since the smallest kept value rises during the scan and
            // lets more chunks be passed over.
            if (!wants(values + start, n)) {
                continue;
            }
            for (uint32_t i = start; i < start + n; ++i) {
                offer(first + i, values[i]);
            }
        }
    }
    // Whether offering the run could change the list.
    bool wants(const unsigned char* values, uint32_t count) const
    {
        // The test for a full list comes first: it accepts any run while slots are free, and it
        // keeps kept_ - 1 from being formed when kept_ is 0.
        return kept_ < kWorstCount || anyAbove(values, count, worst_[kept_ - 1].value);
    }
    // Returns a copy, largest first, holding just the slots filled so far.
    ImagerQualityTest::ElementList list() const
    {
        return ImagerQualityTest::ElementList(worst_, worst_ + kept_);
    }

private:
    ImagerQualityTest::FailedElement worst_[kWorstCount] = {};
    size_t kept_ = 0;
};

// The average of four neighbours without their minimum and maximum: the
// larger of the two pairs' minimums and the smaller of their maximums are
// the middle two. Bytes throughout, so that the loops below run 32 pixels
// to an instruction.
LMSX_INLINE uint8_t middleTwoAverage(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // For 10, 200, 50, 60 the pair minimums are 10 and 50, so low is 50; the maximums are 200 and
    // 60, so high is 60. The result is 48 + (14 >> 1) = 55. For some orders low comes out larger
    // than high, which does not matter to the average.
    const uint8_t low = std::max(std::min(a, b), std::min(c, d));
    const uint8_t high = std::min(std::max(a, b), std::max(c, d));
    // (low + high) / 2 without leaving 8 bits.
    return static_cast<uint8_t>((low & high) + ((low ^ high) >> 1));
}

LMSX_INLINE uint8_t byteDiff(uint8_t a, uint8_t b)
{
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping.
    return static_cast<uint8_t>(std::max(a, b) - std::min(a, b));
}

// The local deltas of count pixels whose four neighbours on both axes lie
// inside the image: across and down are the distances, in bytes, to the
// nearer neighbour along the row and along the column.
LMSX_PIXEL_LOOP void interiorDeltas(const unsigned char* __restrict centre, size_t count, size_t across,
                                    size_t down, unsigned char* __restrict deltas)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t p = centre[i];
        const uint8_t vertical =
            middleTwoAverage(centre[i - 2 * down], centre[i - down], centre[i + down], centre[i + 2 * down]);
        const uint8_t horizontal = middleTwoAverage(centre[i - 2 * across], centre[i - across],
                                                    centre[i + across], centre[i + 2 * across]);
        // The larger of the two axes counts. In a uniformly bright column the vertical neighbours
        // are just as bright, so the fault shows only against the horizontal ones.
        deltas[i] = std::max(byteDiff(p, vertical), byteDiff(p, horizontal));
    }
}

// Each pixel's distance from its reference: reference0 for the even
// places of the run, reference1 for the odd ones.
LMSX_PIXEL_LOOP void globalDeltas(const unsigned char* __restrict pixels, size_t count, uint8_t reference0,
                                  uint8_t reference1, unsigned char* __restrict distances)
{
    for (size_t i = 0; i < count; ++i) {
        // Parity is counted from the start of the run, so a run must begin at an even column for
        // reference0 to belong to the even columns; the caller passes whole rows.
        distances[i] = byteDiff(pixels[i], (i & 1) != 0 ? reference1 : reference0);
    }
}

// The starting values are neutral for minimum and maximum, so the first pixel replaces both. An
// empty run keeps darkest at 255 and brightest at 0.
struct PixelTotals {
    uint32_t sum = 0;
    uint8_t darkest = 255;
    uint8_t brightest = 0;
};

LMSX_PIXEL_LOOP PixelTotals totalsOf(const unsigned char* pixels, size_t count)
{
    // A 32-bit sum holds 16,843,009 pixels of value 255, which bounds the image size this can
    // total.
    uint32_t sum = 0;
    uint8_t darkest = 255;
    uint8_t brightest = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += pixels[i];
        darkest = std::min(darkest, pixels[i]);
        brightest = std::max(brightest, pixels[i]);
    }
    return PixelTotals{sum, darkest, brightest};
}

LMSX_PIXEL_LOOP uint32_t sumOf(const unsigned char* bytes, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Adds one image row to the running column sums, so that columns are totalled while memory is
// still read row by row.
LMSX_PIXEL_LOOP void addInto(uint32_t* __restrict sums, const unsigned char* __restrict bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        sums[i] += bytes[i];
    }
}

// 255 where a byte is above the threshold, else 0.
LMSX_PIXEL_LOOP void markAbove(unsigned char* bytes, size_t count, uint32_t threshold)
{
    // Nothing can be above such a threshold, so the whole run becomes 0; the narrowing cast below
    // would wrap it to a small limit instead.
    if (threshold >= 255) {
        std::fill(bytes, bytes + count, 0);
        return;
    }
    const uint8_t limit = static_cast<uint8_t>(threshold);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = bytes[i] > limit ? 255 : 0;
    }
}

// The columns of a row that are not border pixels: [from, to), empty in a
// border row. Border rows and columns are the first and last borderWidth.
struct InnerColumns {
    uint32_t from;
    uint32_t to;
};

InnerColumns innerColumns(uint32_t row, uint32_t width, uint32_t height, uint32_t borderWidth)
{
    // The empty range {0, 0} makes a whole row border: for callers, every column is at or past its
    // end. With a border width of 0 no row is caught here.
    if (row < borderWidth || row + borderWidth >= height) {
        return InnerColumns{0, 0};
    }
    const uint32_t from = std::min(borderWidth, width);
    const uint32_t to = width > borderWidth ? width - borderWidth : 0;
    // Keeps the range from running backwards when the borders overlap. Width 640 with border 2
    // gives [2, 638); width 5 with border 3 gives from 3 and to 2, which becomes the empty [3, 3).
    return InnerColumns{from, std::max(from, to)};
}

// Unsigned operands are ordered first, since a plain a - b would wrap when b is larger.
uint32_t absDiff(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

// Average of the neighbours along one axis (offsets -range..range by step,
// the pixel itself and places outside skipped), the extremes dropped when
// more than two remain. A pixel without neighbours averages to itself.
uint32_t neighbourAverage(const unsigned char* line, ptrdiff_t stride, int32_t at, int32_t length, int step,
                          int range, uint32_t self)
{
    // line points at the first pixel of the axis and stride leads to the next one, so the same
    // loop serves rows (stride 1) and columns (stride of the image width).
    uint32_t n = 0;
    uint32_t sum = 0;
    uint32_t low = 255;
    uint32_t high = 0;
    for (int offset = -range; offset <= range; offset += step) {
        const int32_t place = at + offset;
        if (offset == 0 || place < 0 || place >= length) {
            continue;
        }
        const uint32_t value = line[static_cast<ptrdiff_t>(place) * stride];
        ++n;
        sum += value;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Of three neighbours the median is left, of four the middle two are averaged, and two or
    // fewer are averaged whole. Neighbours 10, 12, 50 sum to 72; taking off 10 + 50 leaves 12 over
    // one value.
    if (n > 2) {
        sum -= low + high;
        n -= 2;
    }
    // Falling back to the pixel itself gives a delta of 0 on that axis and avoids a division by
    // zero.
    return n == 0 ? self : sum / n;
}

}  // namespace

// Strictly greater, as sorting requires; together with the stable sort in checkAxis, lines of
// equal value stay in order of position.
bool valueIsGreater(const ImagerQualityTest::FailedElement& a, const ImagerQualityTest::FailedElement& b)
{
    return a.value > b.value;
}

// Needs a CamHal instance to exist, which testCameraImager checks before constructing. The size is
// read once here, so the buffers keep the field of view found at this moment.
ImagerQualityTest::ImagerQualityTest()
{
    CamHal* hal = CamHal::Instance();
    hal->getCurrentFov(m_width, m_height);
    m_pixelCount = m_width * m_height;
    m_colour = hal->getNativeImagePattern() == 1;
    m_image.assign(m_pixelCount, 0);
    m_delta.assign(m_pixelCount, 0);
}

// The source pointer is kept and read at each analysis, so the caller's image must outlive those
// calls. m_pixelCount is declared ahead of the two buffers and therefore already set when they are
// sized from it.
ImagerQualityTest::ImagerQualityTest(const unsigned char* source, uint32_t width, uint32_t height, bool colour,
                                     BayerStartColor start)
    : m_height(height), m_width(width), m_pixelCount(width * height), m_source(source),
      m_image(m_pixelCount, 0), m_delta(m_pixelCount, 0), m_colour(colour), m_startColor(start)
{
}

// Only stores the limits. Ten parameters of one type follow each other, so a swapped pair compiles
// unnoticed. Pixel, row and column thresholds act at the next analyse, while the allowed counts
// are read by imagerOK and act on existing results at once.
void ImagerQualityTest::configure(unsigned int rowColThreshold, unsigned int borderRowColThreshold,
                                  unsigned int pixelThreshold, unsigned int allowablePixelFailures,
                                  unsigned int pixelGlobalThreshold, unsigned int allowableGlobalFailures,
                                  unsigned int borderWidth, unsigned int borderPixelThreshold,
                                  unsigned int largestAllowableCluster, unsigned int clustersAllowed)
{
    m_rowColThreshold = rowColThreshold;
    m_borderRowColThreshold = borderRowColThreshold;
    m_pixelThreshold = pixelThreshold;
    m_allowablePixelFailures = allowablePixelFailures;
    m_pixelGlobalThreshold = pixelGlobalThreshold;
    m_allowableGlobalFailures = allowableGlobalFailures;
    m_borderWidth = borderWidth;
    m_borderPixelThreshold = borderPixelThreshold;
    m_largestAllowableCluster = largestAllowableCluster;
    m_clustersAllowed = clustersAllowed;
}

void ImagerQualityTest::analyse()
{
    // The pixel and cluster lists are filled by appending, so a second run would otherwise add to
    // the results of the first.
    m_localFailures.clear();
    m_globalFailures.clear();
    m_failedRows.clear();
    m_failedColumns.clear();
    m_clusters.clear();
    acquireImage();
    generateDeltaImage();
    checkRows();
    checkColumns();
    // Must come last: it replaces the deltas, which the row and column sums need, with a mask.
    // With the cluster check switched on, deltaImage() therefore shows that mask after the
    // analysis.
    checkClusters();
}

int ImagerQualityTest::execute()
{
    analyse();
    const bool good = imagerOK();
    // A summary that cannot be created is said so; nothing is written to a
    // missing file.
    FILE* summary = ioFopen(SUMMARY_FILENAME, "w");
    if (summary != nullptr) {
        printResultSummary(summary);
        std::fclose(summary);
        conPrintf("\n  Stored a summary of the test results in %s\n", SUMMARY_FILENAME);
    } else {
        conPrintf("\n  Failed while trying to store a summary of the test results in %s\n", SUMMARY_FILENAME);
    }
    Image<unsigned char> picture(static_cast<int32_t>(m_width), static_cast<int32_t>(m_height), m_image.data(),
                                 false);
    // The captured copy is written rather than the delta image, so the stored picture is the one
    // the figures were taken from. A result of 0 counts as success.
    if (writeImageToFile(picture, CAPTURED_IMAGE_FILENAME,
                         chooseFileFormatBasedOnExtension(CAPTURED_IMAGE_FILENAME)) == 0) {
        conPrintf("  Stored captured image to %s.\n", CAPTURED_IMAGE_FILENAME);
    } else {
        conPrintf("  Failed while trying to store captured image to %s.\n", CAPTURED_IMAGE_FILENAME);
    }
    conPrintf(good ? "ImagerQualityTest: PASSED\n" : "ImagerQualityTest: FAILED\n");
    // Says nothing about the imager and is the same for pass and fail, even if a file could not be
    // written; the verdict comes from imagerOK.
    return 1;
}

void ImagerQualityTest::acquireImage()
{
    // A source given at construction takes precedence over the camera's buffer. If neither yields
    // a pointer, m_image keeps its former content, which is all zeros before the first copy.
    const unsigned char* source = m_source;
    if (source == nullptr) {
        source = CamHal::Instance()->getCpuImagePtr(0);
    }
    if (source != nullptr) {
        // Working on a copy holds all later steps to the same picture, even if the source buffer
        // changes meanwhile. The source must hold m_pixelCount bytes.
        std::copy(source, source + m_pixelCount, m_image.begin());
    }
}

uint8_t ImagerQualityTest::localDelta(uint32_t row, uint32_t column, int step, int range) const
{
    const unsigned char* pixel = m_image.data() + static_cast<size_t>(row) * m_width + column;
    const uint32_t p = *pixel;
    // Stepping back by row whole rows reaches the top of the column; stepping back by column below
    // reaches the start of the row. neighbourAverage then indexes from those starting points and
    // checks the bounds itself.
    const uint32_t vertical = neighbourAverage(pixel - static_cast<size_t>(row) * m_width,
                                               static_cast<ptrdiff_t>(m_width), static_cast<int32_t>(row),
                                               static_cast<int32_t>(m_height), step, range, p);
    const uint32_t horizontal = neighbourAverage(pixel - column, 1, static_cast<int32_t>(column),
                                                 static_cast<int32_t>(m_width), step, range, p);
    return static_cast<uint8_t>(std::max(absDiff(p, vertical), absDiff(p, horizontal)));
}

void ImagerQualityTest::computeDeltas(int step, int range)
{
    // Splits each row into a left edge, an interior and a right edge. At width 640 and range 2,
    // columns 0-1 and 638-639 take the general rule and 2-637 the fast loop.
    const uint32_t reach = static_cast<uint32_t>(range);
    const bool inside = m_width > 2 * reach && m_height > 2 * reach;
    for (uint32_t row = 0; row < m_height; ++row) {
        unsigned char* deltas = m_delta.data() + static_cast<size_t>(row) * m_width;
        // Pixels within reach of an edge lack neighbours and take the general rule.
        const bool edgeRow = !inside || row < reach || row + reach >= m_height;
        // In an edge row both limits equal the width, so the first loop covers the whole row and
        // the other two parts have nothing to do.
        const uint32_t from = edgeRow ? m_width : reach;
        const uint32_t to = edgeRow ? m_width : m_width - reach;
        for (uint32_t column = 0; column < from; ++column) {
            deltas[column] = localDelta(row, column, step, range);
        }
        if (from < to) {
            const size_t across = static_cast<size_t>(step);
            // The fast loop reads neighbours at one and two steps, which matches the general rule
            // only while range is twice step. A different DELTA_RANGE would make interior and edge
            // pixels follow different rules.
            interiorDeltas(m_image.data() + static_cast<size_t>(row) * m_width + from, to - from, across,
                           across * m_width, deltas + from);
        }
        for (uint32_t column = std::max(from, to); column < m_width; ++column) {
            deltas[column] = localDelta(row, column, step, range);
        }
    }
}

void ImagerQualityTest::generateDeltaImage()
{
    // In a Bayer mosaic the same colour returns every second pixel, so colour images compare at
    // distances 2 and 4 instead of 1 and 2. Both cases look at up to four neighbours per axis.
    const int step = m_colour ? 2 : 1;
    const int range = m_colour ? 2 * DELTA_RANGE : DELTA_RANGE;
    computeDeltas(step, range);
    const PixelTotals totals = totalsOf(m_image.data(), m_pixelCount);
    m_darkest = totals.darkest;
    m_brightest = totals.brightest;
    // Counts how many pixels have each delta, so that the average and the spread below need 256
    // steps instead of another two passes over the image.
    uint32_t histogram[256] = {};
    ByteCounts deltaCounts;
    deltaCounts.add(m_delta.data(), m_pixelCount);
    deltaCounts.addTo(histogram);
    WorstKeeper worstLocal;
    worstLocal.offerBytes(m_delta.data(), m_pixelCount, 0);
    m_worstLocal = worstLocal.list();

    const float count = static_cast<float>(m_pixelCount);
    m_averagePixel = static_cast<float>(totals.sum) / count;
    // Indexed by Bayer colour position; both green positions share the one green mean.
    uint32_t channelAverage[4] = {};
    if (m_colour) {
        BayerImage bayer(m_startColor, static_cast<int32_t>(m_width), static_cast<int32_t>(m_height),
                         m_image.data(), false);
        RGBPixel means;
        computeMeanValues(bayer, means);
        m_averageRed = means.red;
        m_averageGreen = means.green;
        m_averageBlue = means.blue;
        channelAverage[BAYER_GB] = means.green;
        channelAverage[BAYER_GR] = means.green;
        channelAverage[BAYER_R] = means.red;
        channelAverage[BAYER_B] = means.blue;
    }
    uint32_t deltaSum = 0;
    for (uint32_t d = 0; d < 256; ++d) {
        deltaSum += d * histogram[d];
    }
    m_averageDelta = static_cast<float>(deltaSum) / count;
    // 64 bits: the squared spreads of a large image overrun 32.
    uint64_t spread = 0;
    for (uint32_t d = 0; d < 256; ++d) {
        const float off = m_averageDelta - static_cast<float>(d);
        // The squared distance is cut to a whole number before it is weighted: with an average of
        // 2.5, a delta of 5 is off by 2.5 and adds 6, not 6.25, per pixel.
        spread += static_cast<uint64_t>(off * off) * histogram[d];
    }
    m_deltaStdDev = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(spread) / count)));

    // The fraction is dropped, so an average of 127.9 gives a reference of 127.
    const uint32_t greyAverage = static_cast<uint32_t>(m_averagePixel);
    // The lower of the two pixel limits decides whether a chunk can be passed over: with 20 inside
    // and 30 on the border, a chunk without a delta above 20 holds no local failure in either
    // zone.
    const uint32_t deltaLimit = std::min(m_pixelThreshold, m_borderPixelThreshold);
    std::vector<unsigned char> globals(m_width);
    WorstKeeper worstGlobal;
    for (uint32_t row = 0; row < m_height; ++row) {
        // The reference of a column depends on its parity alone (the mosaic repeats every two).
        uint32_t reference[2] = {greyAverage, greyAverage};
        if (m_colour) {
            // Each mosaic position is compared with the mean of its own colour, since a scene's
            // red, green and blue levels may differ without any pixel being bad.
            reference[0] = channelAverage[computeBayerColorOffset(m_startColor, 0, static_cast<int32_t>(row))];
            reference[1] = channelAverage[computeBayerColorOffset(m_startColor, 1, static_cast<int32_t>(row))];
        }
        const size_t offset = static_cast<size_t>(row) * m_width;
        globalDeltas(m_image.data() + offset, m_width, static_cast<uint8_t>(reference[0]),
                     static_cast<uint8_t>(reference[1]), globals.data());
        const InnerColumns inner = innerColumns(row, m_width, m_height, m_borderWidth);
        for (uint32_t start = 0; start < m_width; start += kChunk) {
            const uint32_t n = std::min(kChunk, m_width - start);
            const unsigned char* deltas = m_delta.data() + offset + start;
            // A chunk is skipped only if it has no possible local failure, no global failure and
            // nothing for the worst list. Without the third test, high values below the failure
            // limit would be missing from that list.
            if (!anyAbove(deltas, n, deltaLimit) && !anyAbove(globals.data() + start, n, m_pixelGlobalThreshold) &&
                !worstGlobal.wants(globals.data() + start, n)) {
                continue;
            }
            for (uint32_t column = start; column < start + n; ++column) {
                const uint32_t index = static_cast<uint32_t>(offset) + column;
                const uint32_t d = m_delta[index];
                // Decides the zone exactly; deltaLimit above was only a coarse filter, so a pixel
                // reaching this point may still pass.
                const bool border = column < inner.from || column >= inner.to;
                if (d > (border ? m_borderPixelThreshold : m_pixelThreshold)) {
                    m_localFailures.push_back(FailedElement{index, d});
                }
                const uint32_t global = globals[column];
                if (global > m_pixelGlobalThreshold) {
                    m_globalFailures.push_back(FailedElement{index, global});
                }
                // Offered whether or not the pixel failed, so the list is filled even for a good
                // imager. Pixels come in rising index order, so among equal values the lowest
                // index stays.
                worstGlobal.offer(index, global);
            }
        }
    }
    m_worstGlobal = worstGlobal.list();
}

float ImagerQualityTest::mean(const uint32_t* values, uint32_t count) const
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += values[i];
    }
    // An empty list averages to 0 instead of dividing by zero.
    return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

float ImagerQualityTest::stdDev(const uint32_t* values, uint32_t count, float average) const
{
    // 64 bits: a row delta's squared spread alone can pass 32.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float off = average - static_cast<float>(values[i]);
        // The square loses its fraction here, as in the delta spread. The sum is later divided by
        // count, not count - 1, so the lines are treated as the whole population.
        sum += static_cast<uint64_t>(off * off);
    }
    return count == 0 ? 0.0f
                      : static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(sum) /
                                                                         static_cast<float>(count))));
}

// Sums the deltas of each row or column and fails lines whose average delta is too high. lines and
// along must be the image's height and width for rows, and the reverse for columns, because the
// sums are indexed by them.
void ImagerQualityTest::checkAxis(uint32_t lines, uint32_t along, bool rows, AxisResult& result) const
{
    std::vector<uint32_t> sums(lines, 0);
    for (uint32_t row = 0; row < m_height; ++row) {
        const unsigned char* deltas = m_delta.data() + static_cast<size_t>(row) * m_width;
        if (rows) {
            sums[row] = sumOf(deltas, m_width);
        } else {
            addInto(sums.data(), deltas, m_width);
        }
    }
    result.all.clear();
    result.all.reserve(lines);
    for (uint32_t line = 0; line < lines; ++line) {
        result.all.push_back(FailedElement{line, sums[line]});
    }
    // Only the full list is sorted, largest sum first; the failed list below is built from sums
    // and stays in order of position.
    std::stable_sort(result.all.begin(), result.all.end(), valueIsGreater);
    result.average = mean(sums.data(), lines);
    result.stdDev = stdDev(sums.data(), lines, result.average);
    result.failed.clear();
    for (uint32_t line = 0; line < lines; ++line) {
        const bool border = line < m_borderWidth || line + m_borderWidth >= lines;
        // The limits are per pixel, so one setting suits any image size. With 640 pixels and a
        // limit of 5, a sum of 3200 gives exactly 5.0 and passes, while 3840 gives 6.0 and fails.
        const float perPixel = static_cast<float>(sums[line]) / static_cast<float>(along);
        if (perPixel > static_cast<float>(border ? m_borderRowColThreshold : m_rowColThreshold)) {
            // Records the raw sum, not the average per pixel that was compared.
            result.failed.push_back(FailedElement{line, sums[line]});
        }
    }
}

void ImagerQualityTest::checkRows()
{
    // Filling m_rows also fills m_failedRows, which is a reference to its failed list; the columns
    // work the same way.
    checkAxis(m_height, m_width, true, m_rows);
}

void ImagerQualityTest::checkColumns()
{
    checkAxis(m_width, m_height, false, m_columns);
}

void ImagerQualityTest::checkClusters()
{
    m_clusterCount = 0;
    m_largestClusterSize = 0;
    m_largestClusterCentroid = FloatCartesianPoint();
    // A largest allowed size of 0 switches the cluster check off, here and in imagerOK, and leaves
    // m_delta holding the deltas.
    if (m_largestAllowableCluster == 0) {
        return;
    }
    for (uint32_t row = 0; row < m_height; ++row) {
        unsigned char* deltas = m_delta.data() + static_cast<size_t>(row) * m_width;
        const InnerColumns inner = innerColumns(row, m_width, m_height, m_borderWidth);
        // The three calls cover left border, interior and right border. In a border row the inner
        // range is {0, 0}, so the first two are empty and the third marks the full row with the
        // border limit.
        markAbove(deltas, inner.from, m_borderPixelThreshold);
        markAbove(deltas + inner.from, inner.to - inner.from, m_pixelThreshold);
        markAbove(deltas + inner.to, m_width - inner.to, m_borderPixelThreshold);
    }
    Image<unsigned char> mask(static_cast<int32_t>(m_width), static_cast<int32_t>(m_height), m_delta.data(), false);
    const RectangularROI region(FloatCartesianPoint(0.0f, 0.0f),
                                FloatCartesianPoint(static_cast<float>(m_width) - 1.0f,
                                                    static_cast<float>(m_height) - 1.0f));
    BlobFinderParameters parameters;
    // The mask holds just 0 and 255, so a threshold halfway between them separates failed pixels
    // from good ones.
    parameters.threshold = 127;
    parameters.upperThreshold = 255;
    parameters.brightBlobs = 1;
    parameters.minBlobSize = 2;
    parameters.maxBlobSize = 1000000;
    parameters.keepEdgeBlobs = true;
    std::vector<Blob*> blobs;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    findBlobs(mask, region, parameters, blobs, smallest, largest, 0xFFFFFFFFu);
    // Read before the loop below deletes the blobs, as largest may point at one of them. If none
    // was found, the size stays 0.
    if (largest != nullptr) {
        m_largestClusterSize = largest->area;
        m_largestClusterCentroid = FloatCartesianPoint(largest->centroidX, largest->centroidY);
    }
    for (Blob* blob : blobs) {
        ++m_clusterCount;
        // The centroid is cut to whole pixels and stored as an image index: row 3.7 and column
        // 10.2 at width 640 give 3 * 640 + 10 = 1930. The value is the blob's area.
        m_clusters.push_back(FailedElement{
            static_cast<uint32_t>(blob->centroidRow) * m_width + static_cast<uint32_t>(blob->centroidColumn),
            blob->area});
        delete blob;
    }
}

// Appends to list the local failures that lie in no failed row or column, so that a bad line does
// not drown the single pixels. The list is not cleared first, and the flags spare a search through
// the failed lines for each pixel.
void ImagerQualityTest::chooseIsolatedPixels(ElementList& list) const
{
    std::vector<bool> rowFailed(m_height, false);
    std::vector<bool> columnFailed(m_width, false);
    for (const FailedElement& row : m_failedRows) {
        rowFailed[row.position] = true;
    }
    for (const FailedElement& column : m_failedColumns) {
        columnFailed[column.position] = true;
    }
    for (const FailedElement& pixel : m_localFailures) {
        // The index splits back into row and column: 1290 at width 640 is row 2, column 10.
        if (!rowFailed[pixel.position / m_width] && !columnFailed[pixel.position % m_width]) {
            list.push_back(pixel);
        }
    }
}

// Judges the results of the last analyse; before any analysis the lists are empty and the answer
// is true.
bool ImagerQualityTest::imagerOK() const
{
    // No number of bad lines is tolerated: one failed row or column is enough to fail the imager.
    if (!m_failedRows.empty() || !m_failedColumns.empty()) {
        return false;
    }
    // The allowed count itself still passes: with 5 allowed, 5 failures are accepted and 6 are
    // not.
    if (m_localFailures.size() > m_allowablePixelFailures || m_globalFailures.size() > m_allowableGlobalFailures) {
        return false;
    }
    return m_largestAllowableCluster == 0 ||
           (m_clusterCount <= m_clustersAllowed && m_largestClusterSize <= m_largestAllowableCluster);
}

// Averages the pixel values of the image, not the deltas that decide whether a row fails. row must
// be below m_height.
float ImagerQualityTest::getRowAverage(uint32_t row) const
{
    uint32_t sum = 0;
    for (uint32_t column = 0; column < m_width; ++column) {
        sum += m_image[static_cast<size_t>(row) * m_width + column];
    }
    return static_cast<float>(sum) / static_cast<float>(m_width);
}

// Column counterpart of getRowAverage, stepping one image width per pixel; column must be below
// m_width.
float ImagerQualityTest::getColumnAverage(uint32_t column) const
{
    uint32_t sum = 0;
    for (uint32_t row = 0; row < m_height; ++row) {
        sum += m_image[static_cast<size_t>(row) * m_width + column];
    }
    return static_cast<float>(sum) / static_cast<float>(m_height);
}

int runImagerQualityTest(ImagerQualityTest& test, const unsigned int (&thresholds)[10])
{
    // Has to precede execute, which would otherwise run with the limits set before.
    test.configure(thresholds[0], thresholds[1], thresholds[2], thresholds[3], thresholds[4], thresholds[5],
                   thresholds[6], thresholds[7], thresholds[8], thresholds[9]);
    test.execute();
    // The verdict, not a constant: a caller reading the shell's value must
    // tell a failed imager from a good one.
    return test.imagerOK() ? 1 : 0;
}

int testCameraImager(const unsigned int (&thresholds)[10])
{
    // A camera that did not start leaves no imager to test: a failed verdict, not a crash.
    if (CamHal::Instance() == nullptr) {
        conPrintf("testImager: the camera is not available\n");
        return 0;
    }
    // Built after the check above, since the constructor already asks the hardware for the image
    // size.
    ImagerQualityTest test;
    return runImagerQualityTest(test, thresholds);
}

}  // namespace lmsx

extern "C" int testImager(unsigned int rowColThreshold, unsigned int borderRowColThreshold,
                          unsigned int pixelThreshold, unsigned int allowablePixelFailures,
                          unsigned int pixelGlobalThreshold, unsigned int allowableGlobalFailures,
                          unsigned int borderWidth, unsigned int borderPixelThreshold,
                          unsigned int largestAllowableCluster, unsigned int clustersAllowed)
{
    // The braced values form the array of ten that testCameraImager takes by reference; their
    // order is what ties each one to its limit in configure.
    return lmsx::testCameraImager({rowColThreshold, borderRowColThreshold, pixelThreshold, allowablePixelFailures,
                                   pixelGlobalThreshold, allowableGlobalFailures, borderWidth, borderPixelThreshold,
                                   largestAllowableCluster, clustersAllowed});
}
