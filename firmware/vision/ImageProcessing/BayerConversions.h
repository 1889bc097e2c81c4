#pragma once
// Demosaicing of a colour imager's raw mosaic and the mosaic of a colour image.
//
// Targets are sized as prepareTargetImage decides; a borrowed target of the
// wrong size gets a console warning and is not written. A start colour
// outside 0..3 is read as DEFAULT_BAYER_START_COLOR.
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

// Bilinear demosaicing of the interior (1 <= x <= width - 2, 1 <= y <=
// height - 2) from each pixel's 3 x 3 neighbourhood with integer sums and
// rounding-down shifts; green at green sites is smoothed with the four
// diagonal greens, (4c + NW + NE + SW + SE) >> 3. The border then repeats
// its inner neighbour: columns 0 and width - 1 first, rows 0 and height - 1
// last. Odd widths are handled pixel by pixel like even ones. A mosaic with
// fewer than three rows or columns has no interior: each colour of a pixel
// is then the mean of that colour's sites in its 3 x 3 neighbourhood within
// the image, 0 where there is none (a single row or column).
void bayerToRGB(const BayerImage& source, Image<RGBPixel>& target);
// As bayerToRGB with green at green sites taken as it is (no smoothing).
void bayerToRGBType2(const BayerImage& source, Image<RGBPixel>& target);
// The bytes of bayerToRGB with red and blue exchanged.
void bayerToBGR(const BayerImage& source, Image<BGRPixel>& target);

// Each target byte is the source channel of its site's colour (red, blue, or
// green at both kinds of green site); the target keeps its own start colour.
void rgbToBayer(const Image<RGBPixel>& source, BayerImage& target);

// The start colour the mosaic functions work with: start itself when it is a
// BayerStartColor value, otherwise DEFAULT_BAYER_START_COLOR.
BayerStartColor effectiveStartColor(BayerStartColor start);

}  // namespace lmsx
