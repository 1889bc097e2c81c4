/*
 * Converts images between pixel types in one pass per image, or two where the value range has to
 * be found first. Each conversion into a separate target calls sizeTarget before touching pixels
 * and gives up if that fails, so the loops can rely on source and target having equal dimensions.
 * The colour-to-grey functions reduce to a byte offset or an ordered set of weights over raw pixel
 * bytes, which lets RGB and BGR share the same code. The red and blue swaps work in place and need
 * no target.
 */
#include "vision/ImageProcessing/ImageConversions.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "vision/ImageProcessing/WeightedGray.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

size_t pixelCount(int32_t width, int32_t height)
{
    // Widened before multiplying: 50000 x 50000 is 2500000000, which would overflow int32_t.
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Sizes the target like the source; false (after the warning) when it cannot.
template <class S, class T>
bool sizeTarget(const Image<S>& source, Image<T>& target, const char* name)
{
    // May reallocate target.pixels, so callers must not hold on to that pointer from before this
    // call.
    if (prepareTargetImage(target, source.width, source.height))
        return true;
    conPrintf("WARNING: %s called with a non-resizable image with the wrong dimensions.\n", name);
    return false;
}

// Relies on pixels being three packed bytes. With at = 2, output 4 comes from byte 3 * 4 + 2 = 14.
void channelToGray(const unsigned char* in, unsigned char* out, size_t count, size_t at)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = in[3 * i + at];
}

// One channel (the byte at offset at) of a colour image.
template <class Pixel>
void colourToGray(const Image<Pixel>& source, Image<unsigned char>& target, const char* name, size_t at)
{
    if (sizeTarget(source, target, name))
        channelToGray(reinterpret_cast<const unsigned char*>(source.pixels), target.pixels,
                      pixelCount(source.width, source.height), at);
}

// The weighted sum of a colour image's channels.
template <class Pixel>
void colourToGray(const Image<Pixel>& source, Image<unsigned char>& target, const char* name, bool redFirst,
                  const ColorToGrayWeightSet& weights)
{
    if (!sizeTarget(source, target, name))
        return;
    // The weights are put in the order of the bytes in memory, not of the colours, because
    // weightedGray sees only bytes. For BGR pixels the first byte is blue, so blueWeight goes
    // first.
    const detail::ByteWeights bytes =
        redFirst ? detail::ByteWeights{weights.redWeight, weights.greenWeight, weights.blueWeight}
                 : detail::ByteWeights{weights.blueWeight, weights.greenWeight, weights.redWeight};
    detail::weightedGray(reinterpret_cast<const unsigned char*>(source.pixels), target.pixels,
                         pixelCount(source.width, source.height), bytes);
}

// Integer-valued stretch: (v - min) / (max - min) * 255, single precision.
template <class V>
void stretchIntegers(const Image<V>& source, Image<unsigned char>& target, V minStart, V maxStart)
{
    const size_t count = pixelCount(source.width, source.height);
    if (count == 0)
        return;
    // The caller passes the type's largest value as the starting minimum and its smallest as the
    // starting maximum, so the first pixels replace them. The two tests are separate because one
    // pixel may have to set both.
    V minimum = minStart;
    V maximum = maxStart;
    for (size_t i = 0; i < count; ++i) {
        if (source.pixels[i] < minimum)
            minimum = source.pixels[i];
        if (source.pixels[i] > maximum)
            maximum = source.pixels[i];
    }
    // Subtracted as int32_t because the difference can exceed V: shorts from -32768 to 32767 span
    // 65535.
    const int32_t range = static_cast<int32_t>(maximum) - static_cast<int32_t>(minimum);
    // A flat image has range 0 and would divide by zero below.
    if (range <= 0) {
        target.setAllPixels(static_cast<unsigned char>(0));
        return;
    }
    const float low = static_cast<float>(minimum);
    const float span = static_cast<float>(range);
    for (size_t i = 0; i < count; ++i) {
        // For values from 100 to 300, a pixel of 200 gives 100 / 200 * 255 = 127.5, stored as 127.
        // The maximum gives exactly 1 * 255, so the cast stays within a byte.
        const float scaled = (static_cast<float>(source.pixels[i]) - low) / span * 255.0f;
        target.pixels[i] = static_cast<unsigned char>(scaled);
    }
}

}  // namespace

void grayToRGB(const Image<unsigned char>& source, Image<RGBPixel>& target)
{
    if (!sizeTarget(source, target, "grayToRGB"))
        return;
    const size_t count = pixelCount(source.width, source.height);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char v = source.pixels[i];
        target.pixels[i] = RGBPixel(v, v, v);
    }
}

