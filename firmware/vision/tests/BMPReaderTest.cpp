/*
 * Decodes small BMP files, built field by field or made by the writer, and compares pixels, result
 * codes and console text with values worked out by hand. Tables of cases describe the files,
 * buildBmp turns a description into bytes, and readGrey or its colour counterparts decode them.
 * Failure tests give the target image known pixels first, so that a refused file can be shown to
 * leave them alone. A ConsoleCapture collects the console text while it is in scope, so it is
 * created shortly before the calls it watches. The last test damages good files in a repeatable
 * way and checks that decoding still ends in a known state.
 */
#include "vision/ImageProcessing/IO/BMPReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BMPTestSupport.h"
#include "GreyTestImages.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

using bmptest::bmp;
using bmptest::BmpSpec;
using bmptest::buildBmp;
using bmptest::Bytes;
using bmptest::greyPalette;
using greytest::pixelsOf;

// Decodes into a grey image; the image is 1 x 1 (99) before.
int32_t readGrey(const Bytes& file, Image<unsigned char>& image)
{
    return readImageFromBMPBuffer(image, file.data(), static_cast<uint32_t>(file.size()));
}

// A file that cannot be opened comes back as an empty vector, not as an error, so the caller has
// to check the size.
Bytes bytesOfFile(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Grey and 24-bit files from the writer are decoded into the same and into other pixel types, so a
// row flip, padding or channel order that reader and writer treat differently shows up here.
TEST(BMPReader, WrittenImagesReadBack)
{
    unsigned char grey[15];
    // The largest value is 17 * 14 = 238, so no pixel wraps and all 15 differ; a swapped row or
    // column cannot go unnoticed.
    for (int i = 0; i < 15; ++i)
        grey[i] = static_cast<unsigned char>(17 * i);
    // The final false makes the image borrow the array, which therefore has to outlive it.
    const Image<unsigned char> source(5, 3, grey, false);
    // Width 5 is not a multiple of four, so padding is exercised: rows take 8 bytes and the file
    // 1078 + 3 * 8 = 1102.
    Bytes file(computeBMPSize(source));
    ASSERT_EQ(writeImageToBMPBuffer(source, file.data(), static_cast<uint32_t>(file.size())), IMAGE_IO_OK);

    // Starts without a size of its own; the decoder has to give it the file's dimensions and
    // pixels that it owns.
    Image<unsigned char> asGrey;
    ASSERT_EQ(readGrey(file, asGrey), IMAGE_IO_OK);
    EXPECT_EQ(asGrey.width, 5);
    EXPECT_EQ(asGrey.height, 3);
    EXPECT_TRUE(asGrey.ownsPixels);
    EXPECT_EQ(pixelsOf(asGrey), std::vector<unsigned char>(grey, grey + 15));

    // Into colour: every channel from the grey palette.
    Image<RGBPixel> asRgb;
    ASSERT_EQ(readImageFromBMPBuffer(asRgb, file.data(), static_cast<uint32_t>(file.size())), IMAGE_IO_OK);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(asRgb.pixels[i], RGBPixel(grey[i], grey[i], grey[i]));

    // 24 bits: colour as it was, grey as the green channel.
    RGBPixel colours[6] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    // Rows of 3 pixels are 9 bytes padded to 12, so the file is 54 + 2 * 12 = 78 bytes.
    const Image<RGBPixel> colour(3, 2, colours, false);
    Bytes colourFile(computeBMPSize(colour));
    ASSERT_EQ(writeImageToBMPBuffer(colour, colourFile.data(), static_cast<uint32_t>(colourFile.size())), 0);
    // asRgb still holds the 5 x 3 image from above, so this also shows that an image of another
    // size is replaced: 6 pixels remain, not 15.
    ASSERT_EQ(readImageFromBMPBuffer(asRgb, colourFile.data(), static_cast<uint32_t>(colourFile.size())), 0);
    EXPECT_EQ(pixelsOf(asRgb), std::vector<RGBPixel>(colours, colours + 6));
    Image<BGRPixel> asBgr;
    ASSERT_EQ(readImageFromBMPBuffer(asBgr, colourFile.data(), static_cast<uint32_t>(colourFile.size())), 0);
    // BGRPixel takes blue first: the last colour, red 16, green 17, blue 18, becomes (18, 17, 16).
    EXPECT_EQ(asBgr.pixels[5], BGRPixel(18, 17, 16));
    ASSERT_EQ(readGrey(colourFile, asGrey), IMAGE_IO_OK);
    EXPECT_EQ(pixelsOf(asGrey), (std::vector<unsigned char>{2, 5, 8, 11, 14, 17}));
}

// One row of a decoding table. The expected pixels are listed without padding, and the vector
// comparison also fails when the image has too many or too few pixels.
struct DecodeCase {
    const char* name;
    BmpSpec spec;
    std::vector<unsigned char> expected;  // grey pixels, top row first
};

// N is deduced from the table, so cases can be added without keeping a count. The ASSERT leaves
// this function at the first file that is refused, and the cases after it are then not run.
template <size_t N>
void expectDecodedGrey(const DecodeCase (&cases)[N])
{
    for (const DecodeCase& c : cases) {
        Image<unsigned char> image;
        ASSERT_EQ(readGrey(buildBmp(c.spec), image), IMAGE_IO_OK) << c.name;
        EXPECT_EQ(pixelsOf(image), c.expected) << c.name;
    }
}

// A palette whose entry index has green one more than the others.
Bytes offByOne(Bytes palette, size_t index)
{
    // Works for 4-byte entries, stored blue, green, red, reserved. With index 5 it raises byte 21
    // from 5 to 6, and since grey output takes the green channel, index 5 then decodes to 6.
    ++palette[4 * index + 1];
    return palette;
}

// The data is listed as stored, bottom row first, and the expected pixels top row first. In the
// 4-bit case 0x12 0x30 holds indices 1, 2, 3, which the palette step of 10 turns into 10, 20, 30
// in the bottom row; 0xAB 0xC0 gives 100, 110, 120 above it.
TEST(BMPReader, PackedDepthsAndTheCoreHeader)
{
    const DecodeCase cases[] = {
        // 4 bits, 16 entries, data at 54 + 64 = 118: high nibble first; odd width.
        {"4-bit", bmp(3, 2, 4, greyPalette(16, 10), {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}).withColorsUsed(16),
         {100, 110, 120, 10, 20, 30}},
        // 1 bit, most significant first; 9 pixels use part of a second byte.
        {"1-bit", bmp(9, 1, 1, greyPalette(2, 200), {0xA5, 0x80, 0, 0}), {200, 0, 200, 0, 0, 200, 0, 200, 200}},
        // Core header: 16-bit sizes, 3-byte palette entries.
        {"core 8-bit", bmp(2, 2, 8, greyPalette(256, 1, 3), {1, 2, 0, 0, 3, 4, 0, 0}).withCoreHeader(), {3, 4, 1, 2}},
        {"core 4-bit", bmp(2, 1, 4, greyPalette(16, 3, 3), {0x5F, 0, 0, 0}).withCoreHeader(), {15, 45}},
        {"core 24-bit", bmp(1, 1, 24, {}, {9, 8, 7, 0}).withCoreHeader(), {8}},
        // Negative height: rows stored top-down.
        {"top-down", bmp(1, -2, 8, greyPalette(256, 1), {1, 0, 0, 0, 2, 0, 0, 0}), {1, 2}},
        // The last row's padding may be missing.
        {"unpadded end", bmp(3, 1, 8, greyPalette(256, 1), {4, 5, 6}), {4, 5, 6}},
        // Indices beyond the palette read black.
        {"index beyond palette", bmp(2, 1, 8, greyPalette(2, 90), {1, 200, 0, 0}).withColorsUsed(2), {90, 0}},
        // A grey palette in order gives the indices themselves; rows padded, bottom-up.
        {"grey palette in order", bmp(3, 2, 8, greyPalette(256, 1), {1, 2, 3, 0, 4, 5, 6, 0}), {4, 5, 6, 1, 2, 3}},
        // One entry off the order: every pixel still goes through the palette.
        {"grey palette one entry off", bmp(3, 1, 8, offByOne(greyPalette(256, 1), 5), {4, 5, 6, 0}), {4, 6, 6}},
        // In order as far as it goes: indices beyond it are still black.
        {"short grey palette in order", bmp(2, 1, 8, greyPalette(200, 1), {199, 200, 0, 0}).withColorsUsed(200),
         {199, 0}},
    };
    expectDecodedGrey(cases);
}

// Compression 1 is run-length coding with 8-bit indices. The palette maps each index to the same
// grey, so expected pixels can be read straight from the run data.
BmpSpec rle8(int32_t width, int32_t height, Bytes data)
{
    return bmp(width, height, 8, greyPalette(256, 1), std::move(data)).withCompression(1);
}

// Compression 2 is the 4-bit variant. colorsUsed stays 0, which in a BMP header means the full
// palette for the depth, here the 16 entries supplied.
BmpSpec rle4(int32_t width, int32_t height, Bytes data)
{
    return bmp(width, height, 4, greyPalette(16, 1), std::move(data)).withCompression(2);
}

// A pair is a count and a value; a count of 0 starts an escape: 0 ends the line, 1 ends the
// bitmap, and 3 or more announces that many literal pixels, padded to an even number of bytes. In
// the long absolute run, 4 literals meet a row of 2: two are kept, but the other two must still be
// consumed, or 3, 4 would be taken for a new run.
TEST(BMPReader, RunLengthDecoding)
{
    const DecodeCase cases[] = {
        // A run, an absolute run of three and its alignment byte, end of line.
        {"rle8 row", rle8(6, 1, {3, 5, 0, 3, 7, 8, 9, 0, 0, 0}), {5, 5, 5, 7, 8, 9}},
        {"rle8 two rows", rle8(2, 2, {2, 1, 0, 0, 1, 2, 1, 3, 0, 1}), {2, 3, 1, 1}},
        // Runs past the end of the row are cut there; the next row is unaffected.
        {"rle8 long run", rle8(3, 2, {9, 7, 0, 0, 3, 1, 0, 1}), {1, 1, 1, 7, 7, 7}},
        {"rle8 long absolute run", rle8(2, 1, {0, 4, 1, 2, 3, 4, 0, 1}), {1, 2}},
        // Pixels the runs do not reach, and rows after the end of the bitmap, are 0.
        {"rle8 short row and early end", rle8(3, 3, {1, 9, 0, 0, 0, 1}), {0, 0, 0, 0, 0, 0, 9, 0, 0}},
        // Nibbles alternate high, low; absolute runs take two pixels a byte.
        {"rle4 runs", rle4(5, 1, {5, 0x3C, 0, 1}), {3, 12, 3, 12, 3}},
        {"rle4 absolute", rle4(5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}), {1, 2, 3, 4, 5}},
        {"rle4 long run", rle4(2, 1, {200, 0x21, 0, 0}), {2, 1}},
    };
    expectDecodedGrey(cases);
}

