#include "vision/ImageProcessing/ImageDefs.h"

#include <cmath>

#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

// Low 8 bits of a rounded channel value; out-of-range and non-finite
// products (only from absurd factors) give 0 instead of an undefined conversion.
unsigned char lowByte(double rounded)
{
    if (!(rounded > -9.2e18 && rounded < 9.2e18))
        return 0;
    return static_cast<unsigned char>(static_cast<int64_t>(rounded) & 0xFF);
}

unsigned char scaleChannel(unsigned char channel, float f)
{
    const float product = static_cast<float>(channel) * f;
    return lowByte(lmsx::round(static_cast<double>(product)));
}

}  // namespace

RGBPixel operator*(const RGBPixel& p, float f)
{
    return RGBPixel(scaleChannel(p.red, f), scaleChannel(p.green, f), scaleChannel(p.blue, f));
}

RGBPixel operator+(const RGBPixel& a, const RGBPixel& b)
{
    return RGBPixel(static_cast<unsigned char>(a.red + b.red), static_cast<unsigned char>(a.green + b.green),
                    static_cast<unsigned char>(a.blue + b.blue));
}

}  // namespace lmsx
