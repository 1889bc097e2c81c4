// BMP files checked against an independent peer, ImageMagick: files it
// writes in every depth and compression our reader accepts are read pixel for
// pixel, and files we write are opened by it with the right size and pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

using Bytes = std::vector<unsigned char>;

// The Debian package's programs, named directly so that no wrapper on the
// PATH stands between the test and the peer.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kIdentify = "/usr/bin/identify";

constexpr int32_t kWidth = 13;  // odd, so that every depth pads its rows
constexpr int32_t kHeight = 7;

bool peerInstalled() { return access(kConvert, X_OK) == 0 && access(kIdentify, X_OK) == 0; }

// Keeps spaces and special characters in a path from the shell; the path itself must hold no
// single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The command goes through the shell, so it may carry its own redirection of standard output.
// Success means exit status 0; error text is dropped.
bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// A file that can't be opened gives an empty vector, which the tests catch by a size check or by
// comparing the contents.
Bytes readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeHostFile(const std::string& path, const std::string& header, const Bytes& pixels)
{
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// Reads a little-endian number, highest byte first: 28 00 00 00 gives 0x28, that is 40. There is
// no range check, so the caller has to make sure that at + bytes fits into b.
uint32_t le(const Bytes& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

// Source images as interleaved red, green, blue bytes.
Bytes greyLevels(int levels)
{
    Bytes rgb;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int i = y * kWidth + x;
            // The steps spread the levels over 0 to 255: 16 levels are 17 apart, 86 levels 3
            // apart. As 37 shares no factor with 16 or 86, the 91 pixels hit every level, and the
            // number of greys decides how many bits a palette index needs.
            const unsigned char v = levels == 2 ? ((x + y) % 3 != 0 ? 40 : 200)
                                                : static_cast<unsigned char>((i * 37) % levels * (255 / (levels - 1)));
            rgb.insert(rgb.end(), {v, v, v});
        }
    }
    return rgb;
}

Bytes colours()
{
    Bytes rgb;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        // As 7 shares no factor with 40, the 91 pixels use all the colours. The three channels
        // follow different formulas, so swapped channels would show.
        const int c = (i * 7) % 40;  // 40 distinct colours, few enough for a palette
        rgb.insert(rgb.end(), {static_cast<unsigned char>(c * 6), static_cast<unsigned char>(255 - c * 5),
                               static_cast<unsigned char>((c * 97) % 256)});
    }
    return rgb;
}

class BMPPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peerInstalled())
            GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
    }

    // Host path of a file under the temporary root: host("Tffs0/peer.bmp") is the file that the
    // reader opens as /Tffs0/peer.bmp.
    std::string host(const std::string& name) const { return root_.path() + "/" + name; }

    // Writes the source as a PPM and lets ImageMagick turn it into
    // /Tffs0/peer.bmp with the given options.
    bool convertToBmp(const Bytes& rgb, const std::string& options)
    {
        writeHostFile(host("source.ppm"), "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n",
                      rgb);
        // The colon joins the last word of options to the output path, as in BMP3:'...', so
        // options must end with the coder's name.
        return run(std::string(kConvert) + " " + quoted(host("source.ppm")) + " " + options + ":" +
                   quoted(host("Tffs0/peer.bmp")));
    }

    TempDataRoot root_;
};

// The last three fields are what the peer's file must contain: the size of the info header (40, or
// 12 for the core header), the bits per pixel and the compression code.
struct PeerFile {
    const char* name;
    std::function<Bytes()> source;
    const char* options;  // ImageMagick options and the output coder
    uint32_t infoSize, bits, compression;
};

