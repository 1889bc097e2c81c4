#pragma once
// Colour content of a region: per-channel histograms with an average and a
// standard deviation for red, green, blue, hue (as an angle), saturation
// and intensity.
#include <cstdint>

#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

class ChannelStatistics {
public:
    // bucketCount buckets, everything 0.
    explicit ChannelStatistics(int bucketCount);
    void clear();
    // "avg=%6.2f, std. dev = %.2f\n" on the console.
    void printSummary() const;

    float average = 0.0f;
    float standardDeviation = 0.0f;  // for hue: the angular spread in degrees
    Histogram<uint32_t> histogram;   // bucket i counts the value i
};

class ColorStatistics {
public:
    ColorStatistics();
    void clear();
    // Each channel's label ("RED: ", "GRN: ", "BLU: ", "HUE: ", "SAT: ",
    // "INT: ") followed by its summary line.
    void printSummary() const;

    ChannelStatistics red;         // 256 buckets
    ChannelStatistics green;       // 256
    ChannelStatistics blue;        // 256
    ChannelStatistics hue;         // 360
    ChannelStatistics saturation;  // 101
    ChannelStatistics intensity;   // 256
};

enum ColorStatisticsSpace : int32_t {
    COLOR_SPACE_HSI = 1,  // hue, saturation and intensity
    COLOR_SPACE_RGB = 2,  // red, green, blue and intensity
};

struct ColorStatisticsParameters {
    uint8_t minIntensity = 0;  // the band 0..255 filters nothing
    uint8_t maxIntensity = 255;
    int32_t colorSpace = COLOR_SPACE_HSI;  // other values count nothing
};

// Results of computeColorStatistics.
enum ColorStatisticsStatus : int32_t {
    COLOR_STATISTICS_OK = 0,
    COLOR_STATISTICS_SIZES_DIFFER = 1,  // colour and grey image of different sizes
    COLOR_STATISTICS_NO_SEGMENTS = 4,
    COLOR_STATISTICS_NO_PIXELS = 5,  // the band or the colour space admitted no pixel
};

// Average (sum of value x count over total) and population deviation of a
// channel whose bucket index is its value; total is the number of pixels
// counted. Both 0 for a total of 0 or when every pixel has value 0. Sums run
// in 64 bits.
void computeLinearChannelStatistics(const Histogram<uint32_t>& histogram, uint32_t total,
                                    ChannelStatistics& statistics);
// Circular mean (0 <= average < 360) and spread in degrees of a 360-bucket
// hue histogram; both 0 for a total of 0.
void computeAngularChannelStatistics(const Histogram<uint32_t>& histogram, uint32_t total,
                                     ChannelStatistics& statistics);
// Counts the region's pixels inside the grey image whose grey level lies in
// the parameters' band. HSI: hue, saturation and intensity, the hue and
// saturation averages being those of the mean colour (red, green and blue
// are left cleared). RGB: red, green, blue and intensity. The statistics are
// cleared first and stay cleared on failure.
int computeColorStatistics(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                           const ColorStatisticsParameters& parameters, ColorStatistics& statistics);
// Intensity alone (the colour space is not read).
int computeColorStatistics(const Image<unsigned char>& grayImage, const AreaROI& roi,
                           const ColorStatisticsParameters& parameters, ColorStatistics& statistics);

}  // namespace lmsx