// Cases differ from one good file in a field or in length, so the code and the message can be
// traced to that change.
TEST(BMPReader, HeaderChecks)
{
    // Layout of this file: 14 + 40 header bytes, 256 * 4 palette bytes up to 1078, then one row of
    // two pixels and two padding bytes. The cut positions in the table are chosen from these
    // offsets.
    const BmpSpec good = bmp(2, 1, 8, greyPalette(256, 1), {1, 2, 0, 0});
    ASSERT_EQ(buildBmp(good).size(), 1082u);
    // Works on a copy of good, so a change made for one case cannot leak into the next.
    auto with = [&](auto change) {
        BmpSpec s = good;
        change(s);
        return buildBmp(s);
    };
    // n must not exceed the size, since resize would otherwise append zeros instead of cutting.
    auto truncated = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    // message holds what the decoder itself prints; the closing line that the image reader adds is
    // the same for the whole table and is appended in the loop.
    struct Case {
        const char* name;
        Bytes file;
        int32_t result;
        std::string message;
    };
    const std::string prefix = "readBMPFromBuffer: ";
    // Cuts fall inside a given part: 30 is within the info header, 500 within the palette, and
    // 1079 leaves one of the two pixels. The 24-bit file is cut to 59, leaving 5 of the 6 bytes of
    // its row. For the offset of 100000 buildBmp first pads up to that position, so the result is
    // cut back to 1082 to put the data offset beyond the end.
    const Case cases[] = {
        {"13 bytes", truncated(buildBmp(good), 13), IMAGE_IO_SHORT_BUFFER,
         prefix + "the buffer is too short to contain a BITMAPFILEHEADER\n"},
        {"BA", with([](BmpSpec& s) { s.magic[1] = 'A'; }), IMAGE_IO_BAD_HEADER, prefix + "file does not begin with 'BM'\n"},
        {"reserved", with([](BmpSpec& s) { s.reserved2 = 1; }), IMAGE_IO_BAD_HEADER,
         prefix + "one or more reserved fields not set to zero\n"},
        {"offset 8", with([](BmpSpec& s) { s.offBits = 8; }), IMAGE_IO_BAD_HEADER, prefix + "header is too short\n"},
        {"biSize 108", with([](BmpSpec& s) { s.infoSize = 108; }), IMAGE_IO_BAD_HEADER,
         prefix + "aHeader.biSize of 108 is not meaningful\n"},
        {"16 bits", with([](BmpSpec& s) { s.bits = 16; }), IMAGE_IO_BAD_HEADER,
         prefix + "16 is not a valid number of bits per sample\n"},
        {"32 bits", with([](BmpSpec& s) { s.bits = 32; }), IMAGE_IO_BAD_HEADER,
         prefix + "32 is not a valid number of bits per sample\n"},
        {"compression 3", with([](BmpSpec& s) { s.compression = 3; }), IMAGE_IO_BAD_HEADER,
         prefix + "unknown compression type\n"},
        {"gap after palette", with([](BmpSpec& s) { s.offBits = 1080; }), IMAGE_IO_BAD_HEADER,
         prefix + "After reading all the header and color table data, the read position of 1078 does not line up "
                  "with the bfOffBits field of 1080\n"},
        {"ends in the info header", truncated(buildBmp(good), 30), IMAGE_IO_SHORT_BUFFER,
         "copyAndAdvance detected an attempt to read past the end of the source\n"},
        {"ends in the palette", truncated(buildBmp(good), 500), IMAGE_IO_SHORT_BUFFER,
         "copyAndAdvance detected an attempt to read past the end of the source\n"},
        {"ends in the rows", truncated(buildBmp(good), 1079), IMAGE_IO_SHORT_BUFFER,
         "copyAndAdvance detected an attempt to read past the end of the source\n"},
        {"24 bits, ends in the rows", truncated(buildBmp(bmp(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0})), 59),
         IMAGE_IO_SHORT_BUFFER, "copyAndAdvance detected an attempt to read past the end of the source\n"},
        {"data offset past the end", truncated(with([](BmpSpec& s) { s.offBits = 100000; }), 1082),
         IMAGE_IO_BAD_HEADER,
         prefix + "After reading all the header and color table data, the read position of 1078 does not line up "
                  "with the bfOffBits field of 100000\n"},
        {"rle delta", buildBmp(rle8(2, 1, {0, 2, 1, 1, 0, 1})), IMAGE_IO_UNSUPPORTED_DATA,
         "readBMPDataFromBuffer: RLE escape sequence 2 (x, y offset) not supported\n"},
    };
    for (const Case& c : cases) {
        // The pixel of 99 is a marker: if a refused file resized or overwrote the image, the two
        // checks at the end of the loop would see it.
        Image<unsigned char> image(1, 1, 99);
        ConsoleCapture capture;
        EXPECT_EQ(readGrey(c.file, image), c.result) << c.name;
        // Compared in full rather than searched, so a second or missing message fails the case
        // too.
        EXPECT_EQ(capture.text(), c.message + "Unknown error while reading GrayImage from buffer\n") << c.name;
        EXPECT_EQ(image.width, 1) << c.name;
        EXPECT_EQ(image.pixels[0], 99) << c.name;
    }

    // The desired model is checked last.
    const Bytes file = buildBmp(good);
    // The other outputs start at 7, so the zeros expected below show that a refusal resets them
    // instead of leaving old values behind.
    unsigned char* pixels = nullptr;
    uint32_t size = 7;
    int32_t width = 7;
    int32_t height = 7;
    ConsoleCapture capture;
    // The file itself is good, which leaves the mode, a value outside the supported ones, as the
    // reason for the refusal.
    EXPECT_EQ(readBMPFromBuffer(file.data(), static_cast<uint32_t>(file.size()), static_cast<BMPColorMode>(4), pixels,
                                size, width, height),
              IMAGE_IO_BAD_MODE);
    EXPECT_EQ(capture.text(), prefix + "unsupported desired color model: 4\n");
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(width, 0);
}

