// The imager quality test's report (printResultSummary and its parts).
#include <cmath>

#include "acquisition/CamTask.h"
#include "board/sysLib.h"
#include "service/ImagerQualityTest.h"

namespace lmsx {

namespace {

// Closes a section of the report. A part with nothing to show prints neither its title nor this
// rule, so two rules do not follow each other. Lines end in CR LF here and in the rest of the
// report.
constexpr const char* kSeparator = "+-----------------------------------------------------------------------\r\n";
constexpr const char* kBar = "|\r\n";

// Gives the distance from the average in units of the spread, without a sign, so values below and
// above the average look alike. An average of 4, a value of 10 and a spread of 2 give 3.0.
float deviations(float average, float value, float spread)
{
    return std::fabs(average - value) / spread;
}

}  // namespace

// Prints the sections in a fixed order: state and settings, the rules of the test, the totals,
// then details only for what failed, and the verdict last. It changes no result, so the test must
// have filled the members before this is called.
void ImagerQualityTest::printResultSummary(FILE* file) const
{
    printHeader(file);
    printDescription(file);
    printResults(file);
    // The condition looks at m_failedRows, but printAxisDetails walks m_rows.failed. The two lists
    // have to agree, or a title would appear without lines or failed lines would go unprinted. The
    // same holds for the columns below.
    if (!m_failedRows.empty()) {
        printAxisDetails(file, true);
    }
    if (!m_failedColumns.empty()) {
        printAxisDetails(file, false);
    }
    // printResults makes this same selection for its count of isolated pixels. Both calls work on
    // the same members, so the count there and the table printed here belong together.
    ElementList isolated;
    chooseIsolatedPixels(isolated);
    printPixelDetails(file, isolated);
    printClusterDetails(file);
    fprintf(file, "| Final result: %s\r\n", imagerOK() ? "PASS" : "FAIL");
    fputs(kSeparator, file);
}

void ImagerQualityTest::printHeader(FILE* file) const
{
    // This preset is what gets printed if sysEnetAddrGet leaves the array unwritten, since its
    // result is not looked at.
    unsigned char mac[6] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sysEnetAddrGet(0, mac);
    // For an image that came from m_source these two stay 0, and the report then shows 0 for gain
    // and exposure.
    int32_t gain = 0;
    int32_t exposure = 0;
    // Only the camera's own image has a gain and exposure to show.
    if (m_source == nullptr) {
        CamTask::Instance()->get_gain(gain);
        CamTask::Instance()->get_exposure_time(exposure);
    }
    fputs(kSeparator, file);
    fputs("| ImagerQualityTest\r\n", file);
    fprintf(file, "|   Camera MAC Address = %02X:%02X:%02X:%02X:%02X:%02X\r\n", mac[0], mac[1], mac[2], mac[3],
            mac[4], mac[5]);
    fprintf(file, "|   Test Version Number = %d\r\n", IQT_VERSION_NUMBER);
    fputs(kSeparator, file);
    fputs("| Imager state (At the time of printing, which is not necessarily the\r\n", file);
    fputs("|               same as the state at the time of image capture)\r\n", file);
    // The values go through a variable argument list, where nothing converts them to fit the
    // format. The cast to long matches %ld whatever type int32_t stands for; the int casts further
    // down do the same for %d.
    fprintf(file, "|   Gain       = %ld\r\n", static_cast<long>(gain));
    fprintf(file, "|   Exposure   = %ld (microseconds)\r\n", static_cast<long>(exposure));
    fprintf(file, "|   FOV height = %u\r\n", m_height);
    fprintf(file, "|   FOV width  = %u\r\n", m_width);
    fputs(kSeparator, file);
    fputs("| Configuration paramaters\r\n", file);
    fprintf(file, "|   Row/Column local delta threshold       = %d (shades per pixel)\r\n",
            static_cast<int>(m_rowColThreshold));
    fprintf(file, "|   Border R/C local delta threshold       = %d (shades per pixel)\r\n",
            static_cast<int>(m_borderRowColThreshold));
    fprintf(file, "|   Pixel local delta threshold            = %d \r\n", static_cast<int>(m_pixelThreshold));
    fprintf(file, "|   Allowable failed pixels (local delta)  = %d \r\n",
            static_cast<int>(m_allowablePixelFailures));
    fprintf(file, "|   Pixel global delta threshold           = %d \r\n", static_cast<int>(m_pixelGlobalThreshold));
    fprintf(file, "|   Allowable failed pixels (global delta) = %d \r\n",
            static_cast<int>(m_allowableGlobalFailures));
    fprintf(file, "|   Border width                           = %d \r\n", static_cast<int>(m_borderWidth));
    fprintf(file, "|   Border pixel local delta threshold     = %d \r\n", static_cast<int>(m_borderPixelThreshold));
    // A largest allowable cluster of 0 stands for no limit here. Both lines then show words in
    // place of numbers, whatever m_clustersAllowed holds.
    if (m_largestAllowableCluster != 0) {
        fprintf(file, "|   Largest allowed cluster of bad pixels  = %d \r\n",
                static_cast<int>(m_largestAllowableCluster));
        fprintf(file, "|   Total number of clusters allowed       = %d \r\n", static_cast<int>(m_clustersAllowed));
    } else {
        fputs("|   Largest allowed cluster of bad pixels  = [all clusters allowed]\r\n", file);
        fputs("|   Total number of clusters allowed       = [any number]\r\n", file);
    }
    fputs(kSeparator, file);
}

// Explains the test in fixed prose with the configured limits filled in, taken from the same
// members that printHeader lists. Only the numbers follow the configuration: when a rule of the
// test changes, the wording here has to be changed by hand.
void ImagerQualityTest::printDescription(FILE* file) const
{
    fputs("| Test description:\r\n", file);
    fputs(kBar, file);
    fputs("| Local pixel delta is defined as:\r\n", file);
    fputs("|   The absolute value of the difference between a pixel's value and the\r\n", file);
    // DELTA_RANGE counts one side only. A value of 3 would read as 3 upper and 3 lower neighbors,
    // so up to six pixels in that direction.
    fprintf(file, "|   average value of its %d upper and %d lower neighbors\r\n", DELTA_RANGE, DELTA_RANGE);
    fputs("| OR\r\n", file);
    fputs("|   The absolute value of the difference between a pixel's value and the\r\n", file);
    fprintf(file, "|   average value of its %d right and %d left neighbors\r\n", DELTA_RANGE, DELTA_RANGE);
    fputs("| Whichever is greater.\r\n", file);
    fputs("| For color cameras, the test operates on the Bayer pattern directly\r\n", file);
    fputs("| and only considers the pixels within these ranges if they are the\r\n", file);
    fputs("| same color channel as the pixel in question.\r\n", file);
    fputs("| For all cameras, the min and the max of the neighboring values are discarded\r\n", file);
    fputs("| before computing the average, to help avoid outlier cases.\r\n", file);
    fputs(kBar, file);
    fputs("| Global pixel delta is defined as:\r\n", file);
    fputs("|   The absolute value of the difference between a pixel's value and the\r\n", file);
    fputs("|   average value across the entire image\r\n", file);
    fputs(kBar, file);
    fputs("| Clusters:\r\n", file);
    fputs("|   A cluster is any contiguous clump of two or more pixels that fail the local.\r\n", file);
    fputs("|   delta test.\r\n", file);
    fputs(kBar, file);
    fputs("| An imager must have one or more of the following properties in order\r\n", file);
    fputs("| to count as a failure.\r\n", file);
    fputs("|   1. It contains a non-border row or column in which the average pixel\r\n", file);
    fprintf(file, "|      delta is greater than %d.\r\n", static_cast<int>(m_rowColThreshold));
    fputs("|   2. It contains a border row or column in which the average pixel\r\n", file);
    fprintf(file, "|      delta is greater than %d.\r\n", static_cast<int>(m_borderRowColThreshold));
    fprintf(file, "|   3. It contains more than %d locally failed pixels.  A pixel fails\r\n",
            static_cast<int>(m_allowablePixelFailures));
    fputs("|      locally if:\r\n", file);
    fprintf(file, "|        a. Regular row and column, local delta above %d\r\n", static_cast<int>(m_pixelThreshold));
    fprintf(file, "|        b. Border row or column, local delta above %d\r\n",
            static_cast<int>(m_borderPixelThreshold));
    fprintf(file, "|   4. It contains more than %d pixels with a global delta above %d.\r\n",
            static_cast<int>(m_allowableGlobalFailures), static_cast<int>(m_pixelGlobalThreshold));
    fprintf(file, "|   5. It contains at least one cluster with more than %d bad pixels.\r\n",
            static_cast<int>(m_largestAllowableCluster));
    fprintf(file, "|   6. It contains at least %d clusters of more than 1 pixel.\r\n",
            static_cast<int>(m_clustersAllowed));
    fputs(kBar, file);
    fputs(kSeparator, file);
}

// Prints the totals from the general to the particular: pixel statistics, the worst pixels, the
// same block for rows and for columns, and finally the failure counts. It prints on a passing
// imager too, unlike the detail sections.
void ImagerQualityTest::printResults(FILE* file) const
{
    fputs("| Results Summary\r\n", file);
    fprintf(file, "|   Average pixel value     = %7.2f \r\n", static_cast<double>(m_averagePixel));
    // The channel averages mean something only for a colour image, so a monochrome report leaves
    // these three lines out.
    if (m_colour) {
        fprintf(file, "|   Average red       = %3d \r\n", m_averageRed);
        fprintf(file, "|   Average green     = %3d \r\n", m_averageGreen);
        fprintf(file, "|   Average blue      = %3d \r\n", m_averageBlue);
    }
    fprintf(file, "|   Darkest pixel     = %d\r\n", m_darkest);
    fprintf(file, "|   Brightest pixel   = %d\r\n", m_brightest);
    fprintf(file, "|   Average pixel delta     = %7.2f \r\n", static_cast<double>(m_averageDelta));
    fprintf(file, "|   Std dev of pixel delta  = %7.2f \r\n", static_cast<double>(m_deltaStdDev));
    // The lists and their titles are paired by index, so both arrays must keep the same order. The
    // whole list is printed, so the 10 in the title holds only if the lists are cut to that length
    // where they are filled.
    const ElementList* worst[2] = {&m_worstLocal, &m_worstGlobal};
    const char* titles[2] = {"|   10 Worst Pixels (local delta):\r\n", "|   10 Worst Pixels (global delta):\r\n"};
    for (int list = 0; list < 2; ++list) {
        fputs(titles[list], file);
        for (const FailedElement& pixel : *worst[list]) {
            // A position is row * m_width + column, counted from 0. In an image 640 pixels wide,
            // position 1285 gives column 1285 % 640 = 5 and row 1285 / 640 = 2. The tables below
            // split positions the same way.
            fprintf(file, "|       delta:%3d (col: %4d, row: %4d)\r\n", static_cast<int>(pixel.value),
                    static_cast<int>(pixel.position % m_width), static_cast<int>(pixel.position / m_width));
        }
    }
    fputs(kBar, file);
    // Index 0 must stay the rows, because the flag in the loop is derived from the index and picks
    // the wording and the divisor.
    const AxisResult* axes[2] = {&m_rows, &m_columns};
    for (int axis = 0; axis < 2; ++axis) {
        const bool rows = axis == 0;
        const AxisResult& result = *axes[axis];
        // Number of pixels in one line of this axis: a row is m_width pixels long, a column
        // m_height. Deltas of a line are kept as totals, so dividing by this gives the delta per
        // pixel. A row total of 1280 over 640 pixels prints as 2.00.
        const float along = static_cast<float>(rows ? m_width : m_height);
        const char* name = rows ? "row" : "column";
        fprintf(file, rows ? "|   Average row delta       = %7.2f \r\n" : "|   Average column delta       = %7.2f \r\n",
                static_cast<double>(result.average));
        fprintf(file, rows ? "|   Std dev of row delta    = %7.2f \r\n" : "|   Std dev of column delta    = %7.2f \r\n",
                static_cast<double>(result.stdDev));
        fprintf(file, rows ? "|   Average row delta/pixel = %7.2f \r\n" : "|   Average column delta/pixel = %7.2f \r\n",
                static_cast<double>(result.average / along));
        fputs(rows ? "|   10 Worst Rows:\r\n" : "|   10 Worst Columns:\r\n", file);
        // Takes the entries from the front, so the title is right only while result.all is sorted
        // with the largest delta first. An axis with fewer than 10 lines just prints fewer.
        for (size_t i = 0; i < result.all.size() && i < 10; ++i) {
            fprintf(file, "|       delta/pixel:%6.2f (%s %4d)\r\n",
                    static_cast<double>(static_cast<float>(result.all[i].value) / along), name,
                    static_cast<int>(result.all[i].position));
        }
        fputs(kBar, file);
    }
    ElementList isolated;
    chooseIsolatedPixels(isolated);
    fprintf(file, "|   Failed pixels (local delta)          = %d (all pixels above\r\n",
            static_cast<int>(m_localFailures.size()));
    fputs("|                                             local threshold or\r\n", file);
    fputs("|                                             border local threshold)\r\n", file);
    fprintf(file, "|   Isolated failed pixels (local delta) = %d (just those outside\r\n",
            static_cast<int>(isolated.size()));
    fputs("|                                             a failed row or column)\r\n", file);
    fprintf(file, "|   Failed pixels (global delta)         = %d\r\n", static_cast<int>(m_globalFailures.size()));
    fprintf(file, "|   Total failed rows                    = %d\r\n", static_cast<int>(m_failedRows.size()));
    fprintf(file, "|   Total failed columns                 = %d\r\n", static_cast<int>(m_failedColumns.size()));
    fprintf(file, "|   Failed clusters                      = %d\r\n", static_cast<int>(m_clusters.size()));
    // The centroid is printed with one decimal because it can fall between pixels.
    // printClusterDetails shows a whole pixel position for each cluster instead.
    fprintf(file, "|   Largest failed cluster               = %dpx (%.1f, %.1f)\r\n",
            static_cast<int>(m_largestClusterSize), static_cast<double>(m_largestClusterCentroid.getX()),
            static_cast<double>(m_largestClusterCentroid.getY()));
    fputs(kSeparator, file);
}

// Serves both axes: the flag selects the result, the dimensions and the wording together. The
// caller skips the call when the axis has no failed line, as the title is printed here without a
// check.
void ImagerQualityTest::printAxisDetails(FILE* file, bool rows) const
{
    const AxisResult& result = rows ? m_rows : m_columns;
    // The two dimensions have opposite roles. In a 640 x 480 image, rows have lines = 480, which
    // bounds the line numbers below, and along = 640, which is the length of each row.
    const uint32_t lines = rows ? m_height : m_width;
    const float along = static_cast<float>(rows ? m_width : m_height);
    fputs(rows ? "| Failed Row Details\r\n" : "| Failed Column Details\r\n", file);
    for (const FailedElement& line : result.failed) {
        fprintf(file, rows ? "|   Row %4d\r\n" : "|   Column %4d\r\n", static_cast<int>(line.position));
        fprintf(file, "|     Delta       = %d\r\n", static_cast<int>(line.value));
        // Both the line's value and result.average are totals over a whole line, so they can be
        // compared without dividing by the length first.
        fprintf(file, rows ? "|     Std Devs from mean row delta = %4.1f\r\n"
                           : "|     Std Devs from mean column delta = %4.1f\r\n",
                static_cast<double>(deviations(result.average, static_cast<float>(line.value), result.stdDev)));
        fprintf(file, "|     Delta/pixel = %4.1f\r\n", static_cast<double>(static_cast<float>(line.value) / along));
        for (int64_t near = static_cast<int64_t>(line.position) - 2; near <= static_cast<int64_t>(line.position) + 2;
             ++near) {
            // Skips neighbors outside the image. Row 0 prints rows 0, 1 and 2; row 479 of 480
            // prints 477, 478 and 479.
            if (near < 0 || near >= static_cast<int64_t>(lines)) {
                continue;
            }
            const uint32_t at = static_cast<uint32_t>(near);
            fprintf(file, rows ? "|     Avg value of row %d = %5.2f\r\n" : "|     Avg value of column %d = %5.2f\r\n",
                    static_cast<int>(at), static_cast<double>(rows ? getRowAverage(at) : getColumnAverage(at)));
        }
    }
    fputs(kSeparator, file);
}

// Prints two independent tables, each left out when its list is empty. The caller passes the
// isolated pixels in, while the global failures come from the member.
void ImagerQualityTest::printPixelDetails(FILE* file, const ElementList& isolated) const
{
    if (!isolated.empty()) {
        fputs("| Failed Pixel Details (local delta) -- only shows those \r\n", file);
        fputs("|                                       not in a failed row or column.\r\n", file);
        fputs(kBar, file);
        // The widths of these headings match the %4d %4d %3d %4.1f of the rows below, so a change
        // to one needs the same change in the other.
        fputs("|     X    Y  Del StDv       X    Y  Del StDv       X    Y  Del StDv\r\n", file);
        fputs("|   ---- ---- --- ----     ---- ---- --- ----     ---- ---- --- ----\r\n", file);
        for (size_t i = 0; i < isolated.size(); ++i) {
            const FailedElement& pixel = isolated[i];
            // Three pixels share a line. The first of each three opens it with the left edge, and
            // the other two are joined on with a divider.
            fprintf(file, i % 3 == 0 ? "|   %4d %4d %3d %4.1f" : "  |  %4d %4d %3d %4.1f",
                    static_cast<int>(pixel.position % m_width), static_cast<int>(pixel.position / m_width),
                    static_cast<int>(pixel.value),
                    static_cast<double>(deviations(m_averageDelta, static_cast<float>(pixel.value), m_deltaStdDev)));
            // Ends the line after its third pixel or after the last one. Five pixels break after
            // indexes 2 and 4; with exactly three, both conditions hold at index 2 and still give
            // a single break.
            if (i % 3 == 2 || i + 1 == isolated.size()) {
                fputs("\r\n", file);
            }
        }
        fputs(kSeparator, file);
    }
    // This list is not filtered by failed rows and columns, and it has no column for standard
    // deviations.
    if (!m_globalFailures.empty()) {
        fputs("| Failed Pixel Details (global delta) -- shows all.\r\n", file);
        fputs(kBar, file);
        fputs("|     X    Y  Del       X    Y  Del       X    Y  Del\r\n", file);
        fputs("|   ---- ---- ---     ---- ---- ---     ---- ---- ---\r\n", file);
        for (size_t i = 0; i < m_globalFailures.size(); ++i) {
            const FailedElement& pixel = m_globalFailures[i];
            fprintf(file, i % 3 == 0 ? "|   %4d %4d %3d" : "  |  %4d %4d %3d", static_cast<int>(pixel.position % m_width),
                    static_cast<int>(pixel.position / m_width), static_cast<int>(pixel.value));
            if (i % 3 == 2 || i + 1 == m_globalFailures.size()) {
                fputs("\r\n", file);
            }
        }
        fputs(kSeparator, file);
    }
}

// Lists the clusters after the reasons they give for a failure. Both reasons can appear in one
// report.
void ImagerQualityTest::printClusterDetails(FILE* file) const
{
    if (m_clusters.empty()) {
        return;
    }
    fputs("| Cluster Details -- shows all clusters.\r\n", file);
    // The limit itself is still allowed. With a limit of 4, a largest cluster of 4 prints no
    // message and is marked SMALL, while one of 5 prints it and is marked LARGE.
    if (m_largestClusterSize > m_largestAllowableCluster) {
        fputs("|     Imager Failed due to one or more large cluster(s).\r\n", file);
    }
    if (m_clusterCount > m_clustersAllowed) {
        fputs("|     Imager Failed due to having too many cluster(s).\r\n", file);
    }
    fputs(kBar, file);
    for (size_t i = 0; i < m_clusters.size(); ++i) {
        const FailedElement& cluster = m_clusters[i];
        // A cluster reuses FailedElement: value holds its size in pixels and position the place of
        // one pixel, split as for single pixels. The numbering starts at 1 for the reader.
        fprintf(file, "|   %2d: Size: %d, Location: x=%d, y=%d (%s)\r\n", static_cast<int>(i + 1),
                static_cast<int>(cluster.value), static_cast<int>(cluster.position % m_width),
                static_cast<int>(cluster.position / m_width),
                cluster.value > m_largestAllowableCluster ? "LARGE" : "SMALL");
    }
    fputs(kSeparator, file);
}

}  // namespace lmsx
