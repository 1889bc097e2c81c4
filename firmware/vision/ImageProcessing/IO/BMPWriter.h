#pragma once
// Writing images as BMP files and into memory buffers: grey and Bayer
// images as 8-bit grey, colour images as 24-bit blue, green, red.
//
// Files are opened through the sensor's volumes (ioFopen). The stream forms
// take over the stream and close it in every case; a failure after the file
// was opened leaves a partial file. Results are ImageIOResult codes.
#include <cstdint>
#include <cstdio>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

int32_t writeImageToBMPFile(const Image<unsigned char>& image, const char* path);
int32_t writeImageToBMPFile(const Image<unsigned char>& image, FILE* stream);
// swap false: the pixel bytes are written as they are (blue, green, red);
// swap true: each pixel's bytes are written in reverse order.
int32_t writeImageToBMPFile(const Image<BGRPixel>& image, const char* path, bool swap);
int32_t writeImageToBMPFile(const Image<BGRPixel>& image, FILE* stream, bool swap);
// Stored blue, green, red.
int32_t writeImageToBMPFile(const Image<RGBPixel>& image, const char* path);
// The raw mosaic as a grey BMP; the start colour is not stored.
int32_t writeImageToBMPFile(const BayerImage& image, const char* path);

// The same layouts in memory. The buffer must hold computeBMPSize bytes:
// a smaller one gets 6 and nothing past its size is written.
int32_t writeImageToBMPBuffer(const Image<unsigned char>& image, unsigned char* buffer, uint32_t bufferSize);
int32_t writeImageToBMPBuffer(const Image<BGRPixel>& image, unsigned char* buffer, uint32_t bufferSize, bool swap);
int32_t writeImageToBMPBuffer(const Image<RGBPixel>& image, unsigned char* buffer, uint32_t bufferSize);
int32_t writeImageToBMPBuffer(const BayerImage& image, unsigned char* buffer, uint32_t bufferSize);

}  // namespace lmsx