// Decoding into an existing image keeps its buffer when the pixels fit. An owned buffer may be
// replaced by a larger one; borrowed memory may not, so there the dimensions have to match
// exactly.
TEST(BMPReader, ReusingDecodeKeepsOrGrowsTheImagesBuffer)
{
    // 3 x 2, pixels 4 5 6 / 1 2 3.
    const Bytes file = buildBmp(bmp(3, 2, 8, greyPalette(256, 1), {1, 2, 3, 0, 4, 5, 6, 0}));
    const std::vector<unsigned char> decoded = {4, 5, 6, 1, 2, 3};
    // Same as the good file except for the second magic byte, so the refusal comes from the header
    // and not from the size of the target.
    BmpSpec bad = bmp(3, 2, 8, greyPalette(256, 1), {1, 2, 3, 0, 4, 5, 6, 0});
    bad.magic[1] = 'A';
    const Bytes notBmp = buildBmp(bad);
    const std::string failed = "Unknown error while reading GrayImage from buffer\n";
    struct Case {
        const char* name;
        int32_t width, height;  // the image before, every pixel 99
        bool borrowed;
        // A reference to one of the two buffers built above, which have to outlive the table.
        const Bytes& file;
        int32_t result;
        // Counted in pixels, not the current image size: a 4 x 4 image keeps 16 after taking a 3 x
        // 2 file. A borrowed image reports 0.
        uint32_t capacity;  // after: kept, or grown to the file's pixels
        std::vector<unsigned char> pixels;  // after
        std::string message;
    };
    // The 6 x 1 borrowed image has room for exactly the six pixels of the 3 x 2 file and is still
    // refused: the shape counts, not the number of pixels.
    const Case cases[] = {
        {"owned, larger", 4, 4, false, file, IMAGE_IO_OK, 16, decoded, ""},
        {"owned, smaller: grows", 1, 1, false, file, IMAGE_IO_OK, 6, decoded, ""},
        {"borrowed, the file's size", 3, 2, true, file, IMAGE_IO_OK, 0, decoded, ""},
        {"borrowed, another size", 6, 1, true, file, IMAGE_IO_SHORT_BUFFER, 0, std::vector<unsigned char>(6, 99),
         "readImageFromBMPBufferReusing: the image borrows its pixels and is not 3 x 2\n" + failed},
        {"bad header", 2, 2, false, notBmp, IMAGE_IO_BAD_HEADER, 4, std::vector<unsigned char>(4, 99),
         "readBMPFromBuffer: file does not begin with 'BM'\n" + failed},
    };
    for (const Case& c : cases) {
        // Declared before the image, so that it is destroyed after it; a borrowing image points
        // into this vector.
        std::vector<unsigned char> storage(static_cast<size_t>(c.width) * c.height, 99);
        // Without the final false the image owns its pixels, as the ownsPixels check below
        // confirms.
        Image<unsigned char> image = c.borrowed ? Image<unsigned char>(c.width, c.height, storage.data(), false)
                                                : Image<unsigned char>(c.width, c.height, storage.data());
        ConsoleCapture capture;
        EXPECT_EQ(readImageFromBMPBufferReusing(image, c.file.data(), static_cast<uint32_t>(c.file.size())), c.result)
            << c.name;
        EXPECT_EQ(capture.text(), c.message) << c.name;
        EXPECT_EQ(image.capacity, c.capacity) << c.name;
        EXPECT_EQ(image.ownsPixels, !c.borrowed) << c.name;
        // Equal pixels would not be enough: the caller's own memory must have been filled, so the
        // pointer has to be the one handed in.
        if (c.borrowed) {
            EXPECT_EQ(image.pixels, storage.data()) << c.name;
        }
        EXPECT_EQ(pixelsOf(image), c.pixels) << c.name;
    }
}

