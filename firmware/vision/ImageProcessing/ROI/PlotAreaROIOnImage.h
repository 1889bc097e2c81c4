#pragma once
// Drawing of an area region into a colour overlay image.
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

// Draws, in this order (later steps overwrite earlier ones): the bounding box
// outline (blue), the masked segments (white), the unmasked boundary (red),
// then each mask with the same first three flags in the mask palette (blue
// box, grey fill, green boundary) without its own masks. maskColours selects
// the mask palette for the region itself. Pixels outside the image are skipped.
void plotAreaROIOnImage(const AreaROI& region, Image<RGBPixel>& image, bool drawSegments,
                        bool drawBoundary, bool drawBoundingBox, bool drawMasks, bool maskColours);

}  // namespace lmsx
