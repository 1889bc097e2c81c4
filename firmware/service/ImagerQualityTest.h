#pragma once
// The imager quality test: local and global pixel deltas of the image in the
// camera's full-resolution buffer, checked against ten thresholds for pixels,
// rows, columns and clusters of bad pixels, with a report on the RAM disk.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class ImagerQualityTest {
public:
    struct FailedElement {
        uint32_t position;
        uint32_t value;
    };
    using ElementList = std::vector<FailedElement>;

    static constexpr uint32_t DEFAULT_ROWCOL_THRESHOLD_PER_PIXEL = 5;
    static constexpr uint32_t DEFAULT_BORDER_ROWCOL_THRESHOLD_PER_PIXEL = 9;
    static constexpr uint32_t DEFAULT_PIXEL_THRESHOLD = 20;
    static constexpr uint32_t DEFAULT_ALLOWABLE_PIXEL_FAILURES = 5;
    static constexpr uint32_t DEFAULT_PIXEL_GLOBAL_THRESHOLD_FAILURE = 100;
    static constexpr uint32_t DEFAULT_ALLOWABLE_GLOBAL_PIXEL_FAILURES = 1;
    static constexpr uint32_t DEFAULT_BORDER_WIDTH = 1;
    static constexpr uint32_t DEFAULT_BORDER_PIXEL_THRESHOLD = 20;
    static constexpr uint32_t DEFAULT_LARGEST_ALLOWABLE_CLUSTER_AREA = 0;
    static constexpr uint32_t DEFAULT_NUM_CLUSTERS_ALLOWED = 0;
    static constexpr int IQT_VERSION_NUMBER = 5;
    static constexpr int DELTA_RANGE = 2;
    static constexpr const char* SUMMARY_FILENAME = "/RamDisk0/ImagerQualityTest-Summary.txt";
    static constexpr const char* CAPTURED_IMAGE_FILENAME = "/RamDisk0/ImagerQualityTest-Image.bmp";

    // Over the camera hardware's level-0 image and its current field of view.
    ImagerQualityTest();
    // Over a caller's image (width x height bytes, row by row), for tools that
    // test a stored picture rather than the live buffer.
    ImagerQualityTest(const unsigned char* source, uint32_t width, uint32_t height, bool colour,
                      BayerStartColor start);
    ~ImagerQualityTest() = default;
    ImagerQualityTest(const ImagerQualityTest&) = delete;
    ImagerQualityTest& operator=(const ImagerQualityTest&) = delete;

    void configure(unsigned int rowColThreshold, unsigned int borderRowColThreshold,
                   unsigned int pixelThreshold, unsigned int allowablePixelFailures,
                   unsigned int pixelGlobalThreshold, unsigned int allowableGlobalFailures,
                   unsigned int borderWidth, unsigned int borderPixelThreshold,
                   unsigned int largestAllowableCluster, unsigned int clustersAllowed);
    int execute();
    // The steps of execute without the files and the printed verdict.
    void analyse();
    bool imagerOK() const;
    void printResultSummary(FILE* file) const;

    // Results, read by the report and the tests.
    const ElementList& locallyFailedPixels() const { return m_localFailures; }
    const ElementList& globallyFailedPixels() const { return m_globalFailures; }
    const ElementList& failedRows() const { return m_failedRows; }
    const ElementList& failedColumns() const { return m_failedColumns; }
    const ElementList& clusters() const { return m_clusters; }
    const ElementList& worstLocalPixels() const { return m_worstLocal; }
    const ElementList& worstGlobalPixels() const { return m_worstGlobal; }
    uint32_t largestClusterSize() const { return m_largestClusterSize; }
    float averagePixelValue() const { return m_averagePixel; }
    float averageLocalDelta() const { return m_averageDelta; }
    const std::vector<unsigned char>& deltaImage() const { return m_delta; }
    void chooseIsolatedPixels(ElementList& list) const;