// Fields that would make the decoder allocate or write beyond reason.
TEST(BMPReader, HeaderFieldsAreCheckedAgainstTheLimits)
{
    const BmpSpec good = bmp(2, 2, 8, greyPalette(256, 1), {1, 2, 0, 0, 3, 4, 0, 0});
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*change)(BmpSpec&);
        int32_t result;
    };
    // Several values are picked for their arithmetic. INT32_MIN has no positive counterpart in 32
    // bits, 0x10000 * 0x10000 wraps to 0, and four times 0xFFFFFFFF wraps as well. The 4-bit and
    // 1-bit palettes are resized to 17 * 4 = 68 and 3 * 4 = 12 bytes to match their count, so the
    // count is what gets refused. The largest accepted size ends in SHORT_BUFFER, which shows that
    // the limits themselves are still allowed.
    const Case cases[] = {
        {"width 0", [](BmpSpec& s) { s.width = 0; }, IMAGE_IO_BAD_HEADER},
        {"negative width", [](BmpSpec& s) { s.width = -2; }, IMAGE_IO_BAD_HEADER},
        {"height 0", [](BmpSpec& s) { s.height = 0; }, IMAGE_IO_BAD_HEADER},
        {"width above the limit", [](BmpSpec& s) { s.width = BMP_MAX_WIDTH + 1; }, IMAGE_IO_BAD_HEADER},
        {"height above the limit", [](BmpSpec& s) { s.height = BMP_MAX_HEIGHT + 1; }, IMAGE_IO_BAD_HEADER},
        {"top-down beyond the limit", [](BmpSpec& s) { s.height = -BMP_MAX_HEIGHT - 1; }, IMAGE_IO_BAD_HEADER},
        {"lowest height", [](BmpSpec& s) { s.height = INT32_MIN; }, IMAGE_IO_BAD_HEADER},
        {"huge both ways", [](BmpSpec& s) { s.width = s.height = 0x10000; }, IMAGE_IO_BAD_HEADER},
        {"largest accepted, data missing", [](BmpSpec& s) { s.width = BMP_MAX_WIDTH; s.height = BMP_MAX_HEIGHT; },
         IMAGE_IO_SHORT_BUFFER},
        {"palette beyond 8 bits", [](BmpSpec& s) { s.colorsUsed = 257; }, IMAGE_IO_BAD_HEADER},
        {"palette beyond 4 bits", [](BmpSpec& s) { s.bits = 4; s.colorsUsed = 17; s.palette.resize(68); },
         IMAGE_IO_BAD_HEADER},
        {"palette beyond 1 bit", [](BmpSpec& s) { s.bits = 1; s.colorsUsed = 3; s.palette.resize(12); },
         IMAGE_IO_BAD_HEADER},
        {"palette of 2^32 - 1", [](BmpSpec& s) { s.colorsUsed = 0xFFFFFFFF; }, IMAGE_IO_BAD_HEADER},
        {"rle8 on 4 bits", [](BmpSpec& s) { s.bits = 4; s.compression = 1; s.palette.resize(64); }, IMAGE_IO_BAD_HEADER},
        {"rle4 on 8 bits", [](BmpSpec& s) { s.compression = 2; }, IMAGE_IO_BAD_HEADER},
    };
    for (const Case& c : cases) {
        BmpSpec spec = good;
        c.change(spec);
        // The same file goes through a grey and a colour decode, as the limits must hold whatever
        // the target's pixel type.
        Image<unsigned char> grey(1, 1, 99);
        Image<BGRPixel> colour(1, 1, BGRPixel(1, 2, 3));
        ConsoleCapture capture;
        const Bytes file = buildBmp(spec);
        EXPECT_EQ(readGrey(file, grey), c.result) << c.name;
        EXPECT_EQ(readImageFromBMPBuffer(colour, file.data(), static_cast<uint32_t>(file.size())), c.result) << c.name;
        EXPECT_EQ(grey.pixels[0], 99) << c.name;
        EXPECT_EQ(colour.pixels[0], BGRPixel(1, 2, 3)) << c.name;
    }
}

