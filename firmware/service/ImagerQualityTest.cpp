#include "service/ImagerQualityTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hal/CamHal.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr size_t kWorstCount = 10;

// The largest entries by value seen so far, largest first: a scan offers
// every pixel, and only one that beats the smallest kept costs more than a
// compare. Among equal values the first offered stay.
class WorstKeeper {
public:
    void offer(uint32_t position, uint32_t value)
    {
        if (kept_ == kWorstCount && value <= worst_[kept_ - 1].value) {
            return;
        }
        size_t at = kept_ < kWorstCount ? kept_++ : kWorstCount - 1;
        while (at > 0 && worst_[at - 1].value < value) {
            worst_[at] = worst_[at - 1];
            --at;
        }
        worst_[at] = ImagerQualityTest::FailedElement{position, value};
    }
    ImagerQualityTest::ElementList list() const
    {
        return ImagerQualityTest::ElementList(worst_, worst_ + kept_);
    }

private:
    ImagerQualityTest::FailedElement worst_[kWorstCount] = {};
    size_t kept_ = 0;
};

// The average of four neighbours without their minimum and maximum.
uint32_t middleTwoAverage(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t low = std::min(std::min(a, b), std::min(c, d));
    const uint32_t high = std::max(std::max(a, b), std::max(c, d));
    return (a + b + c + d - low - high) / 2;
}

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
    if (n > 2) {
        sum -= low + high;
        n -= 2;
    }
    return n == 0 ? self : sum / n;
}

}  // namespace

bool valueIsGreater(const ImagerQualityTest::FailedElement& a, const ImagerQualityTest::FailedElement& b)
{
    return a.value > b.value;
}

ImagerQualityTest::ImagerQualityTest()
{
    CamHal* hal = CamHal::Instance();
    hal->getCurrentFov(m_width, m_height);
    m_pixelCount = m_width * m_height;
    m_colour = hal->getNativeImagePattern() == 1;
    m_image.assign(m_pixelCount, 0);
    m_delta.assign(m_pixelCount, 0);
}

ImagerQualityTest::ImagerQualityTest(const unsigned char* source, uint32_t width, uint32_t height, bool colour,
                                     BayerStartColor start)
    : m_height(height), m_width(width), m_pixelCount(width * height), m_source(source),
      m_image(m_pixelCount, 0), m_delta(m_pixelCount, 0), m_colour(colour), m_startColor(start)
{
}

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
    m_localFailures.clear();
    m_globalFailures.clear();
    m_failedRows.clear();
    m_failedColumns.clear();
    m_clusters.clear();
    acquireImage();
    generateDeltaImage();
    checkRows();
    checkColumns();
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
    if (writeImageToFile(picture, CAPTURED_IMAGE_FILENAME,
                         chooseFileFormatBasedOnExtension(CAPTURED_IMAGE_FILENAME)) == 0) {
        conPrintf("  Stored captured image to %s.\n", CAPTURED_IMAGE_FILENAME);
    } else {
        conPrintf("  Failed while trying to store captured image to %s.\n", CAPTURED_IMAGE_FILENAME);
    }
    conPrintf(good ? "ImagerQualityTest: PASSED\n" : "ImagerQualityTest: FAILED\n");
    return 1;
}

void ImagerQualityTest::acquireImage()
{
    const unsigned char* source = m_source;
    if (source == nullptr) {
        source = CamHal::Instance()->getCpuImagePtr(0);
    }
    if (source != nullptr) {
        std::copy(source, source + m_pixelCount, m_image.begin());
    }
}

