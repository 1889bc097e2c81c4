// BMP files from outside (the imager's image folder, images sent by the PC).
// The input is decoded into every image type; a decoded image, written by
// our writer and read again, must come back pixel for pixel, and a decode
// into a reused image must match a fresh one.
#include <cstring>
#include <memory>
#include <type_traits>

#include "FuzzHarness.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/Image.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// Larger images are decoded but not written again, to keep runs quick.
constexpr int64_t kRoundTripPixels = 65536;

template <typename Pixel>
void checkRoundTrip(const Image<Pixel>& image)
{
    if (int64_t{image.width} * image.height > kRoundTripPixels) {
        return;
    }
    const uint32_t size = computeBMPSize(image);
    auto file = std::make_unique<unsigned char[]>(size);
    int32_t written = 0;
    if constexpr (std::is_same_v<Pixel, BGRPixel>) {
        written = writeImageToBMPBuffer(image, file.get(), size, false);
    } else {
        written = writeImageToBMPBuffer(image, file.get(), size);
    }
    fuzz::check(written == IMAGE_IO_OK, "a decoded image writes");
    Image<Pixel> again;
    fuzz::check(readImageFromBMPBuffer(again, file.get(), size) == IMAGE_IO_OK, "a written image reads");
    fuzz::check(again.width == image.width && again.height == image.height, "dimensions kept");
    fuzz::check(std::memcmp(again.pixels, image.pixels, sizeof(Pixel) * image.width * image.height) == 0,
                "pixels kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    const auto length = static_cast<uint32_t>(size);

    for (BMPColorMode mode : {BMP_GRAY8, BMP_COLOR24}) {
        unsigned char* pixels = nullptr;
        uint32_t bytes = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (readBMPFromBuffer(data, length, mode, pixels, bytes, width, height) == IMAGE_IO_OK) {
            const int64_t expected = int64_t{width} * height * (mode == BMP_GRAY8 ? 1 : 3);
            fuzz::check(width > 0 && height > 0 && bytes == expected, "decoded size matches the dimensions");
        }
        delete[] pixels;
    }

    Image<unsigned char> grey;
    const int32_t greyResult = readImageFromBMPBuffer(grey, data, length);
    if (greyResult == IMAGE_IO_OK) {
        checkRoundTrip(grey);
    }
    // Into an image that had another size, as the playback link decodes:
    // the same result and the same pixels.
    Image<unsigned char> reused(3, 2);
    fuzz::check(readImageFromBMPBufferReusing(reused, data, length) == greyResult, "a reusing decode agrees");
    if (greyResult == IMAGE_IO_OK) {
        fuzz::check(reused.width == grey.width && reused.height == grey.height, "a reusing decode's size");
        fuzz::check(std::memcmp(reused.pixels, grey.pixels, static_cast<size_t>(grey.width) * grey.height) == 0,
                    "a reusing decode's pixels");
    }
    Image<BGRPixel> colour;
    if (readImageFromBMPBuffer(colour, data, length) == IMAGE_IO_OK) {
        checkRoundTrip(colour);
    }
    Image<RGBPixel> rgb;
    readImageFromBMPBuffer(rgb, data, length);
    BayerImage mosaic(BAYER_GB);
    readImageFromBMPBuffer(mosaic, data, length);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto add = [&](const char* name, const auto& image, auto write) {
        const uint32_t size = computeBMPSize(image);
        std::string bytes(size, '\0');
        write(image, reinterpret_cast<unsigned char*>(bytes.data()), size);
        seeds.add(name, bytes);
        return bytes;
    };
    auto writeGrey = [](const Image<unsigned char>& image, unsigned char* buffer, uint32_t size) {
        writeImageToBMPBuffer(image, buffer, size);
    };
    auto writeColour = [](const Image<BGRPixel>& image, unsigned char* buffer, uint32_t size) {
        writeImageToBMPBuffer(image, buffer, size, false);
    };

    // Widths that leave row padding; pixels that differ, so that a wrong
    // row order or stride shows.
    Image<unsigned char> grey(5, 3);
    for (int32_t i = 0; i < 15; ++i) {
        grey.pixels[i] = static_cast<unsigned char>(i * 17);
    }
    const std::string greyFile = add("grey-5x3.bmp", grey, writeGrey);
    add("grey-1x1.bmp", Image<unsigned char>(1, 1, 200), writeGrey);

    Image<BGRPixel> colour(3, 2);
    for (int32_t i = 0; i < 6; ++i) {
        colour.pixels[i] = BGRPixel(static_cast<unsigned char>(i), static_cast<unsigned char>(40 * i),
                                    static_cast<unsigned char>(255 - i));
    }
    add("colour-3x2.bmp", colour, writeColour);

    // The writer's grey file stored top-down, and its header announcing RLE8
    // data, so that the fuzzer starts inside those branches.
    std::string flipped = greyFile;
    flipped.replace(22, 4, "\xFD\xFF\xFF\xFF", 4);  // height -3, little-endian
    seeds.add("grey-5x3-topdown.bmp", flipped);
    std::string rle = greyFile;
    rle[30] = 1;
    seeds.add("grey-5x3-rle8.bmp", rle);
}
