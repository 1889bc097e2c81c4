#pragma once
// Format-neutral reading and writing of images in files and memory buffers.
// BMP is the one format implemented; the others are refused with
// IMAGE_IO_UNSUPPORTED_FORMAT. Bayer images are stored as their raw mosaic
// in a grey image; the start colour is neither written nor read.
#include <cstdint>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

enum ImageFileFormat : int32_t {
    IMAGE_FILE_FROM_EXTENSION = 0,  // choose by the file name's extension
    IMAGE_FILE_BMP = 1,
    IMAGE_FILE_PNG = 2,   // not implemented
    IMAGE_FILE_JPEG = 3,  // not implemented
    IMAGE_FILE_GIF = 4,   // not implemented
    IMAGE_FILE_TIFF = 5,  // not implemented
};

// The format named by the extension after the name's last '.', compared
// case-sensitively ("bmp" or "BMP", "png"/"PNG", "jpg"/"JPG"/"jpeg"/"JPEG",
// "gif"/"GIF", "tif"/"TIF"/"tiff"/"TIFF"); IMAGE_FILE_FROM_EXTENSION (0) for
// no name, no extension, an extension of five or more characters, or any other.
ImageFileFormat chooseFileFormatBasedOnExtension(const char* name);

// Format 0 chooses by extension (1 when none is known); 1 reads or writes
// BMP; any other format gives 2. Colour images are stored blue, green, red.
int32_t readImageFromFile(Image<unsigned char>& image, const char* path, ImageFileFormat format);
int32_t readImageFromFile(Image<BGRPixel>& image, const char* path, ImageFileFormat format);
int32_t readImageFromFile(Image<RGBPixel>& image, const char* path, ImageFileFormat format);
int32_t readImageFromFile(BayerImage& image, const char* path, ImageFileFormat format);
int32_t writeImageToFile(const Image<unsigned char>& image, const char* path, ImageFileFormat format);
int32_t writeImageToFile(const Image<BGRPixel>& image, const char* path, ImageFileFormat format);
int32_t writeImageToFile(const Image<RGBPixel>& image, const char* path, ImageFileFormat format);
int32_t writeImageToFile(const BayerImage& image, const char* path, ImageFileFormat format);

// A buffer has no name: format 0 gives 1 without looking at the buffer.
int32_t readImageFromBuffer(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format);
int32_t readImageFromBuffer(Image<BGRPixel>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format);
int32_t readImageFromBuffer(Image<RGBPixel>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format);
int32_t readImageFromBuffer(BayerImage& image, const unsigned char* buffer, uint32_t length, ImageFileFormat format);
// The buffer must hold computeImageFileSize bytes.
int32_t writeImageToBuffer(const Image<unsigned char>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format);
int32_t writeImageToBuffer(const Image<BGRPixel>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format);
int32_t writeImageToBuffer(const Image<RGBPixel>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format);
int32_t writeImageToBuffer(const BayerImage& image, unsigned char* buffer, uint32_t length, ImageFileFormat format);

// Bytes writeImageToBuffer needs in format 1; format 0 returns 1 and any
// other format 2 (the result codes of the other functions).
uint32_t computeImageFileSize(const Image<unsigned char>& image, ImageFileFormat format);
uint32_t computeImageFileSize(const Image<BGRPixel>& image, ImageFileFormat format);
uint32_t computeImageFileSize(const Image<RGBPixel>& image, ImageFileFormat format);
uint32_t computeImageFileSize(const BayerImage& image, ImageFileFormat format);

}  // namespace lmsx
