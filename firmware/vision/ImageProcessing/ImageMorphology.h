#pragma once
// One step of binary dilation with the 4-neighbourhood (a plus-shaped cross).
// value non-zero grows the 255-pixels, value 0 the 0-pixels (an erosion of
// the 255-pixels); an opening or closing is two calls with opposite values.
// Source and target may be one image or share their pixels: the source is
// read as it was before the call.
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

// Every target pixel is the growing value when the source pixel or one of
// its four direct neighbours holds it, else the opposite value (source values
// other than the growing one count as the opposite). Returns 1 (nothing
// written) when the sizes differ, else 0.
int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, unsigned char value);
// Within the region: its pixels inside the image are first set to the
// opposite value, then every region pixel holding the growing value sets
// itself and its four neighbours inside the image (also outside the region).
// Other target pixels keep their values. Returns 1 when the sizes differ.
int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, const AreaROI& roi, unsigned char value);

}  // namespace lmsx
