#pragma once
// Binarisation of grey images: a global threshold (with an optional band),
// the same inside a region, and a local threshold that spreads its decisions
// into areas of low contrast. Results are GRAY_TRUE (255) and GRAY_FALSE (0);
// the local threshold leaves 127 where it cannot decide.
#include <cstdint>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

// Whole image. With flag true, "in" pixels become 255 and the others 0; with
// flag false the other way round. "In" is low < v <= high when flag is true
// and high <= 254, otherwise v > low. Returns 1 (nothing written) when the
// sizes differ, else 0.
int applyThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, unsigned char low, bool flag,
                   unsigned char high);
// Region: "in" is always 255 and "out" 0; band selects low < v <= high (when
// high <= 254) instead of v > low. Only the region's pixels inside the image
// are written. Returns 1 when the sizes differ, else 0.
int applyThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, const AreaROI& roi,
                   unsigned char low, bool band, unsigned char high);
// Decides pixels whose 5 x 5 neighbourhood spans at least minContrast grey
// levels (255 above the neighbourhood's mid-range, else 0), then spreads
// decided values for up to 30 rounds into undecided (127) pixels whose 3 x 3
// neighbourhood holds only one decided value. Resizes an owned target;
// returns 1 (nothing written) for a borrowed target of another size, else 0.
int applyLocalThreshold(const Image<unsigned char>& source, Image<unsigned char>& target, int minContrast);

}  // namespace lmsx