TEST_F(BMPPeer, FilesOfEveryAcceptedLayoutReadPixelForPixel)
{
    const PeerFile files[] = {
        {"grey 8-bit", [] { return greyLevels(86); }, "+dither -colors 256 -compress None BMP3", 40, 8, 0},
        {"grey RLE8", [] { return greyLevels(86); }, "+dither -colors 256 -compress RLE BMP3", 40, 8, 1},
        {"grey 4-bit", [] { return greyLevels(16); }, "+dither -colors 256 -compress None BMP3", 40, 4, 0},
        {"two-level 1-bit", [] { return greyLevels(2); }, "+dither -colors 256 -compress None BMP3", 40, 1, 0},
        {"colour 24-bit", colours, "-type TrueColor -compress None BMP3", 40, 24, 0},
        {"colour palette 8-bit", colours, "+dither -colors 256 -compress None BMP3", 40, 8, 0},
        {"colour palette RLE8", colours, "+dither -colors 256 -compress RLE BMP3", 40, 8, 1},
        {"core header 8-bit", [] { return greyLevels(86); }, "+dither -colors 256 BMP2", 12, 8, 0},
        {"core header 4-bit", [] { return greyLevels(16); }, "+dither -colors 256 BMP2", 12, 4, 0},
        {"core header 1-bit", [] { return greyLevels(2); }, "+dither -colors 256 BMP2", 12, 1, 0},
        {"core header 24-bit", colours, "-type TrueColor BMP2", 12, 24, 0},
    };
    for (const PeerFile& f : files) {
        const Bytes expected = f.source();
        ASSERT_TRUE(convertToBmp(expected, f.options)) << f.name;
        // The peer wrote the layout this case is about.
        const Bytes file = readHostFile(host("Tffs0/peer.bmp"));
        // More than the 14-byte file header and a 40-byte info header, so the field reads below
        // stay inside the file.
        ASSERT_GT(file.size(), 54u) << f.name;
        ASSERT_EQ(le(file, 14, 4), f.infoSize) << f.name;
        // The core header stores width and height in 2 bytes each instead of 4, which moves the
        // bit count from offset 28 to 24. It has no compression field, hence the condition below.
        ASSERT_EQ(le(file, f.infoSize == 12 ? 24 : 28, 2), f.bits) << f.name;
        if (f.infoSize == 40) {
            ASSERT_EQ(le(file, 30, 4), f.compression) << f.name;
        }

        Image<RGBPixel> colour;
        ASSERT_EQ(readImageFromBMPFile(colour, "/Tffs0/peer.bmp"), IMAGE_IO_OK) << f.name;
        ASSERT_EQ(colour.width, kWidth) << f.name;
        ASSERT_EQ(colour.height, kHeight) << f.name;
        // Compares raw memory, which relies on RGBPixel being three bytes in the order red, green,
        // blue and on rows without padding. The size checks above must come first, as
        // expected.size() bytes are read from the image.
        EXPECT_EQ(Bytes(reinterpret_cast<unsigned char*>(colour.pixels),
                        reinterpret_cast<unsigned char*>(colour.pixels) + expected.size()),
                  expected)
            << f.name;

        // Grey readers take the green channel.
        Image<unsigned char> grey;
        ASSERT_EQ(readImageFromBMPFile(grey, "/Tffs0/peer.bmp"), IMAGE_IO_OK) << f.name;
        // In the grey sources all channels are equal, so the colour files are the ones that tell
        // green from red or blue.
        for (int32_t i = 0; i < kWidth * kHeight; ++i)
            ASSERT_EQ(grey.pixels[i], expected[3 * i + 1]) << f.name << " pixel " << i;
    }
}

