#pragma once
// Grey-level histograms, means and standard deviations of whole images, of
// area regions and of the colours of a Bayer mosaic, and the in-place point
// operations (inversion, contrast normalisation).
//
// Region forms read the region's masked segments (computed first when
// stale); segment pixels outside the image are skipped. Results come through
// reference arguments; the functions that return an int always return 0.
// Counts and sums are 32-bit, as the histograms are.
#include <cstdint>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

// Resizes the histogram to 256 buckets (clearing it) and counts every pixel.
void computeHistogram(const Image<unsigned char>& image, Histogram<uint32_t>& histogram);
// 256 buckets, counting the region's masked pixels that lie inside the image.
void computeHistogram(const Image<unsigned char>& image, const AreaROI& roi, Histogram<uint32_t>& histogram);
// 768 buckets interleaved by channel: red v in 3v, green in 3v + 1, blue in 3v + 2.
void computeHistogram(const Image<RGBPixel>& image, Histogram<uint32_t>& histogram);

// Sum of the pixels divided by their number, rounded down; 0 for an image
// without pixels or a region without pixels inside the image.
int computeMeanValue(const Image<unsigned char>& image, unsigned char& mean);
int computeMeanValue(const Image<unsigned char>& image, const AreaROI& roi, unsigned char& mean);

// Mean red, green and blue of a mosaic, each class sum divided by its count
// (truncated); a colour without sites in the mosaic has mean 0.
int computeMeanValues(const BayerImage& image, RGBPixel& means);

// Population standard deviation of the pixels (0 without pixels).
int computeStandardDeviation(const Image<unsigned char>& image, float& sigma);
// The same per colour of a mosaic, the two green classes merged.
int computeStandardDeviations(const BayerImage& image, float& red, float& green, float& blue);

// True as soon as one pixel's green or blue differs from its red.
bool isColor(const Image<RGBPixel>& image);

// Every value v becomes 255 - v.
void invert(Image<unsigned char>& image);
// Stretches the image's own range onto 0..255: v becomes the integer part of
// (v - min) / (max - min) * 255 in single precision. A flat image (max = min)
// becomes all 0.
void normalize(Image<unsigned char>& image);
// The stretch between the 10 % points of the histogram: values at or below
// the low point become 0, at or above the high point 255.
void normalizeAdaptively(Image<unsigned char>& image);
// normalize applied to each channel with its own minimum and maximum.
void normalize(Image<RGBPixel>& image);

}  // namespace lmsx
