/*
 * Converts between RGB and hue, saturation and intensity, and draws a hue ring with the way back
 * to RGB. The forward direction hands its integer arithmetic to detail::hueAndSaturation, while
 * the way back works in float and truncates to bytes. In renderHueWheelWithRange a pixel's angle
 * around the centre becomes its hue, angleIsBetweenCW picks the thick or thin band, and ringWeight
 * fades the colour at the band's edges. The functions keep no state between calls.
 */
#include "vision/ImageProcessing/ColorAnalysis.h"

#include <algorithm>
#include <cmath>

#include "vision/ImageProcessing/HueSaturation.h"

namespace lmsx {

namespace {

unsigned char channelByte(float value)
{
    const int v = static_cast<int>(value);
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

// Shifts by one turn at most, which is enough for atan2's -pi..pi. Exactly 6.2831855 stays as it
// is, so a range from 0 to a full turn does not fold to nothing.
float normalisedAngle(float a)
{
    if (a < 0.0f)
        a += 6.2831855f;
    else if (a > 6.2831855f)
        a -= 6.2831855f;
    return a;
}

// The weight of a ring pixel: 1 inside, falling linearly over the outermost
// pixel on each side.
float ringWeight(float distance, float inner, float outer)
{
    // The caller passes distances within inner..outer, which keeps the weight in 0..1: with inner
    // 10, a distance of 10.25 gives 1 - 0.75 = 0.25.
    if (distance < inner + 1.0f)
        return 1.0f - (inner + 1.0f - distance);
    if (distance > outer - 1.0f)
        return 1.0f - (distance - (outer - 1.0f));
    return 1.0f;
}

}  // namespace

void computeHueAndSaturation(const RGBPixel& p, int& hue, int& saturation)
{
    detail::hueAndSaturation(p.red, p.green, p.blue, hue, saturation);
}

int computeSaturation(const RGBPixel& p)
{
    int hue = 0;
    int saturation = 0;
    detail::hueAndSaturation(p.red, p.green, p.blue, hue, saturation);
    return saturation;
}

void RGBToHSI(const RGBPixel& p, HSIPixel& hsi)
{
    int hue = 0;
    int saturation = 0;
    computeHueAndSaturation(p, hue, saturation);
    hsi.hue = static_cast<int16_t>(hue);
    hsi.saturation = static_cast<uint8_t>(saturation);
    hsi.intensity = computeGrayLevel(p);
}

void computeRGBFromHSI(int hue, int saturation, int value, RGBPixel& rgb, bool matchIntensity)
{
    // Hue 90 gives sector 1 and f 0.5: at full saturation q is half of v, so red is at half and
    // green at full value, with no blue.
    const int sector = hue / 60 - (hue / 360) * 6;
    const float f = static_cast<float>(hue) / 60.0f - static_cast<float>(sector);
    const float v = static_cast<float>(value) / 255.0f;
    const float s = static_cast<float>(saturation) / 100.0f;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: break;
    }
    rgb = RGBPixel(channelByte(r * 255.0f), channelByte(g * 255.0f), channelByte(b * 255.0f));
    if (!matchIntensity)
        return;
    const unsigned char gray = computeGrayLevel(rgb);
    if (gray == 0)
        return;
    // A colour of grey level 100 wanted at 200 is doubled; a channel of 150 then clips at 255,
    // which can leave the grey level short of 200.
    const float k = static_cast<float>(value) / static_cast<float>(gray);
    rgb = RGBPixel(channelByte(static_cast<float>(rgb.red) * k), channelByte(static_cast<float>(rgb.green) * k),
                   channelByte(static_cast<float>(rgb.blue) * k));
}

bool angleIsBetweenCW(float angle, float from, float to)
{
    angle = normalisedAngle(angle);
    from = normalisedAngle(from);
    to = normalisedAngle(to);
    if (to >= from)
        return from <= angle && angle <= to;
    // From 350 to 10 degrees, 355 passes by the first test and 5 by the second.
    return angle >= from || angle <= to;
}

void renderHueWheelWithRange(Image<RGBPixel>& image, float startDegrees, float endDegrees, int saturation, int value,
                             int thinWidth, int thickWidth)
{
    image.setAllPixels(RGB_BLACK);
    const int n = std::min(image.width, image.height);
    if (thickWidth < thinWidth || n < 2 * thickWidth + 1)
        return;
    const int c = n / 2;
    const float outer = static_cast<float>(n / 2) - 1.0f;
    const float inner = outer - static_cast<float>(thickWidth);
    // Widths 10 and 4 move the thin band in by 3 pixels on either side.
    const float inset = static_cast<float>((thickWidth - thinWidth) / 2);
    const float from = startDegrees * 0.017453292f;
    const float to = endDegrees * 0.017453292f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (x == c && y == c)
                continue;
            const float dx = static_cast<float>(x - c);
            const float dy = static_cast<float>(y - c);
            const float distance = std::sqrt(dx * dx + dy * dy);
            // y grows downwards, so the angle grows clockwise on screen; straight up is -90
            // degrees and becomes hue 270 below.
            const float angle = std::atan2(dy, dx);
            int hue = static_cast<int>(angle * 57.29578f);
            if (hue < 0)
                hue += 360;
            const bool inRange = angleIsBetweenCW(angle, from, to);
            const float bandInner = inRange ? inner : inner + inset;
            const float bandOuter = inRange ? outer : outer - inset;
            if (distance < bandInner || distance > bandOuter)
                continue;
            RGBPixel colour;
            computeRGBFromHSI(hue, saturation, value, colour, false);
            const float w = ringWeight(distance, bandInner, bandOuter);
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                RGBPixel(channelByte(w * colour.red), channelByte(w * colour.green), channelByte(w * colour.blue));
        }
    }
}

}  // namespace lmsx
