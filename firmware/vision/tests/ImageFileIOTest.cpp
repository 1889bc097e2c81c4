/*
 * Checks how an image file format is picked from a name or an explicit argument, which requests
 * are refused, and that BMP data comes back unchanged. The format tests run first on names and
 * result codes, then the size test fixes the byte counts. The typed suite at the end joins these
 * parts: it writes a sample image of a given type to files and to a buffer of the computed size,
 * reads it back into an empty image and compares the pixels.
 */
#include "vision/ImageProcessing/IO/ImageFileIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

// The part after the last dot decides, so "A.B.BMP" is a BMP and a bare ".bmp" counts too.
// Extensions match in lower case or in capitals, but the mixed "ref.Bmp" does not. A missing,
// empty or unknown extension and a null name all give IMAGE_FILE_FROM_EXTENSION, which means here
// that no format was found.
TEST(ImageFileIO, FormatFromExtension)
{
    struct Case {
        const char* name;
        ImageFileFormat format;
    };
    const Case cases[] = {
        {"ref.bmp", IMAGE_FILE_BMP},   {"A.B.BMP", IMAGE_FILE_BMP},  {".bmp", IMAGE_FILE_BMP},
        {"/Tffs0/x.png", IMAGE_FILE_PNG}, {"x.PNG", IMAGE_FILE_PNG}, {"x.jpeg", IMAGE_FILE_JPEG},
        {"x.JPG", IMAGE_FILE_JPEG},    {"x.gif", IMAGE_FILE_GIF},    {"x.tiff", IMAGE_FILE_TIFF},
        {"x.TIF", IMAGE_FILE_TIFF},    {"ref.Bmp", IMAGE_FILE_FROM_EXTENSION},
        {"ref.", IMAGE_FILE_FROM_EXTENSION}, {"ref", IMAGE_FILE_FROM_EXTENSION},
        {"refbmp", IMAGE_FILE_FROM_EXTENSION}, {"ref.bitmap", IMAGE_FILE_FROM_EXTENSION},
        {"x", IMAGE_FILE_FROM_EXTENSION}, {"", IMAGE_FILE_FROM_EXTENSION}, {nullptr, IMAGE_FILE_FROM_EXTENSION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFileFormatBasedOnExtension(c.name), c.format) << (c.name ? c.name : "(null)");
}

TEST(ImageFileIO, FormatDispatch)
{
    TempDataRoot root;
    const Image<unsigned char> grey(2, 2, 7);
    struct Case {
        const char* path;
        ImageFileFormat format;
        int32_t result;
    };
    // An explicit format wins over the name: "image.bmp" with IMAGE_FILE_TIFF is refused although
    // its extension would be accepted. The last case passes a bare number as the format, which
    // must be refused rather than fall back to the ".tif" name.
    const Case cases[] = {
        {"/Tffs0/image.png", IMAGE_FILE_FROM_EXTENSION, IMAGE_IO_UNSUPPORTED_FORMAT},
        {"/Tffs0/image", IMAGE_FILE_FROM_EXTENSION, IMAGE_IO_NO_FORMAT},
        {"/Tffs0/image.bmp", IMAGE_FILE_TIFF, IMAGE_IO_UNSUPPORTED_FORMAT},
        {"/Tffs0/image.tif", static_cast<ImageFileFormat>(9), IMAGE_IO_UNSUPPORTED_FORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeImageToFile(grey, c.path, c.format), c.result) << c.path;
        Image<unsigned char> read;
        EXPECT_EQ(readImageFromFile(read, c.path, c.format), c.result) << c.path;
        struct stat st;
        // A refused write must not leave an empty file behind, so the format has to be settled
        // before the file is created.
        EXPECT_NE(ioStat(c.path, &st), 0) << c.path << " was created";
    }
    // A buffer has no name; format 0 does not look at the buffer.
    Image<unsigned char> read;
    EXPECT_EQ(readImageFromBuffer(read, nullptr, 0, IMAGE_FILE_FROM_EXTENSION), IMAGE_IO_NO_FORMAT);
    EXPECT_EQ(readImageFromBuffer(read, nullptr, 0, IMAGE_FILE_PNG), IMAGE_IO_UNSUPPORTED_FORMAT);
    EXPECT_EQ(writeImageToBuffer(grey, nullptr, 0, IMAGE_FILE_FROM_EXTENSION), IMAGE_IO_NO_FORMAT);
    EXPECT_EQ(writeImageToBuffer(grey, nullptr, 0, IMAGE_FILE_GIF), IMAGE_IO_UNSUPPORTED_FORMAT);
}

// A BMP with 8-bit pixels has 14 + 40 header bytes and a palette of 256 * 4 bytes, 1078 in total,
// then 640 * 480 = 307200 pixels. Colour images have no palette: 54 + 921600. Rows are padded to
// four bytes, so three BGR pixels take 12 bytes instead of 9 (54 + 12 = 66) and three Bayer pixels
// take 4 (1078 + 4 = 1082). For the other two formats the result is a small number and not a byte
// count.
TEST(ImageFileIO, FileSizes)
{
    EXPECT_EQ(computeImageFileSize(Image<unsigned char>(640, 480), IMAGE_FILE_BMP), 308278u);
    EXPECT_EQ(computeImageFileSize(Image<RGBPixel>(640, 480), IMAGE_FILE_BMP), 921654u);
    EXPECT_EQ(computeImageFileSize(Image<BGRPixel>(3, 1), IMAGE_FILE_BMP), 66u);
    EXPECT_EQ(computeImageFileSize(BayerImage(BAYER_GB, 3, 1), IMAGE_FILE_BMP), 1082u);
    EXPECT_EQ(computeImageFileSize(Image<unsigned char>(640, 480), IMAGE_FILE_FROM_EXTENSION), 1u);
    EXPECT_EQ(computeImageFileSize(Image<unsigned char>(640, 480), IMAGE_FILE_JPEG), 2u);
}

// Each image type round-trips through a file (by extension or named format)
// and through a buffer of computeImageFileSize bytes.
template <class ImageType>
class ImageFileIORoundTrip : public ::testing::Test {};

template <class ImageType>
ImageType sample();
// The samples are 5 pixels wide so that rows need padding: 5 bytes grow to 8, and 15 colour bytes
// to 16. The colour samples use three different channel values, so swapped channels would show.
template <>
Image<unsigned char> sample() { return Image<unsigned char>(5, 3, 77); }
template <>
Image<BGRPixel> sample() { return Image<BGRPixel>(5, 3, BGRPixel(1, 2, 3)); }
template <>
Image<RGBPixel> sample() { return Image<RGBPixel>(5, 3, RGBPixel(1, 2, 3)); }
template <>
BayerImage sample() { return BayerImage(BAYER_R, 5, 3, static_cast<unsigned char>(77)); }

template <class ImageType>
ImageType empty();
template <class ImageType>
ImageType empty() { return ImageType(); }
// A Bayer image is built with a start colour, so it gets its own specialization.
template <>
BayerImage empty() { return BayerImage(BAYER_B); }

using ImageTypes = ::testing::Types<Image<unsigned char>, Image<BGRPixel>, Image<RGBPixel>, BayerImage>;
TYPED_TEST_SUITE(ImageFileIORoundTrip, ImageTypes);

TYPED_TEST(ImageFileIORoundTrip, ThroughFilesAndBuffers)
{
    TempDataRoot root;
    const TypeParam original = sample<TypeParam>();
    auto same = [&](const TypeParam& image) {
        // The sizes are compared first because the loop indexes the read image with the original's
        // dimensions.
        if (image.width != original.width || image.height != original.height)
            return false;
        for (int32_t i = 0; i < original.width * original.height; ++i) {
            if (!(image.pixels[i] == original.pixels[i]))
                return false;
        }
        return true;
    };
    // The first write takes its format from the name; ".img" tells nothing, so the second one has
    // to name it.
    ASSERT_EQ(writeImageToFile(original, "/RamDisk0/a.bmp", IMAGE_FILE_FROM_EXTENSION), IMAGE_IO_OK);
    ASSERT_EQ(writeImageToFile(original, "/Tffs0/b.img", IMAGE_FILE_BMP), IMAGE_IO_OK);
    for (const char* path : {"/RamDisk0/a.bmp", "/Tffs0/b.img"}) {
        TypeParam read = empty<TypeParam>();
        ASSERT_EQ(readImageFromFile(read, path, IMAGE_FILE_BMP), IMAGE_IO_OK) << path;
        EXPECT_TRUE(same(read)) << path;
    }
    // The buffer has no spare byte, so the computed size must agree with what the writer needs.
    std::vector<unsigned char> buffer(computeImageFileSize(original, IMAGE_FILE_BMP));
    ASSERT_EQ(writeImageToBuffer(original, buffer.data(), static_cast<uint32_t>(buffer.size()), IMAGE_FILE_BMP),
              IMAGE_IO_OK);
    TypeParam read = empty<TypeParam>();
    ASSERT_EQ(readImageFromBuffer(read, buffer.data(), static_cast<uint32_t>(buffer.size()), IMAGE_FILE_BMP),
              IMAGE_IO_OK);
    EXPECT_TRUE(same(read));
}

}  // namespace
}  // namespace lmsx