uint8_t ImagerQualityTest::localDelta(uint32_t row, uint32_t column, int step, int range) const
{
    const unsigned char* pixel = m_image.data() + static_cast<size_t>(row) * m_width + column;
    const uint32_t p = *pixel;
    const size_t w = m_width;
    // A grey pixel two places from every edge has all four neighbours on each axis.
    if (step == 1 && row >= 2 && column >= 2 && row + 2 < m_height && column + 2 < m_width) {
        const uint32_t vertical = middleTwoAverage(pixel[-2 * static_cast<ptrdiff_t>(w)],
                                                   pixel[-static_cast<ptrdiff_t>(w)], pixel[w], pixel[2 * w]);
        const uint32_t horizontal = middleTwoAverage(pixel[-2], pixel[-1], pixel[1], pixel[2]);
        return static_cast<uint8_t>(std::max(absDiff(p, vertical), absDiff(p, horizontal)));
    }
    const uint32_t vertical = neighbourAverage(pixel - static_cast<size_t>(row) * m_width,
                                               static_cast<ptrdiff_t>(m_width), static_cast<int32_t>(row),
                                               static_cast<int32_t>(m_height), step, range, p);
    const uint32_t horizontal = neighbourAverage(pixel - column, 1, static_cast<int32_t>(column),
                                                 static_cast<int32_t>(m_width), step, range, p);
    return static_cast<uint8_t>(std::max(absDiff(p, vertical), absDiff(p, horizontal)));
}

bool ImagerQualityTest::isBorderPixel(uint32_t row, uint32_t column) const
{
    return row < m_borderWidth || row + m_borderWidth >= m_height || column < m_borderWidth ||
           column + m_borderWidth >= m_width;
}

bool ImagerQualityTest::failsLocally(uint32_t row, uint32_t column, uint32_t delta) const
{
    return delta > (isBorderPixel(row, column) ? m_borderPixelThreshold : m_pixelThreshold);
}

void ImagerQualityTest::generateDeltaImage()
{
    const int step = m_colour ? 2 : 1;
    const int range = m_colour ? 2 * DELTA_RANGE : DELTA_RANGE;
    uint32_t histogram[256] = {};
    uint32_t pixelSum = 0;
    m_darkest = 255;
    m_brightest = 0;
    WorstKeeper worstLocal;
    for (uint32_t row = 0, index = 0; row < m_height; ++row) {
        for (uint32_t column = 0; column < m_width; ++column, ++index) {
            const uint8_t p = m_image[index];
            pixelSum += p;
            m_darkest = std::min(m_darkest, p);
            m_brightest = std::max(m_brightest, p);
            const uint8_t d = localDelta(row, column, step, range);
            m_delta[index] = d;
            ++histogram[d];
            worstLocal.offer(index, d);
        }
    }
    m_worstLocal = worstLocal.list();

    const float count = static_cast<float>(m_pixelCount);
    m_averagePixel = static_cast<float>(pixelSum) / count;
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
        spread += static_cast<uint64_t>(off * off) * histogram[d];
    }
    m_deltaStdDev = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(spread) / count)));

    const uint32_t greyAverage = static_cast<uint32_t>(m_averagePixel);
    WorstKeeper worstGlobal;
    for (uint32_t row = 0, index = 0; row < m_height; ++row) {
        for (uint32_t column = 0; column < m_width; ++column, ++index) {
            const uint32_t p = m_image[index];
            const uint32_t d = m_delta[index];
            if (failsLocally(row, column, d)) {
                m_localFailures.push_back(FailedElement{index, d});
            }
            const uint32_t reference =
                m_colour ? channelAverage[computeBayerColorOffset(m_startColor, static_cast<int32_t>(column),
                                                                  static_cast<int32_t>(row))]
                         : greyAverage;
            const uint32_t global = absDiff(reference, p);
            if (global > m_pixelGlobalThreshold) {
                m_globalFailures.push_back(FailedElement{index, global});
            }
            worstGlobal.offer(index, global);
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
    return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

float ImagerQualityTest::stdDev(const uint32_t* values, uint32_t count, float average) const
{
    // 64 bits: a row delta's squared spread alone can pass 32.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float off = average - static_cast<float>(values[i]);
        sum += static_cast<uint64_t>(off * off);
    }
    return count == 0 ? 0.0f
                      : static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(sum) /
                                                                         static_cast<float>(count))));
}

