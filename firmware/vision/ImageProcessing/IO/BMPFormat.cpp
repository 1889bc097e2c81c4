/*
 * Computes the sizes of the BMP files the firmware writes and fills in their headers. Sizes are
 * worked out in 64 bits and narrowed by saturate, so a result past 32 bits becomes 0xFFFFFFFF
 * instead of a small wrapped number. The image overloads and the header writer share fileSize, so
 * the size computed for an image agrees with the one stored in its header.
 */
#include "vision/ImageProcessing/IO/BMPFormat.h"

#include <cstring>

#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vision/Utility/LittleEndian.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// 14 + 40 + 4 * 256 = 1078 bytes; the palette follows the two headers directly.
constexpr uint32_t kGrayHeaderSize = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * BMP_GRAY_PALETTE_ENTRIES;
constexpr uint32_t kColorHeaderSize = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;

bool isWrittenMode(BMPColorMode mode) { return mode == BMP_GRAY8 || mode == BMP_COLOR24; }

uint32_t saturate(uint64_t size) { return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size); }

// Header plus rows for a mode known to be written.
uint32_t fileSize(uint32_t width, uint32_t height, BMPColorMode mode)
{
    const uint64_t bytesPerPixel = mode == BMP_GRAY8 ? 1 : 3;
    // Rounds a row up to a multiple of 4: 5 colour pixels are 15 bytes, stored as 16, so a 5 x 2
    // colour image gives 54 + 2 * 16 = 86 bytes.
    const uint64_t stride = (bytesPerPixel * width + 3) / 4 * 4;
    const uint64_t header = mode == BMP_GRAY8 ? kGrayHeaderSize : kColorHeaderSize;
    return saturate(header + stride * height);
}

// A negative dimension counts as 0, because a plain cast would turn -1 into 4294967295.
uint32_t imageDimension(int32_t v) { return v < 0 ? 0 : static_cast<uint32_t>(v); }

}  // namespace

uint32_t computeBMPRowStride(uint32_t rowBytes) { return saturate((uint64_t{rowBytes} + 3) / 4 * 4); }

uint32_t computeBMPHeaderSize(BMPColorMode mode)
{
    if (mode == BMP_GRAY8)
        return kGrayHeaderSize;
    if (mode != BMP_COLOR24)
        conPrintf("computeBMPHeaderSize: unsupported BMPColorMode: %d\n", static_cast<int>(mode));
    return kColorHeaderSize;
}

uint32_t computeBMPDataSize(uint32_t width, uint32_t height, BMPColorMode mode)
{
    if (!isWrittenMode(mode)) {
        conPrintf("computeBMPDataSize: unsupported BMPColorMode: %d\n", static_cast<int>(mode));
        return 0;
    }
    const uint64_t bytesPerPixel = mode == BMP_GRAY8 ? 1 : 3;
    return saturate((bytesPerPixel * width + 3) / 4 * 4 * height);
}

uint32_t computeBMPSize(const Image<unsigned char>& image)
{
    return fileSize(imageDimension(image.width), imageDimension(image.height), BMP_GRAY8);
}

uint32_t computeBMPSize(const Image<BGRPixel>& image)
{
    return fileSize(imageDimension(image.width), imageDimension(image.height), BMP_COLOR24);
}

uint32_t computeBMPSize(const Image<RGBPixel>& image)
{
    return fileSize(imageDimension(image.width), imageDimension(image.height), BMP_COLOR24);
}

uint32_t computeBMPSize(const BayerImage& image)
{
    return computeBMPSize(static_cast<const Image<unsigned char>&>(image));
}

int32_t writeBMPHeaderToBuffer(uint32_t width, uint32_t height, BMPColorMode mode, unsigned char* buffer,
                               uint32_t bufferSize)
{
    if (!isWrittenMode(mode)) {
        conPrintf("writeBMPHeaderToBuffer: unsupported BMPColorMode: %d\n", static_cast<int>(mode));
        return IMAGE_IO_BAD_MODE;
    }
    const uint32_t headerSize = computeBMPHeaderSize(mode);
    if (buffer == nullptr || bufferSize < headerSize) {
        conPrintf("writeBMPHeaderToBuffer: buffer is %d bytes, which is too small for the %d byte BMP header\n",
                  static_cast<int>(bufferSize), static_cast<int>(headerSize));
        return IMAGE_IO_SHORT_BUFFER;
    }
    // The fields not stored below stay 0 through this clearing: among them the reserved words, the
    // compression (none) and the colour count, where 0 stands for the full palette.
    std::memset(buffer, 0, kColorHeaderSize);
    buffer[0] = 'B';
    buffer[1] = 'M';
    storeLE32(buffer + 2, fileSize(width, height, mode));
    // The offset of the pixel data; readBMPFromBuffer insists that it equals the end of the
    // headers and palette.
    storeLE32(buffer + 10, headerSize);
    storeLE32(buffer + 14, BMP_INFO_HEADER_SIZE);
    storeLE32(buffer + 18, width);
    storeLE32(buffer + 22, height);
    storeLE16(buffer + 26, 1);
    storeLE16(buffer + 28, mode == BMP_GRAY8 ? 8 : 24);
    if (mode == BMP_GRAY8) {
        unsigned char* entry = buffer + kColorHeaderSize;
        for (uint32_t i = 0; i < BMP_GRAY_PALETTE_ENTRIES; ++i, entry += 4) {
            // Entry i is the grey i, so a pixel's index is its brightness.
            entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
            entry[3] = 0;
        }
    }
    return IMAGE_IO_OK;
}

}  // namespace lmsx
