// The hue/saturation wheel and the overlays drawn on it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/Drawing.h"
#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/memPartLib.h"

namespace lmsx {

namespace {

constexpr unsigned char kRimGray = 127;

// The disc in the top-left m x m square of an image.
struct Wheel {
    // Members are initialised in declaration order, so side must stay declared before centre and
    // radius, which are computed from it. A side of 100 gives centre 50 and radius 48. The margin
    // of 2 keeps the rim blend, which reaches 1.5 beyond the radius, inside the square.
    explicit Wheel(const Image<RGBPixel>& image)
        : side(std::min(image.width, image.height)), centre(side / 2),
          radius(static_cast<float>(side / 2) - 2.0f)
    {
    }

    int64_t squaredDistance(int32_t x, int32_t y) const
    {
        // 64 bits, because the squares of large offsets and their sum can exceed 32 bits.
        const int64_t dx = x - centre;
        const int64_t dy = y - centre;
        return dx * dx + dy * dy;
    }
    // Squares too small for a positive radius have no disc.
    bool contains(int32_t x, int32_t y) const
    {
        // The sign test is needed because squaring hides a negative radius: a side of 1 has radius
        // -2, and its one pixel would pass 0 < 4.
        return radius > 0.0f && static_cast<float>(squaredDistance(x, y)) < radius * radius;
    }
    int hue(int32_t x, int32_t y) const
    {
        // Rows grow downwards, so a positive angle turns clockwise on screen. The cast truncates
        // towards zero: -30.6 degrees becomes -30 and then 330. The centre itself has atan2(0, 0)
        // = 0 and so hue 0.
        const double degrees = std::atan2(static_cast<double>(y - centre), static_cast<double>(x - centre)) *
                               57.29577951307855;
        int h = static_cast<int>(degrees);
        if (h < 0)
            h += 360;
        if (h >= 360)
            h -= 360;
        return h;
    }
    int saturation(int32_t x, int32_t y) const
    {
        // Needs a positive radius, which contains() guarantees for the pixels it accepts. With
        // radius 48, a distance of 24 gives 50.
        return static_cast<int>(std::sqrt(static_cast<float>(squaredDistance(x, y))) * 100.0f / radius);
    }