// Data that stops without its end marker is an error, unlike the early end of bitmap in
// RunLengthDecoding, which is valid and leaves zeros.
TEST(BMPReader, TruncatedRunLengthData)
{
    struct Case {
        const char* name;
        BmpSpec spec;
    };
    // The cuts fall after a whole run, after the first byte of an escape, and inside literal data:
    // 5 pixels of 4 bits need 3 bytes but 1 is there. In the last case one row of three is
    // complete, and the data ends where the next pair should start.
    const Case cases[] = {
        {"rle8 without end of line", rle8(4, 1, {2, 1})},
        {"rle8 half a pair", rle8(4, 1, {2, 1, 0})},
        {"rle8 absolute run cut", rle8(4, 1, {0, 4, 1, 2})},
        {"rle4 absolute run cut", rle4(6, 1, {0, 5, 0x12})},
        {"rle8 rows missing", rle8(1, 3, {1, 1, 0, 0})},
    };
    for (const Case& c : cases) {
        Image<unsigned char> image;
        ConsoleCapture capture;
        EXPECT_EQ(readGrey(buildBmp(c.spec), image), IMAGE_IO_SHORT_BUFFER) << c.name;
    }
}

// Calls the data decoder directly, without the header parser in front of it, so its own checks on
// depth, size, offset and output length have to refuse these values.
TEST(BMPReader, DataDecoderGuardsItsOwnArguments)
{
    const Bytes data = {1, 2, 3, 4};
    unsigned char out[4] = {};
    BGRQUAD palette[2] = {};
    // The output has one byte per pixel and takes green, so setting this channel alone is enough
    // to recognise entry 1.
    palette[1].green = 50;
    struct Case {
        const char* name;
        int32_t bits, bytes, width, height;
        uint32_t offset, outSize;
        int32_t result;
    };
    // Three output bytes for each of 2 pixels need 6, more than the 4 available. The case that
    // fits has to stay last, because the check after the loop reads what it left in out.
    const Case cases[] = {
        {"16 bits", 16, 1, 1, 1, 0, 4, IMAGE_IO_UNSUPPORTED_DATA},
        {"2 bytes out", 8, 2, 1, 1, 0, 4, IMAGE_IO_UNSUPPORTED_DATA},
        {"zero width", 8, 1, 0, 1, 0, 4, IMAGE_IO_BAD_HEADER},
        {"output too small", 8, 3, 2, 1, 0, 4, IMAGE_IO_SHORT_BUFFER},
        {"offset past the data", 8, 1, 1, 1, 9, 4, IMAGE_IO_SHORT_BUFFER},
        {"fits", 8, 1, 4, 1, 0, 4, IMAGE_IO_OK},
    };
    for (const Case& c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(readBMPDataFromBuffer(data.data(), 4, c.offset, c.bits, c.bytes, palette, 2, BMP_COMPRESSION_NONE,
                                        c.width, c.height, out, c.outSize),
                  c.result)
            << c.name;
    }
    // Indices 2, 3 and 4 lie beyond the two-entry palette: black.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{50, 0, 0, 0}));
}