void rgbToGray(const Image<RGBPixel>& source, Image<unsigned char>& target, RGBChannelNumber channel)
{
    // Offsets follow the red, green, blue byte order. An unlisted channel value falls through to
    // blue, which is offset 2 here but 0 in bgrToGray.
    const size_t at = channel == RGB_RED_CHANNEL ? 0 : channel == RGB_GREEN_CHANNEL ? 1 : 2;
    colourToGray(source, target, "rgbToGray", at);
}

void rgbToGray(const Image<RGBPixel>& source, Image<unsigned char>& target, const ColorToGrayWeightSet& weights)
{
    colourToGray(source, target, "rgbToGray", true, weights);
}

void bgrToGray(const Image<BGRPixel>& source, Image<unsigned char>& target, BGRChannelNumber channel)
{
    const size_t at = channel == BGR_GREEN_CHANNEL ? 1 : channel == BGR_RED_CHANNEL ? 2 : 0;
    colourToGray(source, target, "bgrToGray", at);
}

void bgrToGray(const Image<BGRPixel>& source, Image<unsigned char>& target, const ColorToGrayWeightSet& weights)
{
    colourToGray(source, target, "bgrToGray", false, weights);
}

void shortToGray(const Image<short>& source, Image<unsigned char>& target)
{
    // The limits look reversed but are the search's starting points: minimum begins at the top of
    // the range, maximum at the bottom.
    if (sizeTarget(source, target, "shortToGray"))
        stretchIntegers<short>(source, target, std::numeric_limits<short>::max(),
                               std::numeric_limits<short>::min());
}

void unsignedShortToGray(const Image<unsigned short>& source, Image<unsigned char>& target)
{
    if (sizeTarget(source, target, "unsignedShortToGray"))
        stretchIntegers<unsigned short>(source, target, std::numeric_limits<unsigned short>::max(), 0);
}

void doubleToGray(const Image<double>& source, Image<unsigned char>& target)
{
    if (!sizeTarget(source, target, "doubleToGray"))
        return;
    const size_t count = pixelCount(source.width, source.height);
    if (count == 0)
        return;
    double minimum = DBL_MAX;
    // The lowest double is -DBL_MAX; DBL_MIN is the smallest positive normal value and would miss
    // negative maxima.
    double maximum = -DBL_MAX;
    for (size_t i = 0; i < count; ++i) {
        // Comparisons with NaN are false, so NaN pixels do not affect the range. If all are NaN,
        // the starting values remain and the span comes out negative.
        if (source.pixels[i] < minimum)
            minimum = source.pixels[i];
        if (source.pixels[i] > maximum)
            maximum = source.pixels[i];
    }
    // Can overflow to infinity even for finite pixels, for example from -1e308 to 1e308; the test
    // below catches that too.
    const double span = maximum - minimum;
    // Flat, all-NaN or infinite ranges have no scale to stretch by.
    if (!(span > 0.0) || span > DBL_MAX) {
        target.setAllPixels(static_cast<unsigned char>(0));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // Dividing before multiplying keeps the intermediate at 1 or less, where a large
        // difference times 255 could overflow. For pixels from -1 to 1, 0 gives 0.5 * 255 = 127.5,
        // stored as 127.
        const double scaled = (source.pixels[i] - minimum) / span * 255.0;
        // NaN pixels fail the test and give 0; the rest lie within 0..255.
        target.pixels[i] = scaled >= 0.0 && scaled <= 255.0 ? static_cast<unsigned char>(scaled) : 0;
    }
}

void binaryToGray(const Image<bool>& source, Image<unsigned char>& target)
{
    if (!sizeTarget(source, target, "binaryToGray"))
        return;
    const size_t count = pixelCount(source.width, source.height);
    for (size_t i = 0; i < count; ++i)
        target.pixels[i] = source.pixels[i] ? GRAY_TRUE : GRAY_FALSE;
}

// Only the bytes move, not the type: afterwards the field named blue holds the former red. A
// second call restores the image. Borrowed pixels are changed in the buffer they belong to.
void swapRedAndBlue(Image<BGRPixel>& image)
{
    const size_t count = pixelCount(image.width, image.height);
    for (size_t i = 0; i < count; ++i)
        std::swap(image.pixels[i].blue, image.pixels[i].red);
}

void swapRedAndBlue(Image<RGBPixel>& image)
{
    const size_t count = pixelCount(image.width, image.height);
    for (size_t i = 0; i < count; ++i)
        std::swap(image.pixels[i].red, image.pixels[i].blue);
}

}  // namespace lmsx
