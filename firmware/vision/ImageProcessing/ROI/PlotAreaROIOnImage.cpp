/*
 * Paints a region into an RGB image in layers: bounding box, segments, boundary, then masks, so a
 * later layer covers an earlier one where they meet. Masks go through the same function with a
 * second set of colours. Drawing is clipped to the image, so a region may lie partly or wholly
 * outside it.
 */
#include "vision/ImageProcessing/ROI/PlotAreaROIOnImage.h"

#include <algorithm>
#include <vector>

namespace lmsx {

namespace {

void setPixel(Image<RGBPixel>& image, int64_t x, int64_t y, const RGBPixel& colour)
{
    // Coordinates are tested as 64-bit values before the casts to size_t, where a negative one
    // would turn into a huge index.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                 static_cast<size_t>(x)] = colour;
}

// Pixels [from, to] of one row, clipped first so that far-off runs cost nothing.
void drawRun(Image<RGBPixel>& image, int64_t y, int64_t from, int64_t to, const RGBPixel& colour)
{
    if (y < 0 || y >= image.height)
        return;
    for (int64_t x = std::max<int64_t>(from, 0); x <= std::min<int64_t>(to, image.width - 1); ++x)
        setPixel(image, x, y, colour);
}

void drawBox(Image<RGBPixel>& image, const BoundingBox& box, const RGBPixel& colour)
{
    // Rows are clipped before the loop: a box from -50 to 1000 on a 480-row image visits rows 0 to
    // 479. The right column and bottom row are drawn as part of the box.
    const int64_t firstRow = std::max<int64_t>(box.top, 0);
    const int64_t lastRow = std::min<int64_t>(box.bottom, image.height - 1);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        setPixel(image, box.left, y, colour);
        setPixel(image, box.right, y, colour);
    }
    drawRun(image, box.top, box.left, box.right, colour);
    drawRun(image, box.bottom, box.left, box.right, colour);
}

}  // namespace

void plotAreaROIOnImage(const AreaROI& region, Image<RGBPixel>& image, bool drawSegments,
                        bool drawBoundary, bool drawBoundingBox, bool drawMasks, bool maskColours)
{
    const std::vector<ROISegment>& segments = region.getMaskedSegments();
    const RGBPixel boxColour = RGB_BLUE;
    const RGBPixel fillColour = maskColours ? RGB_MEDIUM_GRAY : RGB_WHITE;
    const RGBPixel boundaryColour = maskColours ? RGB_GREEN : RGB_RED;

    if (drawBoundingBox)
        drawBox(image, region.getBoundingBox(), boxColour);
    if (drawSegments) {
        for (const ROISegment& s : segments)
            drawRun(image, s.row, s.fromColumn, s.toColumn, fillColour);
    }
    if (drawBoundary) {
        std::vector<ImagePoint> boundary;
        region.getUnmaskedBoundaryPixelsInto(boundary);
        for (const ImagePoint& p : boundary)
            setPixel(image, p.x, p.y, boundaryColour);
    }
    if (drawMasks) {
        // Passing false for drawMasks ends the recursion after one level, so masks held by a mask
        // are not drawn.
        for (const std::unique_ptr<AreaROI>& mask : region.getMasks())
            plotAreaROIOnImage(*mask, image, drawSegments, drawBoundary, drawBoundingBox, false,
                               true);
    }
}

}  // namespace lmsx
