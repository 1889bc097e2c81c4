#pragma once
// The dots of a dot-peened mark: how large they are and how far apart, so
// that they can be grown until neighbouring dots touch.
#include "barcode/KitSupport.h"

namespace lmsx::barcode {

struct DotPitch {
    bool found = false;   // enough round, separate dots, most of one size, were seen
    double diameter = 0;  // pixels, the median dot
    double pitch = 0;     // pixels, the median distance to the nearest dot
    int level = 128;      // grey level between the ground and the dots

    double gap() const { return pitch - diameter; }
};

// Measures the dark (or light) dots of the image: the spots darker (lighter)
// than the level that best splits its grey levels in two, of 2 to 64 pixels
// across, about round and filling half their box or more.
DotPitch measureDots(const GreyImage& image, bool darkDots);

// The dots of the image as black marks on white, grown until neighbouring
// dots touch, alike in every direction (so that a turned mark grows alike
// along its rows and its columns).
GreyImage grownDots(const GreyImage& image, const DotPitch& dots, bool darkDots);

}  // namespace lmsx::barcode
