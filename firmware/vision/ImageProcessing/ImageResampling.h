#pragma once
// Halving of grey images and Bayer mosaics for the decimation pyramid,
// sub-pixel sampling of a grey image, and the resampling of a (possibly
// rotated) rectangle into an upright image.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// width / 2 and height / 2.
int32_t getDecimatedWidth(const Image<unsigned char>& image);
int32_t getDecimatedHeight(const Image<unsigned char>& image);
// 2 x 2 averaging, (a + b + c + d) >> 2; an odd last row or column is
// ignored. Returns 1 (nothing written) unless the target already has exactly
// the decimated size and both sides are positive; 0 otherwise.
int32_t decimateImage(const Image<unsigned char>& source, Image<unsigned char>& target);

// (width / 4) * 2 and (height / 4) * 2.
int32_t getDecimatedWidth(const BayerImage& image);
int32_t getDecimatedHeight(const BayerImage& image);
// Keeps every other 2 x 2 mosaic cell in each direction (no averaging), so
// the pattern is unchanged; the target's start colour is not touched.
// Returns 1 (nothing written) unless the target already has exactly the
// decimated size and both sides are greater than 1; 0 otherwise. Rows and
// columns beyond the decimated size (sizes that are not multiples of 4) are
// left out.
int32_t decimateImage(const BayerImage& source, BayerImage& target);

// Grey value at the sub-pixel position p: the mean of a 4 x 4 grid of
// quarter-pixel samples around p, (sum + 8) >> 4. 0 on success; 2, with
// value not written, when p is within a quarter pixel or so of the border
// (or not a number).
int32_t interpolatePixelValue(const Image<unsigned char>& image, const FloatCartesianPoint& p, unsigned char& value);

// Fills the target, pixel i from grid point i, with interpolatePixelValue.
// Returns 1 when a side of the target is not smaller than the source's
// width + height, or the target's pixel count differs from the grid's size;
// 0 for an empty grid; else 0, or 2 when some point could not be sampled
// (its pixel is 0).
int32_t sampleFromGrid(const Image<unsigned char>& source, const std::vector<FloatCartesianPoint>& grid,
                       Image<unsigned char>& target);
// Resamples the rectangle into an upright target through its rotated grid
// (bottomUp, rightToLeft and skewDegrees go to computeRotatedGrid). Returns
// 2 when the rectangle leaves the image; 3 when the target is smaller than
// the rectangle and borrows its pixels (an owned one is resized to it);
// otherwise the grid form's result.
int32_t sampleFromGrid(const Image<unsigned char>& source, const RectangularROI& roi, Image<unsigned char>& target,
                       bool bottomUp, bool rightToLeft, int32_t skewDegrees);

}  // namespace lmsx