TEST(BMPReader, FilesAndTheirFailures)
{
    // Has to exist before the first sensor path is used; volumeResolve then gives the host path
    // for the places where the test writes to a file directly.
    TempDataRoot root;
    const Image<unsigned char> grey(3, 3, 42);
    ASSERT_EQ(writeImageToBMPFile(grey, "/Tffs0/ref.bmp"), IMAGE_IO_OK);

    Image<unsigned char> image;
    EXPECT_EQ(readImageFromBMPFile(image, "ref.bmp"), IMAGE_IO_OK);  // relative to /Tffs0/
    EXPECT_EQ(pixelsOf(image), std::vector<unsigned char>(9, 42));
    // Larger than the file and filled with 1, so the checks show that size and pixels are replaced
    // while the start colour, which a BMP does not carry, is kept.
    BayerImage mosaic(BAYER_GR, 5, 5, static_cast<unsigned char>(1));
    // The file was written as ref.bmp, so this also checks that names match regardless of case.
    EXPECT_EQ(readImageFromBMPFile(mosaic, "/Tffs0/REF.BMP"), IMAGE_IO_OK);
    EXPECT_EQ(mosaic.width, 3);
    EXPECT_EQ(mosaic.startColor, BAYER_GR);
    EXPECT_EQ(mosaic.pixels[8], 42);

    {
        ConsoleCapture capture;
        EXPECT_EQ(readImageFromBMPFile(mosaic, "/Tffs0/missing.bmp"), IMAGE_IO_OPEN_FAILED);
        EXPECT_EQ(capture.text(), "readBMPFileIntoBuffer: error while attempting to open file '/Tffs0/missing.bmp'\n");
    }
    // A file that cannot be opened resets the mosaic to a single zero pixel and keeps its start
    // colour. The decoding failure below behaves differently: there the colour image keeps its
    // pixel.
    EXPECT_EQ(mosaic.width, 1);
    EXPECT_EQ(mosaic.height, 1);
    EXPECT_EQ(mosaic.pixels[0], 0);
    EXPECT_EQ(mosaic.startColor, BAYER_GR);

    // A file that is not a BMP: the decoder's code and the name.
    std::ofstream(*volumeResolve("/Tffs0/text.bmp")) << "hello, this is not an image at all";
    Image<RGBPixel> colour(1, 1, RGB_RED);
    {
        ConsoleCapture capture;
        // The text has 34 characters, more than the 14 bytes of a file header, so it is refused
        // for its contents and not for its length.
        EXPECT_EQ(readImageFromBMPFile(colour, "/Tffs0/text.bmp"), IMAGE_IO_BAD_HEADER);
        EXPECT_NE(capture.text().find("Unknown error while reading BGRImage from file /Tffs0/text.bmp\n"),
                  std::string::npos);
    }
    EXPECT_EQ(colour.pixels[0], RGB_RED);

    // Longer than any BMP could be: refused before it is read (a sparse file).
    ASSERT_EQ(truncate(volumeResolve("/Tffs0/text.bmp")->c_str(), BMP_MAX_FILE_SIZE + 1), 0);
    // A non-null marker that must not be read or freed; it is there to show that the failed call
    // sets the pointer to null.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
    uint32_t length = 5;
    {
        ConsoleCapture capture;
        EXPECT_EQ(readBMPFileIntoBuffer("/Tffs0/text.bmp", buffer, length), IMAGE_IO_READ_FAILED);
    }
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    ConsoleCapture capture;
    // The cast selects the overload that takes an open stream instead of a path.
    EXPECT_EQ(readBMPFileIntoBuffer(static_cast<FILE*>(nullptr), buffer, length), IMAGE_IO_OPEN_FAILED);
    EXPECT_EQ(capture.text(), "readBMPFileIntoBuffer: error, file not inited\n");
}

