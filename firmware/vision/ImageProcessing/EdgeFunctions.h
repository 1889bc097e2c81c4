#pragma once
// Sobel gradients, gradient magnitude and direction, edge finding and the
// two thinnings (by direction code, by gradient components), and the
// sub-pixel position of an edge between three samples.
//
// Sobel at an interior pixel, N/S/W/E and NW/NE/SW/SE its neighbours:
//   gx = (NE + 2E + SE) - (NW + 2W + SW)   (brighter to the right: positive)
//   gy = (SW + 2S + SE) - (NW + 2N + NE)   (brighter downwards: positive)
// Directions are bytes in 1/256 turns from +x towards +y (0 right, 64 down).
// Status results: 0 success, 1 sizes differ (or a borrowed target cannot
// take the size; nothing written), 2 a point on the border, 4 a region
// without masked segments.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/EdgePoint.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

// Resizes gx and gy to the image, fills the interior with the gradient and
// the border with 0; level is the larger of the mean |gx| and the mean |gy|
// over the interior (integer division; 0 for images without interior).
int applySobelFilter(const Image<unsigned char>& image, Image<short>& gx, Image<short>& gy, unsigned short& level);
// The gradient at p's pixel through p.setDeltas; (0, 0) and 2 on the border.
int applySobelFilter(const Image<unsigned char>& image, EdgePoint& p);
// iCordic magnitude and direction byte of every pixel (targets resized to gx).
int computeMagnitudeAndDirection(const Image<short>& gx, const Image<short>& gy, Image<unsigned short>& magnitude,
                                 Image<unsigned char>& direction);
// Targets must already have the image's size. Clears them, then stores
// magnitude and direction at every interior pixel of the region whose
// gradient magnitude is at least threshold.
int findEdges(const Image<unsigned char>& image, const AreaROI& roi, int threshold, Image<unsigned short>& magnitude,
              Image<unsigned char>& direction);
// Appends, in row-major order, every interior pixel of magnitude >= threshold
// that is a maximum across the edge its direction names (the neighbour on the
// A side may be equal, the B side must be smaller). The region is not read.
int thinEdges(const Image<unsigned short>& magnitude, const Image<unsigned char>& direction, const AreaROI& roi,
              int threshold, std::vector<SimpleEdgePoint>& points);
// Appends, in row-major order, every interior pixel that is a maximum of |gx|
// along its row (when |gx| >= threshold and |gy| < |gx|) or else of |gy|
// along its column (when |gy| >= threshold); left/upper neighbour strictly
// smaller, right/lower not greater.
int thinEdgesGEO(const Image<short>& gx, const Image<short>& gy, unsigned short threshold,
                 std::vector<EdgePoint>& points);
// As above; on success the mask takes gx's size and is true exactly at the
// positions of all points in the vector (also those it held before).
int thinEdgesGEO(const Image<short>& gx, const Image<short>& gy, unsigned short threshold,
                 std::vector<EdgePoint>& points, Image<bool>& mask);
// Sobel then thinEdgesGEO; threshold 0 becomes 3.5 times the Sobel level.
int findEdgesGEO(const Image<unsigned char>& image, std::vector<EdgePoint>& points, unsigned short threshold);
int findEdgesGEO(const Image<unsigned char>& image, std::vector<EdgePoint>& points, Image<bool>& mask,
                 unsigned short threshold);
// Offset, in samples (positive towards c), of the point where the line
// through the two samples on the crossing's side reaches mid = (a + c) / 2.
// 0 when that line is flat (for example three equal samples).
float computeSubPixelEdgeOffset(int a, int b, int c);

}  // namespace lmsx
