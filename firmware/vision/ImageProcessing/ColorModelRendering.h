#pragma once
// Pictures of colour models for inspection on a PC: the key of all
// chromaticity bins, the bins a model holds, and the colour neighbourhood of
// one bin as bands of intensity ramps.
#include <cstdint>

#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

// The colour (r, g, 255 - r - g) of the middle chromaticities of bins x and
// y (bin 63 counting with 246), or black when r + g reaches 256.
RGBPixel computeBinCenterColor(uint32_t x, uint32_t y);
// Whether the upper limits of the two bins (246 for bin 63) sum below 256.
bool isBinRenderable(uint32_t x, uint32_t y);
// Whether the colour's chromaticity at grey level low stays below 256 in
// every channel (high is not read).
bool isColorBarRenderable(const RGBPixel& colour, unsigned char low, unsigned char high);
// Fills the rectangle with a horizontal ramp of the colour's chromaticity
// from grey level low to grey level high (the end colour scaled down to fit
// 255); the ramp is counted from column 0 of the image, and pixels with a
// channel above 255 are black. Pixels outside the image are skipped.
void renderIntensityBar(int32_t width, int32_t height, int32_t left, int32_t top, const RGBPixel& colour,
                        unsigned char low, unsigned char high, Image<RGBPixel>& image);
// 513 x 513: grid lines every 8 (medium grey) and 64 (dark grey) pixels,
// each 8 x 8 cell the bin's centre colour at full brightness.
void renderHistogramKey(Image<RGBPixel>& image);
// As the key, with the bins the model's finest level does not hold light grey.
void renderColorModel(const ColorModel& model, Image<RGBPixel>& image);
// The centre colour of bin (x, y) and of bins along the eight directions up
// to (1 - closeness) * 15 bins away, each as a band of intensity ramp from
// low to high across the image, top to bottom.
void renderColorNeighborhood(uint8_t x, uint8_t y, unsigned char low, unsigned char high, float closeness,
                             Image<RGBPixel>& image);

}  // namespace lmsx