// RLE4 is read by the peer but not written: the fixture was assembled by
// hand (runs, absolute runs with alignment, a short row, end of bitmap) and
// the peer's own decoding is the reference.
TEST_F(BMPPeer, RunLength4FileMatchesThePeersDecoding)
{
    const std::string fixture = std::string(LMSX_SOURCE_DIR) + "/firmware/vision/tests/data/rle4.bmp";
    const Bytes file = readHostFile(fixture);
    // 118 is 14 + 40 + 16 * 4: both headers and a full palette of 16 colours. The checks after it
    // confirm 4 bits per pixel and compression 2, which is RLE4.
    ASSERT_GT(file.size(), 118u);
    ASSERT_EQ(le(file, 28, 2), 4u);
    ASSERT_EQ(le(file, 30, 4), 2u);
    // The output is bare red, green, blue bytes without a header, one byte per channel owing to
    // -depth 8.
    ASSERT_TRUE(run(std::string(kConvert) + " " + quoted(fixture) + " -depth 8 rgb:" + quoted(host("rle4.rgb"))));
    const Bytes expected = readHostFile(host("rle4.rgb"));

    Image<RGBPixel> colour;
    ASSERT_EQ(readImageFromBMPBuffer(colour, file.data(), static_cast<uint32_t>(file.size())), IMAGE_IO_OK);
    // Stops the test on a size mismatch, before the comparison reads that many bytes from the
    // image.
    ASSERT_EQ(expected.size(), static_cast<size_t>(colour.width) * colour.height * 3);
    EXPECT_EQ(Bytes(reinterpret_cast<unsigned char*>(colour.pixels),
                    reinterpret_cast<unsigned char*>(colour.pixels) + expected.size()),
              expected);
}

TEST_F(BMPPeer, FilesWeWriteOpenInThePeer)
{
    const Bytes rgbBytes = colours();
    Image<RGBPixel> rgb(kWidth, kHeight);
    std::copy(rgbBytes.begin(), rgbBytes.end(), reinterpret_cast<unsigned char*>(rgb.pixels));
    Image<BGRPixel> bgr(kWidth, kHeight);
    // The same picture with its channels stored the other way round; the peer has to return the
    // same rgbBytes for both.
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
        bgr.pixels[i] = BGRPixel(rgb.pixels[i].blue, rgb.pixels[i].green, rgb.pixels[i].red);
    Image<unsigned char> grey(kWidth, kHeight);
    // The cast wraps at 256: pixel 24 gets 264 - 256 = 8.
    for (int32_t i = 0; i < kWidth * kHeight; ++i)
        grey.pixels[i] = static_cast<unsigned char>(i * 11);
    const BayerImage mosaic(BAYER_GB, kWidth, kHeight, grey.pixels);
    const Bytes greyBytes(grey.pixels, grey.pixels + kWidth * kHeight);

    struct Case {
        const char* name;
        std::function<int32_t(const char*)> write;
        const char* peerFormat;
        const Bytes& expected;
    };
    // The mosaic must come out as its raw samples, equal to the grey image, with no colours
    // interpolated.
    const Case cases[] = {
        {"grey", [&](const char* p) { return writeImageToBMPFile(grey, p); }, "gray", greyBytes},
        {"mosaic", [&](const char* p) { return writeImageToBMPFile(mosaic, p); }, "gray", greyBytes},
        {"rgb", [&](const char* p) { return writeImageToBMPFile(rgb, p); }, "rgb", rgbBytes},
        {"bgr", [&](const char* p) { return writeImageToBMPFile(bgr, p, false); }, "rgb", rgbBytes},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.write("/Tffs0/ours.bmp"), IMAGE_IO_OK) << c.name;
        const std::string ours = quoted(host("Tffs0/ours.bmp"));
        ASSERT_TRUE(run(std::string(kIdentify) + " -format '%w %h' " + ours + " > " + quoted(host("size.txt"))))
            << c.name;
        const Bytes size = readHostFile(host("size.txt"));
        // The format string has no line end, so the text is exactly width, space, height.
        EXPECT_EQ(std::string(size.begin(), size.end()), "13 7") << c.name;
        ASSERT_TRUE(run(std::string(kConvert) + " " + ours + " -depth 8 " + c.peerFormat + ":" +
                        quoted(host("pixels.raw"))))
            << c.name;
        EXPECT_EQ(readHostFile(host("pixels.raw")), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace lmsx