// Small deterministic generator for the corruption test.
class XorShift {
public:
    // The seed must not be 0: shifts and exclusive ors of 0 give 0, and the sequence would never
    // leave it.
    explicit XorShift(uint32_t seed) : state_(seed) {}
    uint32_t next()
    {
        // The order of the three steps is part of the sequence. Each can be undone, so a state
        // other than 0 never becomes 0; bits shifted out of the 32 are dropped.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    uint32_t state_;
};

// Every decoder outcome on a damaged file must be a result code and an
// image within the limits; the sanitizers catch any read or write outside.
void expectSoundDecoding(const Bytes& file, const std::string& what)
{
    Image<unsigned char> grey;
    Image<BGRPixel> colour;
    const int32_t g = readGrey(file, grey);
    const int32_t c = readImageFromBMPBuffer(colour, file.data(), static_cast<uint32_t>(file.size()));
    // Relies on the numeric order of the result codes, with IMAGE_IO_OK the lowest and
    // IMAGE_IO_BAD_HEADER the highest. An ASSERT here ends this function, while the calling loop
    // goes on with the next file.
    for (const int32_t result : {g, c})
        ASSERT_TRUE(result >= IMAGE_IO_OK && result <= IMAGE_IO_BAD_HEADER) << what << " gave " << result;
    // Whether a file is accepted may not depend on the pixel type it is decoded into.
    EXPECT_EQ(g == IMAGE_IO_OK, c == IMAGE_IO_OK) << what;
    if (g == IMAGE_IO_OK) {
        ASSERT_GT(grey.width, 0) << what;
        ASSERT_LE(grey.width, BMP_MAX_WIDTH) << what;
        ASSERT_LE(grey.height, BMP_MAX_HEIGHT) << what;
        EXPECT_EQ(grey.width, colour.width) << what;
    }
}

// Good files covering plain, run-length, packed and core header layouts. Damage starts from these,
// so a new format needs a seed here to be covered.
std::vector<Bytes> seedFiles()
{
    std::vector<Bytes> seeds;
    unsigned char greyPixels[35];
    for (int i = 0; i < 35; ++i)
        greyPixels[i] = static_cast<unsigned char>(i * 7);
    const Image<unsigned char> grey(7, 5, greyPixels, false);
    // Creates a zeroed buffer of the final size inside the vector, which the writer then fills in
    // place.
    seeds.emplace_back(computeBMPSize(grey));
    writeImageToBMPBuffer(grey, seeds.back().data(), static_cast<uint32_t>(seeds.back().size()));
    const Image<RGBPixel> colour(5, 3, RGBPixel(9, 99, 199));
    seeds.emplace_back(computeBMPSize(colour));
    writeImageToBMPBuffer(colour, seeds.back().data(), static_cast<uint32_t>(seeds.back().size()));
    seeds.push_back(buildBmp(rle8(6, 2, {3, 5, 0, 3, 7, 8, 9, 0, 0, 0, 6, 1, 0, 0, 0, 1})));
    seeds.push_back(buildBmp(rle4(5, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 5, 0x3C, 0, 1})));
    seeds.push_back(buildBmp(bmp(9, 2, 1, greyPalette(2, 200), {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0})));
    seeds.push_back(
        buildBmp(bmp(3, 2, 4, greyPalette(16, 10, 3), {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}).withCoreHeader()));
    // Read from the source tree through a path fixed at build time; if it is missing, the empty
    // result fails the size check in the test.
    seeds.push_back(bytesOfFile(std::string(LMSX_SOURCE_DIR) + "/firmware/vision/tests/data/rle4.bmp"));
    return seeds;
}