void ImagerQualityTest::checkAxis(uint32_t lines, uint32_t along, bool rows, AxisResult& result) const
{
    std::vector<uint32_t> sums(lines, 0);
    for (uint32_t row = 0, index = 0; row < m_height; ++row) {
        for (uint32_t column = 0; column < m_width; ++column, ++index) {
            sums[rows ? row : column] += m_delta[index];
        }
    }
    result.all.clear();
    for (uint32_t line = 0; line < lines; ++line) {
        result.all.push_back(FailedElement{line, sums[line]});
    }
    std::stable_sort(result.all.begin(), result.all.end(), valueIsGreater);
    result.average = mean(sums.data(), lines);
    result.stdDev = stdDev(sums.data(), lines, result.average);
    result.failed.clear();
    for (uint32_t line = 0; line < lines; ++line) {
        const bool border = line < m_borderWidth || line + m_borderWidth >= lines;
        const float perPixel = static_cast<float>(sums[line]) / static_cast<float>(along);
        if (perPixel > static_cast<float>(border ? m_borderRowColThreshold : m_rowColThreshold)) {
            result.failed.push_back(FailedElement{line, sums[line]});
        }
    }
}

void ImagerQualityTest::checkRows()
{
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
    if (m_largestAllowableCluster == 0) {
        return;
    }
    for (uint32_t row = 0, index = 0; row < m_height; ++row) {
        for (uint32_t column = 0; column < m_width; ++column, ++index) {
            m_delta[index] = failsLocally(row, column, m_delta[index]) ? 255 : 0;
        }
    }
    Image<unsigned char> mask(static_cast<int32_t>(m_width), static_cast<int32_t>(m_height), m_delta.data(), false);
    const RectangularROI region(FloatCartesianPoint(0.0f, 0.0f),
                                FloatCartesianPoint(static_cast<float>(m_width) - 1.0f,
                                                    static_cast<float>(m_height) - 1.0f));
    BlobFinderParameters parameters;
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
    if (largest != nullptr) {
        m_largestClusterSize = largest->area;
        m_largestClusterCentroid = FloatCartesianPoint(largest->centroidX, largest->centroidY);
    }
    for (Blob* blob : blobs) {
        ++m_clusterCount;
        m_clusters.push_back(FailedElement{
            static_cast<uint32_t>(blob->centroidRow) * m_width + static_cast<uint32_t>(blob->centroidColumn),
            blob->area});
        delete blob;
    }
}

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
        if (!rowFailed[pixel.position / m_width] && !columnFailed[pixel.position % m_width]) {
            list.push_back(pixel);
        }
    }
}

bool ImagerQualityTest::imagerOK() const
{
    if (!m_failedRows.empty() || !m_failedColumns.empty()) {
        return false;
    }
    if (m_localFailures.size() > m_allowablePixelFailures || m_globalFailures.size() > m_allowableGlobalFailures) {
        return false;
    }
    return m_largestAllowableCluster == 0 ||
           (m_clusterCount <= m_clustersAllowed && m_largestClusterSize <= m_largestAllowableCluster);
}

float ImagerQualityTest::getRowAverage(uint32_t row) const
{
    uint32_t sum = 0;
    for (uint32_t column = 0; column < m_width; ++column) {
        sum += m_image[static_cast<size_t>(row) * m_width + column];
    }
    return static_cast<float>(sum) / static_cast<float>(m_width);
}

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
    return lmsx::testCameraImager({rowColThreshold, borderRowColThreshold, pixelThreshold, allowablePixelFailures,
                                   pixelGlobalThreshold, allowableGlobalFailures, borderWidth, borderPixelThreshold,
                                   largestAllowableCluster, clustersAllowed});
}
