// Raster blocks and BMP files, checked against ImageMagick: a block saved
// through the vision library's writer opens in `identify` with its size and
// depth and reads back pixel for pixel; files ImageMagick writes load with
// the pixels it was given; a missing file leaves the block as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/RasterBLOCK.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/Image.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::raster_block_bmp_test {

using Bytes = std::vector<unsigned char>;

// The Debian package's programs, named directly.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kIdentify = "/usr/bin/identify";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The command's standard output (binary too), or "" when it failed.
std::string output(const std::string& command)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    return pclose(pipe) == 0 ? text : "";
}

Bytes testPixels(int32_t width, int32_t height)
{
    Bytes pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 37 + i / width * 11) % 256);
    return pixels;
}

class RasterBLOCKBmp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kConvert, X_OK) != 0 || access(kIdentify, X_OK) != 0)
            GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
    }

    std::string host(const std::string& name) const { return root_.path() + "/Tffs0/" + name; }

    TempDataRoot root_;
};

TEST_F(RasterBLOCKBmp, SavedBlocksOpenInThePeerAndReadBack)
{
    // Odd widths pad the file's rows.
    const int32_t sizes[][2] = {{13, 7}, {640, 480}, {1, 1}, {3, 5}};
    for (const auto& size : sizes) {
        const int32_t width = size[0];
        const int32_t height = size[1];
        Bytes pixels = testPixels(width, height);
        const RasterBLOCK block(pixels.data(), false, 8, width, height);

        // Saved as the reference buffer is: the block's pixels seen as an image.
        const Image<unsigned char> view(block.getNumCols(), block.getNumRows(), block.getPixPtr(0, 0), false);
        ASSERT_EQ(writeImageToFile(view, "/Tffs0/block.bmp", IMAGE_FILE_BMP), 0);
        EXPECT_EQ(output(std::string(kIdentify) + " -format '%m %w %h %z' " + quoted(host("block.bmp"))),
                  "BMP3 " + std::to_string(width) + " " + std::to_string(height) + " 8")
            << width << " x " << height;
        const std::string grey = output(std::string(kConvert) + " " + quoted(host("block.bmp")) + " -depth 8 gray:-");
        const Bytes peer(grey.begin(), grey.end());
        EXPECT_EQ(peer, pixels) << width << " x " << height;

        RasterBLOCK loaded;
        ASSERT_EQ(loaded.setup_FromBMP("/Tffs0/block.bmp"), 1);
        EXPECT_TRUE(loaded.isOwner());
        ASSERT_EQ(loaded.getNumCols(), width);
        ASSERT_EQ(loaded.getNumRows(), height);
        EXPECT_EQ(Bytes(loaded.getPixPtr(0, 0), loaded.getPixPtr(0, 0) + loaded.getNumPixels()), pixels);
    }
}

TEST_F(RasterBLOCKBmp, FilesThePeerWritesLoad)
{
    const int32_t width = 21;
    const int32_t height = 9;
    const Bytes pixels = testPixels(width, height);
    {
        std::ofstream pgm(host("source.pgm"), std::ios::binary);
        pgm << "P5\n" << width << " " << height << "\n255\n";
        pgm.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    struct Case {
        const char* name;
        const char* options;
    };
    const Case cases[] = {
        {"grey palette", "-type Grayscale -compress None BMP3"},
        {"run-length", "-type Grayscale -compress RLE BMP3"},
        {"true colour", "-type TrueColor BMP3"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(output(std::string(kConvert) + " " + quoted(host("source.pgm")) + " " + c.options + ":" +
                            quoted(host("peer.bmp")) + " && echo ok")
                         .empty())
            << c.name;
        RasterBLOCK loaded;
        ASSERT_EQ(loaded.setup_FromBMP("/Tffs0/peer.bmp"), 1) << c.name;
        ASSERT_EQ(loaded.getNumCols(), width) << c.name;
        ASSERT_EQ(loaded.getNumRows(), height) << c.name;
        EXPECT_EQ(Bytes(loaded.getPixPtr(0, 0), loaded.getPixPtr(0, 0) + loaded.getNumPixels()), pixels) << c.name;
    }
}

TEST_F(RasterBLOCKBmp, AMissingOrBrokenFileLeavesTheBlockAsItWas)
{
    ConsoleCapture console;  // the reader's complaints
    Bytes pixels = testPixels(4, 3);
    RasterBLOCK block(pixels.data(), false, 8, 4, 3);
    EXPECT_EQ(block.setup_FromBMP("/Tffs0/missing.bmp"), -1);
    EXPECT_EQ(block.getPixPtr(0, 0), pixels.data());
    EXPECT_EQ(block.getNumCols(), 4);

    std::ofstream(host("broken.bmp"), std::ios::binary) << "BM not really";
    EXPECT_EQ(block.setup_FromBMP("/Tffs0/broken.bmp"), -1);
    EXPECT_EQ(block.setup_FromBMP(nullptr), -1);
    EXPECT_EQ(block.getPixPtr(0, 0), pixels.data());
    EXPECT_NE(console.text().find("missing.bmp"), std::string::npos);
}

}  // namespace lmsx::raster_block_bmp_test