private:
    struct AxisResult {
        float average = 0.0f;
        float stdDev = 0.0f;
        ElementList failed;
        ElementList all;
    };

    void acquireImage();
    void generateDeltaImage();
    void checkRows();
    void checkColumns();
    void checkClusters();
    void checkAxis(uint32_t lines, uint32_t along, bool rows, AxisResult& result) const;
    // The local deltas of the whole image into the delta image.
    void computeDeltas(int step, int range);
    // One pixel's local delta by the general rule, which also serves pixels
    // near the edges.
    uint8_t localDelta(uint32_t row, uint32_t column, int step, int range) const;
    float mean(const uint32_t* values, uint32_t count) const;
    float stdDev(const uint32_t* values, uint32_t count, float average) const;
    float getRowAverage(uint32_t row) const;
    float getColumnAverage(uint32_t column) const;
    void printHeader(FILE* file) const;
    void printDescription(FILE* file) const;
    void printResults(FILE* file) const;
    void printAxisDetails(FILE* file, bool rows) const;
    void printPixelDetails(FILE* file, const ElementList& isolated) const;
    void printClusterDetails(FILE* file) const;

    uint32_t m_rowColThreshold = DEFAULT_ROWCOL_THRESHOLD_PER_PIXEL;
    uint32_t m_borderRowColThreshold = DEFAULT_BORDER_ROWCOL_THRESHOLD_PER_PIXEL;
    uint32_t m_pixelThreshold = DEFAULT_PIXEL_THRESHOLD;
    uint32_t m_allowablePixelFailures = DEFAULT_ALLOWABLE_PIXEL_FAILURES;
    uint32_t m_pixelGlobalThreshold = DEFAULT_PIXEL_GLOBAL_THRESHOLD_FAILURE;
    uint32_t m_allowableGlobalFailures = DEFAULT_ALLOWABLE_GLOBAL_PIXEL_FAILURES;
    uint32_t m_borderWidth = DEFAULT_BORDER_WIDTH;
    uint32_t m_borderPixelThreshold = DEFAULT_BORDER_PIXEL_THRESHOLD;
    uint32_t m_largestAllowableCluster = DEFAULT_LARGEST_ALLOWABLE_CLUSTER_AREA;
    uint32_t m_clustersAllowed = DEFAULT_NUM_CLUSTERS_ALLOWED;

    uint32_t m_height = 0;
    uint32_t m_width = 0;
    uint32_t m_pixelCount = 0;
    const unsigned char* m_source = nullptr;  // null: the camera's buffer
    std::vector<unsigned char> m_image;
    std::vector<unsigned char> m_delta;

    float m_averagePixel = 0.0f;
    bool m_colour = false;
    BayerStartColor m_startColor = DEFAULT_BAYER_START_COLOR;
    uint8_t m_averageRed = 0;
    uint8_t m_averageGreen = 0;
    uint8_t m_averageBlue = 0;
    uint8_t m_darkest = 255;
    uint8_t m_brightest = 0;
    float m_averageDelta = 0.0f;
    float m_deltaStdDev = 0.0f;
    ElementList m_localFailures;
    ElementList m_globalFailures;
    AxisResult m_rows;
    AxisResult m_columns;
    ElementList& m_failedRows = m_rows.failed;
    ElementList& m_failedColumns = m_columns.failed;
    uint32_t m_clusterCount = 0;
    uint32_t m_largestClusterSize = 0;
    FloatCartesianPoint m_largestClusterCentroid;
    ElementList m_worstLocal;
    ElementList m_worstGlobal;
    ElementList m_clusters;
};

bool valueIsGreater(const ImagerQualityTest::FailedElement& a, const ImagerQualityTest::FailedElement& b);

// Configures (thresholds in configure's order), executes, and answers the
// verdict: 1 for a good imager, 0 for a failed one.
int runImagerQualityTest(ImagerQualityTest& test, const unsigned int (&thresholds)[10]);
// The test on the running camera's imager: its verdict, or 0 with a line
// printed when the camera is not available.
int testCameraImager(const unsigned int (&thresholds)[10]);

}  // namespace lmsx

extern "C" {
// The shell command: runs the test on the camera's image with the ten
// thresholds in configure's order; 1 for a good imager, 0 for a failed one.
int testImager(unsigned int rowColThreshold, unsigned int borderRowColThreshold,
               unsigned int pixelThreshold, unsigned int allowablePixelFailures,
               unsigned int pixelGlobalThreshold, unsigned int allowableGlobalFailures,
               unsigned int borderWidth, unsigned int borderPixelThreshold,
               unsigned int largestAllowableCluster, unsigned int clustersAllowed);
}
