/*
 * Routes reads, writes and size queries for grey, BGR, RGB and Bayer images to the BMP code, and
 * answers any other format with a result code. The file readers, the buffer readers and the size
 * queries each share one template; the writers spell out the choice in each overload, the BGR ones
 * passing an extra argument. The file functions have a path and so can resolve format 0 through
 * its extension; the buffer and size functions take the format as given. Nothing is kept between
 * calls.
 */
#include "vision/ImageProcessing/IO/ImageFileIO.h"

#include <cstring>

#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"

namespace lmsx {

namespace {

struct ExtensionFormat {
    const char* extension;
    ImageFileFormat format;
};

// Formats without an implementation are listed too, so that a recognised name is told apart from
// an unknown one: "a.png" ends as 2 through notBMP, "a.xyz" as 1. The match is exact, so "Bmp" is
// not found. An entry of five or more characters would never be reached unless the length check in
// chooseFileFormatBasedOnExtension grows with it.
constexpr ExtensionFormat kExtensions[] = {
    {"bmp", IMAGE_FILE_BMP},  {"BMP", IMAGE_FILE_BMP},   {"png", IMAGE_FILE_PNG},   {"PNG", IMAGE_FILE_PNG},
    {"jpg", IMAGE_FILE_JPEG}, {"JPG", IMAGE_FILE_JPEG},  {"jpeg", IMAGE_FILE_JPEG}, {"JPEG", IMAGE_FILE_JPEG},
    {"gif", IMAGE_FILE_GIF},  {"GIF", IMAGE_FILE_GIF},   {"tif", IMAGE_FILE_TIFF},  {"TIF", IMAGE_FILE_TIFF},
    {"tiff", IMAGE_FILE_TIFF}, {"TIFF", IMAGE_FILE_TIFF},
};

// A file name's format: the given one, or the extension's for format 0.
ImageFileFormat resolveFileFormat(const char* path, ImageFileFormat format)
{
    // An explicit format wins over the name: with IMAGE_FILE_BMP, "a.png" is handled as a BMP
    // file.
    return format == IMAGE_FILE_FROM_EXTENSION ? chooseFileFormatBasedOnExtension(path) : format;
}

// The result code for a format that is not BMP: 1 for none, 2 for another.
int32_t notBMP(ImageFileFormat format)
{
    // The caller has to rule out BMP first, since IMAGE_FILE_BMP would also come back as 2.
    return format == IMAGE_FILE_FROM_EXTENSION ? IMAGE_IO_NO_FORMAT : IMAGE_IO_UNSUPPORTED_FORMAT;
}

template <class ImageType>
int32_t readFormatFile(ImageType& image, const char* path, ImageFileFormat format)
{
    const ImageFileFormat chosen = resolveFileFormat(path, format);
    // The path reaches the BMP reader only once the format is settled, so with 1 or 2 the image
    // keeps its size and pixels.
    return chosen == IMAGE_FILE_BMP ? readImageFromBMPFile(image, path) : notBMP(chosen);
}

template <class ImageType>
int32_t readBuffer(ImageType& image, const unsigned char* buffer, uint32_t length, ImageFileFormat format)
{
    // No extension lookup here: format 0 goes straight to notBMP and gives 1.
    return format == IMAGE_FILE_BMP ? readImageFromBMPBuffer(image, buffer, length) : notBMP(format);
}

template <class ImageType>
uint32_t formatFileSize(const ImageType& image, ImageFileFormat format)
{
    // Size and result code share one return type, so a caller has to check the format, not the
    // number, to tell them apart.
    return format == IMAGE_FILE_BMP ? computeBMPSize(image) : static_cast<uint32_t>(notBMP(format));
}

}  // namespace

ImageFileFormat chooseFileFormatBasedOnExtension(const char* name)
{
    // The null test must come before strlen. A single character cannot hold both a dot and an
    // extension.
    if (name == nullptr || std::strlen(name) <= 1)
        return IMAGE_FILE_FROM_EXTENSION;
    // The last dot decides, so "a.bmp.png" is PNG. The whole path is searched: for "dir.v2/img"
    // the text after the dot is "v2/img", which the length check below turns away.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return IMAGE_FILE_FROM_EXTENSION;
    const char* extension = dot + 1;
    const size_t length = std::strlen(extension);
    if (length == 0 || length >= 5)
        return IMAGE_FILE_FROM_EXTENSION;
    for (const ExtensionFormat& known : kExtensions) {
        if (std::strcmp(extension, known.extension) == 0)
            return known.format;
    }
    return IMAGE_FILE_FROM_EXTENSION;
}

int32_t readImageFromFile(Image<unsigned char>& image, const char* path, ImageFileFormat format)
{
    return readFormatFile(image, path, format);
}

int32_t readImageFromFile(Image<BGRPixel>& image, const char* path, ImageFileFormat format)
{
    return readFormatFile(image, path, format);
}

int32_t readImageFromFile(Image<RGBPixel>& image, const char* path, ImageFileFormat format)
{
    return readFormatFile(image, path, format);
}

int32_t readImageFromFile(BayerImage& image, const char* path, ImageFileFormat format)
{
    return readFormatFile(image, path, format);
}

int32_t writeImageToFile(const Image<unsigned char>& image, const char* path, ImageFileFormat format)
{
    const ImageFileFormat chosen = resolveFileFormat(path, format);
    // A refused format returns before the writer is called, so no file is created or overwritten.
    return chosen == IMAGE_FILE_BMP ? writeImageToBMPFile(image, path) : notBMP(chosen);
}

int32_t writeImageToFile(const Image<BGRPixel>& image, const char* path, ImageFileFormat format)
{
    const ImageFileFormat chosen = resolveFileFormat(path, format);
    // With swap false the pixel bytes go out as they lie in memory, which for BGRPixel is already
    // the stored order.
    return chosen == IMAGE_FILE_BMP ? writeImageToBMPFile(image, path, false) : notBMP(chosen);
}

int32_t writeImageToFile(const Image<RGBPixel>& image, const char* path, ImageFileFormat format)
{
    const ImageFileFormat chosen = resolveFileFormat(path, format);
    return chosen == IMAGE_FILE_BMP ? writeImageToBMPFile(image, path) : notBMP(chosen);
}

int32_t writeImageToFile(const BayerImage& image, const char* path, ImageFileFormat format)
{
    const ImageFileFormat chosen = resolveFileFormat(path, format);
    return chosen == IMAGE_FILE_BMP ? writeImageToBMPFile(image, path) : notBMP(chosen);
}

int32_t readImageFromBuffer(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format)
{
    return readBuffer(image, buffer, length, format);
}

int32_t readImageFromBuffer(Image<BGRPixel>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format)
{
    return readBuffer(image, buffer, length, format);
}

int32_t readImageFromBuffer(Image<RGBPixel>& image, const unsigned char* buffer, uint32_t length,
                            ImageFileFormat format)
{
    return readBuffer(image, buffer, length, format);
}

int32_t readImageFromBuffer(BayerImage& image, const unsigned char* buffer, uint32_t length, ImageFileFormat format)
{
    return readBuffer(image, buffer, length, format);
}

int32_t writeImageToBuffer(const Image<unsigned char>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format)
{
    // The length is passed on for the writer to check against the size it needs; with any other
    // format the buffer is not touched.
    return format == IMAGE_FILE_BMP ? writeImageToBMPBuffer(image, buffer, length) : notBMP(format);
}

int32_t writeImageToBuffer(const Image<BGRPixel>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format)
{
    return format == IMAGE_FILE_BMP ? writeImageToBMPBuffer(image, buffer, length, false) : notBMP(format);
}

int32_t writeImageToBuffer(const Image<RGBPixel>& image, unsigned char* buffer, uint32_t length,
                           ImageFileFormat format)
{
    return format == IMAGE_FILE_BMP ? writeImageToBMPBuffer(image, buffer, length) : notBMP(format);
}

int32_t writeImageToBuffer(const BayerImage& image, unsigned char* buffer, uint32_t length, ImageFileFormat format)
{
    return format == IMAGE_FILE_BMP ? writeImageToBMPBuffer(image, buffer, length) : notBMP(format);
}

// Comes first when writing to memory: get the size, allocate it, then pass that length to
// writeImageToBuffer with the same image and format.
uint32_t computeImageFileSize(const Image<unsigned char>& image, ImageFileFormat format)
{
    return formatFileSize(image, format);
}

uint32_t computeImageFileSize(const Image<BGRPixel>& image, ImageFileFormat format)
{
    return formatFileSize(image, format);
}

uint32_t computeImageFileSize(const Image<RGBPixel>& image, ImageFileFormat format)
{
    return formatFileSize(image, format);
}

uint32_t computeImageFileSize(const BayerImage& image, ImageFileFormat format)
{
    return formatFileSize(image, format);
}

}  // namespace lmsx