TEST(BMPReader, TruncatedAndCorruptedFilesNeverEscapeTheBuffers)
{
    ConsoleCapture quiet;  // thousands of refusals
    const std::vector<Bytes> seeds = seedFiles();
    // One generator runs through all seeds, so the damage in a round depends on every draw before
    // it. Reordering the seeds or changing the number of draws changes the later rounds.
    XorShift random(0x5eed1234u);
    for (size_t s = 0; s < seeds.size(); ++s) {
        const Bytes& seed = seeds[s];
        ASSERT_GT(seed.size(), 54u) << "seed " << s;
        Image<unsigned char> intact;
        // If the undamaged seed were refused, the cuts and changes below would hardly get past the
        // header.
        ASSERT_EQ(readGrey(seed, intact), IMAGE_IO_OK) << "seed " << s;

        // Starts with an empty file and stops one byte short of the whole. Some cuts still decode,
        // such as one that loses just the padding of the last row, so no failure is demanded here.
        for (size_t n = 0; n < seed.size(); ++n)
            expectSoundDecoding(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)),
                                "seed " + std::to_string(s) + " cut at " + std::to_string(n));

        for (int round = 0; round < 400; ++round) {
            Bytes damaged = seed;
            // Between 1 and 4 bytes are changed; the same position may be hit twice.
            const int changes = 1 + static_cast<int>(random.next() % 4);
            for (int k = 0; k < changes; ++k) {
                // Half of the damage goes into the headers, where it matters most.
                const size_t span = (random.next() & 1) != 0 ? 58 : damaged.size();
                // In C++17 the right side of an assignment is evaluated first, so the new byte is
                // drawn before its position and the sequence stays the same everywhere. The seed
                // must have at least 58 bytes for the header span to be in range.
                damaged[random.next() % span] = static_cast<unsigned char>(random.next());
            }
            expectSoundDecoding(damaged, "seed " + std::to_string(s) + " round " + std::to_string(round));
        }
    }
}

}  // namespace
}  // namespace lmsx
