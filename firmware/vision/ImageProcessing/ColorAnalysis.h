#pragma once
// Colour-space conversions shared by the colour statistics, the colour
// model and the overlays: hue and saturation of an RGB pixel (integer
// arithmetic), hue/saturation/intensity pixels and the way back to RGB, the
// clockwise angle-range test and a test rendering of a hue ring.
#include <cstdint>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

// Hue in degrees 0..359, saturation in percent 0..100, intensity the
// weighted grey level (CTGWS_OPTIMAL).
struct HSIPixel {
    int16_t hue;
    uint8_t saturation;
    uint8_t intensity;
};

// (wR R + wG G + wB B + 32768) >> 16 with the CTGWS_OPTIMAL weights, low 8 bits.
inline unsigned char computeGrayLevel(const RGBPixel& p)
{
    const int32_t sum = CTGWS_OPTIMAL.redWeight * p.red + CTGWS_OPTIMAL.greenWeight * p.green +
                        CTGWS_OPTIMAL.blueWeight * p.blue + ColorToGrayWeightSet::ROUND_VALUE;
    return static_cast<unsigned char>(sum >> ColorToGrayWeightSet::FIX_POINT_FRACTION_BITS);
}

// Hue in whole degrees (thousandths rounded; 360 wraps to 0; 0 for greys)
// and saturation 100 - 100 min / max (0 for black), truncating divisions.
void computeHueAndSaturation(const RGBPixel& p, int& hue, int& saturation);
int computeSaturation(const RGBPixel& p);
void RGBToHSI(const RGBPixel& p, HSIPixel& hsi);
// The colour of hue (degrees), saturation (percent) and value (0..255), in
// single precision, each channel truncated. With matchIntensity the colour
// is then scaled so that its grey level is value (channels clipped at 255;
// a colour whose grey level is 0 is left unscaled). A negative hue gives black.
void computeRGBFromHSI(int hue, int saturation, int value, RGBPixel& rgb, bool matchIntensity);
// Whether angle lies in the clockwise range from..to (radians; each angle is
// brought into the turn once; to < from is a range that wraps past 0).
bool angleIsBetweenCW(float angle, float from, float to);
// Draws a hue ring (hue growing clockwise on screen) into the top-left
// square of the image, black elsewhere: thickWidth wide between the two
// degree angles, thinWidth wide (centred in the thick band) outside them,
// with edges faded over one pixel. The image stays black when thickWidth <
// thinWidth or the square is narrower than 2 thickWidth + 1.
void renderHueWheelWithRange(Image<RGBPixel>& image, float startDegrees, float endDegrees, int saturation, int value,
                             int thinWidth, int thickWidth);

}  // namespace lmsx