    int32_t side;
    int32_t centre;
    float radius;
};

RGBPixel* wheelPixelAt(Image<RGBPixel>& image, int32_t x, int32_t y)
{
    // Does no bounds check: callers must stay within the wheel's square, which fits in the image
    // because its side is the smaller dimension.
    return &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// Outlines the bright regions of an m x m mask (values above threshold)
// with their blob boundaries.
void outlineMask(const Image<unsigned char>& mask, unsigned char threshold, RGBPixel colour, Image<RGBPixel>& image)
{
    // An empty mask has no last pixel, and the corner computed below would be -1.
    if (mask.width < 1)
        return;
    const float last = static_cast<float>(mask.width - 1);
    const RectangularROI square(FloatCartesianPoint(0.0f, 0.0f), FloatCartesianPoint(last, last), 0.0f);
    BlobFinderParameters parameters;
    parameters.threshold = threshold;
    parameters.upperThreshold = 255;
    parameters.brightBlobs = 1;
    parameters.minBlobSize = 0;
    parameters.maxBlobSize = 1000000000;
    parameters.keepEdgeBlobs = true;
    parameters.computeStatistics = true;
    parameters.fillHolesEnabled = false;
    parameters.maxHoleSize = 0;
    parameters.storeStreaks = true;
    std::vector<Blob*> blobs;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    // memPartFindMax gives the largest free block, or a negative value on error. The error is
    // passed on as 0, since a plain cast would turn -1 into about 4 GB.
    const int free = memPartFindMax(memSysPartId);
    findBlobs(mask, square, parameters, blobs, smallest, largest, free > 0 ? static_cast<uint32_t>(free) : 0u);
    plotBlobsOverImage(blobs, image, false, colour, true, colour);
    // The blobs in the list belong to this function and must outlive the plotting above. The
    // smallest and largest pointers are not deleted separately.
    for (Blob* blob : blobs)
        delete blob;
}

// The mask value of every disc pixel of the wheel, 0 elsewhere.
template <class Value>
Image<unsigned char> wheelMask(const Wheel& wheel, Value value)
{
    // The mask covers just the wheel's square, but both start at the top-left corner, so mask and
    // image coordinates agree. The value function is called for disc pixels alone, so saturation()
    // does not divide by a zero radius.
    Image<unsigned char> mask(wheel.side, wheel.side, 0);
    for (int32_t y = 0; y < wheel.side; ++y)
        for (int32_t x = 0; x < wheel.side; ++x)
            if (wheel.contains(x, y))
                mask.pixels[static_cast<size_t>(y) * wheel.side + x] = value(wheel.hue(x, y), wheel.saturation(x, y));
    return mask;
}

RGBPixel limitsColour(int intensity, bool active)
{
    if (active)
        return intensity >= 127 ? RGB_BLACK : RGB_WHITE;
    return intensity >= 127 ? RGB_DARK_GRAY : RGB_LIGHT_GRAY;
}

bool pairRestricts(int low, int high) { return low >= 0 && high >= 0; }

}  // namespace

void renderHueWheel(Image<RGBPixel>& image, int brightness)
{
    // Kept for the last size drawn: a wheel is mostly redrawn at one size
    // with another brightness.
    static Image<int> hueTemplate;
    static Image<int> satTemplate;

    const Wheel wheel(image);
    // One test serves both templates because they are resized together. They are laid out like the
    // whole image rather than the square, so one index serves the templates and the pixels below.
    if (hueTemplate.width != image.width || hueTemplate.height != image.height) {
        hueTemplate.resize(image.width, image.height);
        satTemplate.resize(image.width, image.height);
        // -1 marks pixels outside the disc. The loop below writes disc pixels only, and the
        // colouring loop skips whatever is still negative.
        hueTemplate.setAllPixels(-1);
        satTemplate.setAllPixels(-1);
        for (int32_t y = 0; y < wheel.side; ++y) {
            for (int32_t x = 0; x < wheel.side; ++x) {
                if (!wheel.contains(x, y))
                    continue;
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(image.width) + x;
                hueTemplate.pixels[i] = wheel.hue(x, y);
                satTemplate.pixels[i] = wheel.saturation(x, y);
            }
        }
    }

    // Cleared before the brightness test, so that a rejected brightness leaves a black image
    // instead of the old picture.
    image.setAllPixels(RGB_BLACK);
    if (brightness < 0 || brightness > 255)
        return;
    // Lifts the middle of the range so that dim wheels still show their colours.
    const float x = static_cast<float>(brightness) / 255.0f;
    // Averages the brightness with its square root: 0 and 255 keep their values, while 64 is
    // raised to 95.
    const int value = static_cast<int>((std::sqrt(x) + x) * 0.5f * 255.0f);
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    for (size_t i = 0; i < count; ++i) {
        if (hueTemplate.pixels[i] < 0 || satTemplate.pixels[i] < 0)
            continue;
        computeRGBFromHSI(hueTemplate.pixels[i], satTemplate.pixels[i], value, image.pixels[i], false);
    }
}

void overlayBorderOnHueWheel(Image<RGBPixel>& image)
{
    const Wheel wheel(image);
    // For a radius of 0 or less, inner is not below outer, so no pixel qualifies and contains() is
    // not needed here.
    const float inner = (wheel.radius - 1.5f) * (wheel.radius - 1.5f);
    const float outer = (wheel.radius + 1.5f) * (wheel.radius + 1.5f);
    for (int32_t y = 0; y < wheel.side; ++y) {
        for (int32_t x = 0; x < wheel.side; ++x) {
            const float d2 = static_cast<float>(wheel.squaredDistance(x, y));
            if (!(inner < d2 && d2 < outer))
                continue;
            // g is 0 on the edge and approaches 1 at a distance of 1.5. At 0.75 it is 0.5, which
            // turns a channel of 255 into 191 and one of 0 into 63. The blend reads what is
            // already drawn, so the wheel must come first, and a second call greys the rim
            // further.
            const float g = std::fabs(std::sqrt(d2) - wheel.radius) / 1.5f;
            const auto blend = [g](unsigned char channel) {
                return static_cast<unsigned char>(static_cast<int>(g * channel + (1.0f - g) * kRimGray));
            };
            RGBPixel* p = wheelPixelAt(image, x, y);
            *p = RGBPixel(blend(p->red), blend(p->green), blend(p->blue));
        }
    }
}

void overlayColorModelOnHueWheel(Image<RGBPixel>& image, const ColorModel& model, float threshold, int intensity,
                                 bool dimmed)
{
    const Wheel wheel(image);
    const Image<unsigned char> mask = wheelMask(wheel, [&](int hue, int saturation) {
        RGBPixel colour;
        computeRGBFromHSI(hue, saturation, intensity, colour, true);
        const int strength = static_cast<int>(255.0f * model.computeMatchStrength(colour));
        return static_cast<unsigned char>(std::clamp(strength, 0, 255));
    });
    // A threshold of 0 would give -1, which as a blob threshold would wrap
    // round to 255 and select nothing.
    const float scaled = threshold * 255.0f - 1.0f;
    // Both comparisons below are false for NaN, so t stays at 255, which no mask byte exceeds.
    int t = 255;  // NaN: nothing
    if (scaled < 0.0f)
        t = 0;
    else if (scaled >= 0.0f)
        t = static_cast<int>(std::min(scaled, 255.0f));
    RGBPixel colour;
    if (dimmed)
        colour = intensity >= 127 ? RGBPixel(96, 96, 96) : RGBPixel(160, 160, 160);
    else
        colour = intensity >= 127 ? RGB_BLACK : RGB_WHITE;
    outlineMask(mask, static_cast<unsigned char>(t), colour, image);
}

void overlayAverageColorOnHueWheel(Image<RGBPixel>& image, int hue, int saturation)
{
    if (saturation < 0 || saturation > 100 || hue < 0 || hue > 359)
        return;
    const Wheel wheel(image);
    const float h = static_cast<float>(hue) * 0.017453292f;
    const float r = static_cast<float>(saturation) / 100.0f * wheel.radius;
    // Polar to pixel coordinates, with 0.5 added so that truncation rounds to the nearest pixel.
    // With centre 50 and radius 48, hue 90 at saturation 50 lands on (50, 74), straight below the
    // centre.
    const auto cx = static_cast<int64_t>(static_cast<float>(wheel.centre) + std::cos(h) * r + 0.5f);
    const auto cy = static_cast<int64_t>(static_cast<float>(wheel.centre) + std::sin(h) * r + 0.5f);
    for (int64_t k = -9; k <= 9; ++k) {
        if (k >= -3 && k <= 3)
            continue;
        // The cross can reach past the image when the colour lies near the rim, so each pixel is
        // checked. White and black pixels do not overlap, because the arms start 4 pixels out.
        detail::setPixelIfInside(image, cx, cy + k, RGB_WHITE);
        detail::setPixelIfInside(image, cx - 1, cy + k, RGB_BLACK);
        detail::setPixelIfInside(image, cx + 1, cy + k, RGB_BLACK);
        detail::setPixelIfInside(image, cx + k, cy, RGB_WHITE);
        detail::setPixelIfInside(image, cx + k, cy - 1, RGB_BLACK);
        detail::setPixelIfInside(image, cx + k, cy + 1, RGB_BLACK);
    }
}

void overlayLimitsOnHueWheel(Image<RGBPixel>& image, int hueLow, int hueHigh, int saturationLow,
                             int saturationHigh, int intensity, bool active)
{
    const Wheel wheel(image);
    const Image<unsigned char> mask = wheelMask(wheel, [&](int hue, int saturation) {
        const bool hueInside = !pairRestricts(hueLow, hueHigh) || angleIsBetweenCW(hue, hueLow, hueHigh);
        // Both ends are included. Unlike the hues, saturations do not wrap: a low limit above the
        // high one selects nothing. When neither pair restricts, the whole disc is outlined.
        const bool saturationInside = !pairRestricts(saturationLow, saturationHigh) ||
                                      (saturationLow <= saturation && saturation <= saturationHigh);
        return static_cast<unsigned char>(hueInside && saturationInside ? 255 : 0);
    });
    outlineMask(mask, 127, limitsColour(intensity, active), image);
}

void overlayDesaturatedLimitsOnHueWheel(Image<RGBPixel>& image, int saturationLimit, int intensity, bool active)
{
    const Wheel wheel(image);
    const Image<unsigned char> mask = wheelMask(wheel, [&](int, int saturation) {
        // A negative limit selects nothing here, whereas in overlayLimitsOnHueWheel it lifts the
        // restriction.
        return static_cast<unsigned char>(saturation <= saturationLimit ? 255 : 0);
    });
    outlineMask(mask, 127, limitsColour(intensity, active), image);
}

bool angleIsBetweenCW(int angle, int from, int to)
{
    const auto intoTurn = [](auto a) {
        // 360 is left as it is, so the range 0..360 covers the full circle instead of shrinking to
        // the single angle 0.
        if (a < 0)
            a += 360;
        else if (a > 360)
            a -= 360;
        return a;
    };
    from = intoTurn(from);
    angle = intoTurn(angle);
    const float end = intoTurn(static_cast<float>(to));
    if (end >= static_cast<float>(from))
        return from <= angle && static_cast<float>(angle) <= end;
    // The range wraps past 0, so lying on either side is enough: from 350 to 10 accepts 355 and 5
    // but not 180.
    return angle >= from || static_cast<float>(angle) <= end;
}

}  // namespace lmsx
