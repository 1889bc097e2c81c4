#pragma once
// The BMP layouts the firmware writes (8-bit grey with a grey palette, 24-bit
// colour; bottom-up rows padded to 4 bytes, little-endian fields), their
// sizes, and the header writer.
#include <cstdint>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

enum BMPColorMode : int32_t {
    BMP_GRAY8 = 1,    // 8 bits per pixel, 256-entry grey palette
    BMP_COLOR24 = 2,  // 24 bits per pixel, blue, green, red
};

// Values of the info header's compression field.
enum BMP_COMPRESSION_TYPE : int32_t {
    BMP_COMPRESSION_NONE = 0,
    BMP_COMPRESSION_RLE8 = 1,
    BMP_COMPRESSION_RLE4 = 2,
};

// One palette entry: blue, green, red, reserved.
struct BGRQUAD {
    unsigned char blue = 0;
    unsigned char green = 0;
    unsigned char red = 0;
    unsigned char reserved = 0;
};

inline constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
inline constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
inline constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;
inline constexpr uint32_t BMP_GRAY_PALETTE_ENTRIES = 256;

// Row byte count rounded up to a multiple of 4.
uint32_t computeBMPRowStride(uint32_t rowBytes);

// 1078 for BMP_GRAY8, 54 for BMP_COLOR24; another mode is reported and gives 54.
uint32_t computeBMPHeaderSize(BMPColorMode mode);
// height * row stride; another mode is reported and gives 0. Sizes beyond
// 32 bits give 0xFFFFFFFF, which no buffer can hold.
uint32_t computeBMPDataSize(uint32_t width, uint32_t height, BMPColorMode mode);

// Bytes of the whole file the writers produce for the image (saturating as above).
uint32_t computeBMPSize(const Image<unsigned char>& image);
uint32_t computeBMPSize(const Image<BGRPixel>& image);
uint32_t computeBMPSize(const Image<RGBPixel>& image);
uint32_t computeBMPSize(const BayerImage& image);

// Writes the 54 header bytes and, for BMP_GRAY8, the grey palette at the
// start of buffer. 7 for another mode, 6 when bufferSize is below the header
// size, else 0.
int32_t writeBMPHeaderToBuffer(uint32_t width, uint32_t height, BMPColorMode mode, unsigned char* buffer,
                               uint32_t bufferSize);

}  // namespace lmsx
