/*
 * Checks the BMP writer byte by byte, without using the reader, so that an error shared by both
 * cannot hide. Images go to a buffer and to files; the buffer is compared with offsets and values
 * worked out by hand, and the file, read back through the host path, with the buffer. Further
 * tests cover the size calculations, buffers that are too small, and files that cannot be opened
 * or written. They also check that a failed write leaves an existing file as it was.
 */
#include "vision/ImageProcessing/IO/BMPWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/ReplaceTemporary.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"

namespace lmsx {
namespace {

using Bytes = std::vector<unsigned char>;

// The top byte is widened before the shift because a value of 0x80 or more, moved up by 24 as an
// int, would reach the sign bit. The caller has to make sure that at + 3 lies within the buffer.
uint32_t le32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Reads the host's copy directly, so the check does not depend on the file code under test. A file
// that cannot be opened gives an empty vector, which then differs from the expected bytes.
Bytes hostFile(const char* sensorName)
{
    std::ifstream in(*volumeResolve(sensorName), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(BMPWriter, GreyImageLayout)
{
    unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    const Image<unsigned char> image(3, 2, pixels, false);
    ASSERT_EQ(computeBMPSize(image), 1086u);
    // The filler makes a skipped byte visible: padding and zero header fields must really be
    // written, not just happen to be 0.
    Bytes buffer(1086, 0xEE);
    ASSERT_EQ(writeImageToBMPBuffer(image, buffer.data(), 1086), IMAGE_IO_OK);

    struct Field {
        size_t at;
        int bytes;
        uint32_t value;
    };
    // Follows from the size 14 + 40 + 1024 = 1078 for headers and palette, plus two rows of 4. The
    // image size at 34 and the colour count at 46 may be 0 in an uncompressed file with a full
    // palette.
    const Field fields[] = {{2, 4, 1086}, {6, 2, 0}, {8, 2, 0},  {10, 4, 1078}, {14, 4, 40}, {18, 4, 3},
                            {22, 4, 2},   {26, 2, 1}, {28, 2, 8}, {30, 4, 0},    {34, 4, 0},  {38, 4, 0},
                            {42, 4, 0},   {46, 4, 0}, {50, 4, 0}};
    EXPECT_EQ(buffer[0], 'B');
    EXPECT_EQ(buffer[1], 'M');
    for (const Field& f : fields)
        EXPECT_EQ(f.bytes == 4 ? le32(buffer, f.at) : le16(buffer, f.at), f.value) << "offset " << f.at;
    // Entry i holds i in blue, green and red with a zero fourth byte, so entry 5 reads as
    // 0x00050505.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(le32(buffer, 54 + 4 * i), i | (i << 8) | (i << 16)) << "palette " << i;
    // The second image row first, each row padded with one 0.
    EXPECT_EQ(Bytes(buffer.begin() + 1078, buffer.end()), (Bytes{4, 5, 6, 0, 1, 2, 3, 0}));

    TempDataRoot root;
    ASSERT_EQ(writeImageToBMPFile(image, "/Tffs0/grey.bmp"), IMAGE_IO_OK);
    EXPECT_EQ(hostFile("/Tffs0/grey.bmp"), buffer);
    // The same pixels as a mosaic must give the same file: the start colour is not recorded.
    BayerImage mosaic(BAYER_R, 3, 2, pixels, false);
    ASSERT_EQ(writeImageToBMPFile(mosaic, "/Tffs0/mosaic.bmp"), IMAGE_IO_OK);
    EXPECT_EQ(hostFile("/Tffs0/mosaic.bmp"), buffer);
    Bytes fromMosaic(1086);
    ASSERT_EQ(writeImageToBMPBuffer(mosaic, fromMosaic.data(), 1086), IMAGE_IO_OK);
    EXPECT_EQ(fromMosaic, buffer);
}

TEST(BMPWriter, ColourImageLayout)
{
    // One pixel is 3 bytes padded to 4, so the file has 54 + 4 = 58 bytes and no palette.
    const Image<RGBPixel> rgb(1, 1, RGBPixel(10, 20, 30));
    ASSERT_EQ(computeBMPSize(rgb), 58u);
    Bytes buffer(58);
    ASSERT_EQ(writeImageToBMPBuffer(rgb, buffer.data(), 58), IMAGE_IO_OK);
    EXPECT_EQ(le32(buffer, 2), 58u);
    EXPECT_EQ(le32(buffer, 10), 54u);
    EXPECT_EQ(le16(buffer, 28), 24u);
    EXPECT_EQ(Bytes(buffer.begin() + 54, buffer.end()), (Bytes{30, 20, 10, 0}));

    // BGR pixels: as they are with swap false, reversed with swap true.
    BGRPixel bgrPixels[2] = {BGRPixel(1, 2, 3), BGRPixel(4, 5, 6)};
    const Image<BGRPixel> bgr(2, 1, bgrPixels, false);
    struct Case {
        bool swap;
        Bytes row;
    };
    // Two pixels take 6 bytes and two of padding, which makes 54 + 8 = 62 in total.
    const Case cases[] = {{false, {1, 2, 3, 4, 5, 6, 0, 0}}, {true, {3, 2, 1, 6, 5, 4, 0, 0}}};
    TempDataRoot root;
    for (const Case& c : cases) {
        Bytes out(62);
        ASSERT_EQ(writeImageToBMPBuffer(bgr, out.data(), 62, c.swap), IMAGE_IO_OK);
        EXPECT_EQ(Bytes(out.begin() + 54, out.end()), c.row) << c.swap;
        // Both cases write to the same name, so the second also replaces an existing file.
        ASSERT_EQ(writeImageToBMPFile(bgr, "/Tffs0/bgr.bmp", c.swap), IMAGE_IO_OK);
        EXPECT_EQ(hostFile("/Tffs0/bgr.bmp"), out) << c.swap;
    }
    ASSERT_EQ(writeImageToBMPFile(rgb, "/RamDisk0/rgb.bmp"), IMAGE_IO_OK);
    EXPECT_EQ(hostFile("/RamDisk0/rgb.bmp"), buffer);
}

TEST(BMPWriter, Sizes)
{
    struct Case {
        uint32_t width, height;
        BMPColorMode mode;
        uint32_t header, data;
    };
    // Data sizes count padded rows: 5 colour pixels are 15 bytes, padded to 16, times 3 rows gives
    // 48. For 70000 x 70000 the true size is 14,700,000,000, which does not fit in 32 bits, so the
    // result stays at UINT32_MAX instead of wrapping to a small number.
    const Case cases[] = {{640, 480, BMP_GRAY8, 1078, 307200}, {640, 480, BMP_COLOR24, 54, 921600},
                          {3, 2, BMP_GRAY8, 1078, 8},          {5, 3, BMP_COLOR24, 54, 48},
                          {0, 0, BMP_GRAY8, 1078, 0},          {70000, 70000, BMP_COLOR24, 54, UINT32_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(computeBMPHeaderSize(c.mode), c.header);
        EXPECT_EQ(computeBMPDataSize(c.width, c.height, c.mode), c.data) << c.width;
    }
    EXPECT_EQ(computeBMPSize(BayerImage(BAYER_GB, 5, 3)), 1078u + 3 * 8);

    ConsoleCapture capture;
    // An unknown mode yields the size without a palette here and 0 for the data, with a message
    // from each function.
    EXPECT_EQ(computeBMPHeaderSize(static_cast<BMPColorMode>(5)), 54u);
    EXPECT_EQ(computeBMPDataSize(4, 4, static_cast<BMPColorMode>(0)), 0u);
    EXPECT_EQ(capture.text(),
              "computeBMPHeaderSize: unsupported BMPColorMode: 5\ncomputeBMPDataSize: unsupported BMPColorMode: 0\n");
}

TEST(BMPWriter, HeaderAndBufferFailures)
{
    Bytes buffer(1100, 0xEE);
    {
        ConsoleCapture capture;
        EXPECT_EQ(writeBMPHeaderToBuffer(2, 2, static_cast<BMPColorMode>(3), buffer.data(), 1100), IMAGE_IO_BAD_MODE);
        // One byte less than the header needs; the check of the first byte below shows that
        // nothing was written before the refusal.
        EXPECT_EQ(writeBMPHeaderToBuffer(2, 2, BMP_GRAY8, buffer.data(), 1077), IMAGE_IO_SHORT_BUFFER);
        EXPECT_EQ(capture.text(), "writeBMPHeaderToBuffer: unsupported BMPColorMode: 3\n"
                                  "writeBMPHeaderToBuffer: buffer is 1077 bytes, which is too small for the "
                                  "1078 byte BMP header\n");
    }
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(writeBMPHeaderToBuffer(2, 2, BMP_COLOR24, buffer.data(), 54), IMAGE_IO_OK);

    // A buffer that holds the header but not the rows: refused, nothing past its end.
    buffer.assign(1100, 0xEE);
    const Image<unsigned char> grey(4, 4, 9);
    ConsoleCapture capture;
    // The image needs 1078 + 16 = 1094 bytes. The vector really has 1100, so a write past the
    // stated 1090 would land in filler that the loop can inspect.
    EXPECT_EQ(writeImageToBMPBuffer(grey, buffer.data(), 1090), IMAGE_IO_SHORT_BUFFER);
    EXPECT_NE(capture.text().find("too small"), std::string::npos);
    for (size_t i = 1090; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << i;
    // Rows of 6 bytes are padded to 8, so 54 + 16 = 70 bytes are needed and 60 hold the header but
    // not the rows.
    EXPECT_EQ(writeImageToBMPBuffer(Image<RGBPixel>(2, 2), buffer.data(), 60), IMAGE_IO_SHORT_BUFFER);
    // Exactly the size needed, so the limit is not one byte too strict.
    EXPECT_EQ(writeImageToBMPBuffer(grey, buffer.data(), 1078 + 16), IMAGE_IO_OK);
}

// An image file (a reference image, say) is replaced only by a whole image:
// until the new one is complete it stands beside the old one, and a write
// that fails leaves the old file as it was and nothing beside it.
TEST(BMPWriter, AFileIsReplacedOnlyByAWholeImage)
{
    TempDataRoot root;
    const Image<unsigned char> grey(4, 4, 9);
    const Bytes old = {'o', 'l', 'd'};
    std::ofstream(*volumeResolve("/Tffs0/ref.bmp"), std::ios::binary) << "old";
    Bytes atCommit;
    // Reads the target at the moment of the commit, when the new image is written but not yet in
    // place. The hook refers to a local variable, so it has to be removed before the test ends.
    ReplaceTemporary::setCommitHookForTests([&](const std::string&) { atCommit = hostFile("/Tffs0/ref.bmp"); });
    EXPECT_EQ(writeImageToBMPFile(grey, "/Tffs0/ref.bmp"), IMAGE_IO_OK);
    ReplaceTemporary::setCommitHookForTests({});
    EXPECT_EQ(atCommit, old) << "the old file stands until the new one is whole";
    Bytes whole(computeBMPSize(grey));
    ASSERT_EQ(writeImageToBMPBuffer(grey, whole.data(), static_cast<uint32_t>(whole.size())), IMAGE_IO_OK);
    EXPECT_EQ(hostFile("/Tffs0/ref.bmp"), whole);

    std::ofstream(*volumeResolve("/Tffs0/ref.bmp"), std::ios::binary | std::ios::trunc) << "old";
    {
        ConsoleCapture capture;
        // The file calls fail as on a full volume while the lambda runs. Which error code comes
        // back is left open; what counts is that it is not success, and that the old bytes survive
        // without a leftover temporary.
        ASSERT_TRUE(ktest::withFailingCalls(ktest::kFullVolume, [&] {
            EXPECT_NE(writeImageToBMPFile(grey, "/Tffs0/ref.bmp"), IMAGE_IO_OK);
        }));
    }
    EXPECT_EQ(hostFile("/Tffs0/ref.bmp"), old);
    EXPECT_TRUE(temporariesIn(root.path()).empty());
}

TEST(BMPWriter, FileFailures)
{
    TempDataRoot root;
    const Image<unsigned char> grey(4, 4, 9);
    const Image<BGRPixel> bgr(4, 4);
    {
        ConsoleCapture capture;
        EXPECT_EQ(writeImageToBMPFile(grey, "/Tffs0/no/such/folder/x.bmp"), IMAGE_IO_OPEN_FAILED);
        EXPECT_EQ(capture.text(),
                  "writeBMPToFile: error while attempting to open file '/Tffs0/no/such/folder/x.bmp'\n");
    }
    {
        ConsoleCapture capture;
        // The cast picks the overload for an open stream, as a bare nullptr does not say which one
        // is meant.
        EXPECT_EQ(writeImageToBMPFile(grey, static_cast<FILE*>(nullptr)), IMAGE_IO_OPEN_FAILED);
        EXPECT_EQ(capture.text(), "writeBMPToFile: error, file not ready\n");
    }
    // A device that takes no byte: the failure must not pass for success,
    // even when it only shows when the buffered data is flushed.
    struct Case {
        const char* name;
        std::function<int32_t(FILE*)> write;
    };
    const Case cases[] = {
        {"grey", [&](FILE* f) { return writeImageToBMPFile(grey, f); }},
        {"bgr", [&](FILE* f) { return writeImageToBMPFile(bgr, f, false); }},
        {"rgb order", [&](FILE* f) { return writeImageToBMPFile(bgr, f, true); }},
    };
    for (const Case& c : cases) {
        // On Linux this device opens normally but reports a full disk when bytes reach it. The
        // images here are small, at most 1094 bytes, so they can sit in the stream's buffer and
        // the error may first appear at the flush.
        FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        ConsoleCapture capture;
        EXPECT_EQ(c.write(full), IMAGE_IO_WRITE_FAILED) << c.name;
        EXPECT_NE(capture.text().find("writeBMPToFile: error while writing"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace lmsx
