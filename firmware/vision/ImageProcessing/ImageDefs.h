#pragma once
// Pixel types, colour and grey constants and the colour-to-grey weight sets.
#include <cstdint>

namespace lmsx {

// Three unsigned 8-bit channels, red first; exactly three bytes.
struct RGBPixel {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    constexpr RGBPixel() = default;
    constexpr RGBPixel(unsigned char r, unsigned char g, unsigned char b) : red(r), green(g), blue(b) {}
};

// Three unsigned 8-bit channels, blue first (the byte order of 24-bit BMP rows).
struct BGRPixel {
    unsigned char blue = 0;
    unsigned char green = 0;
    unsigned char red = 0;

    constexpr BGRPixel() = default;
    constexpr BGRPixel(unsigned char b, unsigned char g, unsigned char r) : blue(b), green(g), red(r) {}
};

static_assert(sizeof(RGBPixel) == 3 && sizeof(BGRPixel) == 3, "pixels are packed bytes");

inline bool operator==(const RGBPixel& a, const RGBPixel& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator==(const BGRPixel& a, const BGRPixel& b)
{
    return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

// Each channel becomes lmsx::round(channel * f) (product in single precision,
// widened to double), kept to its low 8 bits: no clamping.
RGBPixel operator*(const RGBPixel& p, float f);
// Channel-wise sum modulo 256 (no saturation).
RGBPixel operator+(const RGBPixel& a, const RGBPixel& b);

enum RGBChannelNumber : int32_t {
    RGB_RED_CHANNEL = 0,
    RGB_GREEN_CHANNEL = 1,
    RGB_BLUE_CHANNEL = 2,
};

enum BGRChannelNumber : int32_t {
    BGR_BLUE_CHANNEL = 0,
    BGR_GREEN_CHANNEL = 1,
    BGR_RED_CHANNEL = 2,
};

// Fixed-point colour-to-grey weights with 16 fraction bits.
struct ColorToGrayWeightSet {
    static constexpr int32_t FIX_POINT_FRACTION_BITS = 16;
    static constexpr int32_t SHIFT_VALUE = 65536;
    static constexpr int32_t ROUND_VALUE = 32768;

    // Each weight is stored as the integer part of (w * 65536 in single
    // precision) + 0.5 in double.
    constexpr ColorToGrayWeightSet(float red, float green, float blue)
        : redWeight(toFixed(red)), greenWeight(toFixed(green)), blueWeight(toFixed(blue))
    {
    }

    int32_t redWeight;
    int32_t greenWeight;
    int32_t blueWeight;

private:
    static constexpr int32_t toFixed(float w)
    {
        const float scaled = w * static_cast<float>(SHIFT_VALUE);
        return static_cast<int32_t>(static_cast<double>(scaled) + 0.5);
    }
};

inline constexpr ColorToGrayWeightSet CTGWS_UNIFORM(0.333332f, 0.333332f, 0.333332f);
inline constexpr ColorToGrayWeightSet CTGWS_OPTIMAL(0.30f, 0.59f, 0.11f);

inline constexpr unsigned char GRAY_WHITE = 255;
inline constexpr unsigned char GRAY_LIGHT = 191;
inline constexpr unsigned char GRAY_MEDIUM = 127;
inline constexpr unsigned char GRAY_DARK = 63;
inline constexpr unsigned char GRAY_BLACK = 0;
inline constexpr unsigned char GRAY_TRUE = 255;  // the "set" value of a thresholded grey image
inline constexpr unsigned char GRAY_FALSE = 0;
inline constexpr bool BINARY_WHITE = true;
inline constexpr bool BINARY_BLACK = false;

inline constexpr RGBPixel RGB_WHITE(255, 255, 255);
inline constexpr RGBPixel RGB_LIGHT_GRAY(191, 191, 191);
inline constexpr RGBPixel RGB_MEDIUM_GRAY(127, 127, 127);
inline constexpr RGBPixel RGB_DARK_GRAY(63, 63, 63);
inline constexpr RGBPixel RGB_BLACK(0, 0, 0);
inline constexpr RGBPixel RGB_RED(255, 0, 0);
inline constexpr RGBPixel RGB_GREEN(0, 255, 0);
inline constexpr RGBPixel RGB_BLUE(0, 0, 255);
inline constexpr RGBPixel RGB_YELLOW(255, 255, 0);
inline constexpr RGBPixel RGB_MAGENTA(255, 0, 255);
inline constexpr RGBPixel RGB_CYAN(0, 255, 255);

inline constexpr BGRPixel BGR_WHITE(255, 255, 255);
inline constexpr BGRPixel BGR_BLACK(0, 0, 0);
inline constexpr BGRPixel BGR_RED(0, 0, 255);
inline constexpr BGRPixel BGR_GREEN(0, 255, 0);
inline constexpr BGRPixel BGR_BLUE(255, 0, 0);
inline constexpr BGRPixel BGR_YELLOW(0, 255, 255);
inline constexpr BGRPixel BGR_MAGENTA(255, 0, 255);
inline constexpr BGRPixel BGR_CYAN(255, 255, 0);

}  // namespace lmsx
