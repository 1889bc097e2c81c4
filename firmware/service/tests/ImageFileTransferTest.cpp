/*
 * Checks the transfer of grey images between text and BMP files, the FPGA image memory and the
 * console's messages. Images are made from a repeatable pattern, sent through a writer or a
 * transfer command, read back by the matching reader and compared byte by byte. The fixture
 * supplies the camera facade and one console capture that lasts for the whole test, so loops note
 * the text length before a call and look at what was added. Refused transfers must also leave
 * level 0 as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hal/tests/CamHalTestSupport.h"
#include "service/ImageFileTransfer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::camhal_support {
namespace {

// Size of level 0, and so the largest buffer the level reads below need; level 1 is half as wide
// and level 2 a quarter.
constexpr uint32_t kTransferWidth = 640;
constexpr uint32_t kTransferHeight = 480;

// Throws if the name does not resolve, which ends the test at the wrong path.
std::string transferHostPath(const char* sensorName) { return volumeResolve(sensorName).value(); }

void writeTransferFile(const char* sensorName, const std::string& text)
{
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a reader opens the file.
    std::ofstream(transferHostPath(sensorName), std::ios::binary) << text;
}

std::string readTransferFile(const char* sensorName)
{
    std::ifstream in(transferHostPath(sensorName), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives values from 0 to 250 that depend on position and seed. As 251 does not divide the row
// length, rows differ: with seed 3 and width 640, row 0 starts with 3 and row 1 with 4483 % 251 =
// 216. A shifted, swapped or flipped image therefore does not compare equal.
std::vector<unsigned char> transferPattern(uint32_t width, uint32_t height, unsigned seed)
{
    // Widened before multiplying, so the product is formed in size_t.
    std::vector<unsigned char> pixels(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
    }
    return pixels;
}

// An image read by one of the readers, freed when it goes.
struct ReadImage {
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    // Takes ownership of the buffer a reader stores in pixels, so that pointer must be null or
    // come from malloc. Copying the struct would free the buffer twice.
    ~ReadImage() { std::free(pixels); }
    // Needs width times height readable bytes at pixels, so call it after a successful read.
    std::vector<unsigned char> bytes() const { return {pixels, pixels + size_t{width} * height}; }
};

class ImageFileTransferTest : public CamHalInstanceTest {
protected:
    // Reads one level back from the FPGA memory. The buffer is sized for level 0 and then cut to
    // the dimensions the facade reports. This read signals success with a nonzero value, unlike
    // the transfer commands, which return 0.
    std::vector<unsigned char> fpgaLevel(int level, uint32_t& width, uint32_t& height)
    {
        std::vector<unsigned char> image(size_t{kTransferWidth} * kTransferHeight);
        EXPECT_NE(hal->getFpgaImage(level, image.data(), width, height), 0u);
        image.resize(size_t{width} * height);
        return image;
    }

    // Puts a pattern into level 0 of the FPGA image memory.
    std::vector<unsigned char> fillLevel0(unsigned seed)
    {
        // The pattern is also returned, as the reference for a later comparison.
        std::vector<unsigned char> pattern = transferPattern(kTransferWidth, kTransferHeight, seed);
        EXPECT_EQ(hal->putFpgaImageDirectly(0, pattern.data(), kTransferWidth, kTransferHeight), 0);
        return pattern;
    }

    ConsoleCapture console;
};

// A refused file must leave the caller's pointer and width alone. The row of -2 by -2 has a
// positive product of 4, so a check of the product would let it through. 65536 by 65536 multiplies
// to 2^32, which is 0 in 32 bits. The value 300 is stored as 300 - 256 = 44, and -1 as 255.
TEST_F(ImageFileTransferTest, TextImageReaderTakesWholeImagesOnly)
{
    const struct {
        const char* text;
        bool read;
        uint32_t width;
        uint32_t height;
        std::vector<unsigned char> pixels;
        const char* message;
    } cases[] = {
        {"3\n2\n1\n2\n3\n4\n5\n6\n", true, 3, 2, {1, 2, 3, 4, 5, 6}, ""},
        {"2 1\n300\n-1\n", true, 2, 1, {44, 255}, ""},                // low eight bits
        {"1\n1\n7\n8\n", true, 1, 1, {7}, ""},                        // values beyond the image are skipped
        {"2\n2\n1\n2\n3\n", false, 0, 0, {}, "holds 3 of its 4 pixels"},
        {"2\n2\n1\nx\n3\n4\n", false, 0, 0, {}, "holds 1 of its 4 pixels"},
        {"0\n5\n", false, 0, 0, {}, "has no valid image dimensions"},
        {"-2\n-2\n1\n1\n1\n1\n", false, 0, 0, {}, "has no valid image dimensions"},
        {"5000\n1\n", false, 0, 0, {}, "has no valid image dimensions"},
        {"65536\n65536\n", false, 0, 0, {}, "has no valid image dimensions"},
        {"", false, 0, 0, {}, "has no valid image dimensions"},
    };
    for (const auto& c : cases) {
        writeTransferFile("/RamDisk0/case.dat", c.text);
        ReadImage image;
        // The struct's own address serves as a marker that is not null and that no allocation can
        // return. If it is still there afterwards, the reader did not touch the pointer.
        auto* const untouched = reinterpret_cast<unsigned char*>(&image);
        image.pixels = untouched;
        const size_t printedBefore = console.text().size();
        const int32_t result = getImageFromDat("/RamDisk0/case.dat", &image.pixels, &image.width, &image.height);
        // The capture keeps the output of earlier rows, so the text before this call is cut off.
        const std::string printed = console.text().substr(printedBefore);
        if (c.read) {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_EQ(image.width, c.width) << c.text;
            EXPECT_EQ(image.height, c.height) << c.text;
            EXPECT_EQ(image.bytes(), c.pixels) << c.text;
            EXPECT_EQ(printed, "") << c.text;
        } else {
            EXPECT_EQ(result, -1) << c.text;
            EXPECT_EQ(image.pixels, untouched) << c.text;
            EXPECT_EQ(image.width, 0u) << c.text;
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            // The marker was not allocated, so it must be removed before the destructor frees the
            // pointer.
            image.pixels = nullptr;
        }
    }
    ReadImage missing;
    EXPECT_EQ(getImageFromDat("/RamDisk0/none.dat", &missing.pixels, &missing.width, &missing.height), -1);
    EXPECT_NE(console.text().find("The file /RamDisk0/none.dat can't be opened.\n"), std::string::npos);
    EXPECT_EQ(missing.pixels, nullptr);
}

// Writes one small image in both formats and reads each back.
TEST_F(ImageFileTransferTest, WritersAndReadersAgree)
{
    // Five pixels do not fill a BMP row to a multiple of four bytes, so the row padding is
    // exercised, and three rows bring out a vertical flip.
    const std::vector<unsigned char> pattern = transferPattern(5, 3, 9);
    // The BMP writer takes a non-const buffer; the copy keeps the reference pattern out of its
    // reach.
    std::vector<unsigned char> writable = pattern;
    ASSERT_EQ(saveImageAsDat("/Tffs0/small.dat", pattern.data(), 5, 3), 0);
    ASSERT_EQ(saveImageAsBmp("/Tffs0/small.bmp", writable.data(), 5, 3), 0);
    EXPECT_NE(console.text().find("Storing /Tffs0/small.dat successed.\n"), std::string::npos);
    EXPECT_NE(console.text().find("Storing /Tffs0/small.bmp successed.\n"), std::string::npos);

    // The text form is width, height and then the pixels row by row, one decimal number to a line.
    std::string expected = "5\n3\n";
    for (unsigned char pixel : pattern) {
        expected += std::to_string(pixel) + "\n";
    }
    EXPECT_EQ(readTransferFile("/Tffs0/small.dat"), expected);
    for (const char* name : {"/Tffs0/small.dat", "/Tffs0/small.bmp"}) {
        ReadImage image;
        // Both readers have the same signature, so the file extension can choose between them.
        const auto reader = std::string(name).ends_with("dat") ? getImageFromDat : getImageFromBmp;
        ASSERT_EQ(reader(name, &image.pixels, &image.width, &image.height), 0) << name;
        EXPECT_EQ(image.width, 5u) << name;
        EXPECT_EQ(image.height, 3u) << name;
        EXPECT_EQ(image.bytes(), pattern) << name;
    }
}

TEST_F(ImageFileTransferTest, FailedWritesAndReadsAreReported)
{
    std::vector<unsigned char> pixels(4, 1);
    // The parent folder does not exist, so the file cannot be created. The two writers word this
    // failure differently.
    EXPECT_EQ(saveImageAsDat("/Tffs0/nofolder/a.dat", pixels.data(), 2, 2), -1);
    EXPECT_NE(console.text().find("The file /Tffs0/nofolder/a.dat was not opened.\n"), std::string::npos);
    EXPECT_EQ(saveImageAsBmp("/Tffs0/nofolder/a.bmp", pixels.data(), 2, 2), -1);
    EXPECT_NE(console.text().find("Storing /Tffs0/nofolder/a.bmp failed.\n"), std::string::npos);

    // Begins with the BMP signature but has no usable header, so the refusal must come from more
    // than the first two bytes.
    writeTransferFile("/Tffs0/broken.bmp", "BM not really");
    ReadImage image;
    EXPECT_EQ(getImageFromBmp("/Tffs0/broken.bmp", &image.pixels, &image.width, &image.height), -1);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_NE(console.text().find("The file /Tffs0/broken.bmp can't be read"), std::string::npos);
}

// Follows one image from a BMP file into level 0, out to a text file, and from there into level 1.
TEST_F(ImageFileTransferTest, ImagesGoIntoAndOutOfTheFpgaMemory)
{
    const std::vector<unsigned char> pattern = transferPattern(kTransferWidth, kTransferHeight, 3);
    std::vector<unsigned char> writable = pattern;
    ASSERT_EQ(saveImageAsBmp("/Tffs0/in.bmp", writable.data(), kTransferWidth, kTransferHeight), 0);
    ASSERT_EQ(PutImageFpgaSdram(0, "/Tffs0/in.bmp"), 0);
    uint32_t width = 0;
    uint32_t height = 0;
    // The dimensions are filled in by this call; the test relies on the comparison of the bytes
    // here.
    EXPECT_EQ(fpgaLevel(0, width, height), pattern);

    ASSERT_EQ(SaveFpgaImageFlash(0, "/Tffs0/out.dat"), 0);
    ReadImage image;
    ASSERT_EQ(getImageFromDat("/Tffs0/out.dat", &image.pixels, &image.width, &image.height), 0);
    EXPECT_EQ(image.width, kTransferWidth);
    EXPECT_EQ(image.height, kTransferHeight);
    EXPECT_EQ(image.bytes(), pattern);

    // And back through the text form into another level.
    ASSERT_EQ(PutImageFpgaSdram(1, "/Tffs0/out.dat"), 0);
    const std::vector<unsigned char> level1 = fpgaLevel(1, width, height);
    ASSERT_EQ(width, kTransferWidth / 2);
    // With seed 3, pattern[1] is 10 and pattern[2] is 17. A level made by taking every second
    // pixel would hold 17 here, a cropped one holds 10.
    EXPECT_EQ(level1[1], pattern[1]);  // cropped to the level's size, row by row from the top left
}

TEST_F(ImageFileTransferTest, FpgaTransfersRefuseBadArgumentsAndLeaveTheImageAlone)
{
    // Known content placed before the refusals, so a partial write by one of them shows in the
    // comparison at the end.
    const std::vector<unsigned char> level0 = fillLevel0(11);
    // Announces 640 by 480, that is 307200 pixels, but holds three. The transfer must fail on the
    // incomplete file before it touches the level.
    writeTransferFile("/Tffs0/short.dat", "640\n480\n1\n2\n3\n");
    // Extensions are matched by case, so .BMP is refused while .bmp is taken. A name without a dot
    // is refused as well, and a null name has its own message.
    const struct {
        std::function<int32_t()> call;
        const char* message;
    } cases[] = {
        {[] { return PutImageFpgaSdram(6, "/Tffs0/in.dat"); }, "ERROR - invalid decimation level (6) \n"},
        {[] { return PutImageFpgaSdram(0, "/Tffs0/in.png"); }, "Error - extension name .png is wrong.\n"},
        {[] { return PutImageFpgaSdram(0, "/Tffs0/in.BMP"); }, "Error - extension name .BMP is wrong.\n"},
        {[] { return PutImageFpgaSdram(0, "ab"); }, "Error - extension name .ab is wrong.\n"},
        {[] { return PutImageFpgaSdram(0, nullptr); }, "ERROR - NULL filename \n"},
        {[] { return PutImageFpgaSdram(0, "/Tffs0/missing.dat"); }, "The file /Tffs0/missing.dat can't be opened.\n"},
        {[] { return PutImageFpgaSdram(0, "/Tffs0/missing.bmp"); }, "The file /Tffs0/missing.bmp can't be read"},
        {[] { return PutImageFpgaSdram(0, "/Tffs0/short.dat"); }, "The file /Tffs0/short.dat holds 3 of its 307200"},
        {[] { return SaveFpgaImageFlash(6, "/Tffs0/x.dat"); }, "ERROR - invalid decimation level (6) \n"},
        {[] { return SaveFpgaImageFlash(0, nullptr); }, "ERROR - NULL filename \n"},
        {[] { return SaveFpgaImageFlash(0, "/Tffs0/x.png"); }, "Error - extension name .png is wrong.\n"},
    };
    for (const auto& c : cases) {
        const size_t printedBefore = console.text().size();
        EXPECT_EQ(c.call(), -1) << c.message;
        EXPECT_NE(console.text().substr(printedBefore).find(c.message), std::string::npos)
            << console.text().substr(printedBefore);
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // Checked once after the whole table: none of the refused calls may have changed level 0.
    EXPECT_EQ(fpgaLevel(0, width, height), level0);
    EXPECT_FALSE(std::filesystem::exists(transferHostPath("/Tffs0/x.png")));
}

// A captured uniform picture: every level holds its grey, whichever way the
// facade builds the levels.
TEST_F(ImageFileTransferTest, CopyToTheBootHostWritesTheLevelAsText)
{
    // Reference exposure and zero gain are set so that the captured grey equals the picture's 77,
    // which the last comparison expects.
    hal->setExposureTime(sensorhw::ImagerHead::kReferenceExposureUs);
    hal->setGain(0);
    addOnlyImage("uniform.bmp", uniformPicture(kTransferWidth, kTransferHeight, 77));
    // The last row differs from the others: a file that cannot be opened is reported on the
    // console, yet the command returns 0. A caller cannot tell this failure from the result.
    const struct {
        const char* name;
        uint32_t level;
        int32_t result;
        const char* message;
    } refusals[] = {
        {nullptr, 0, -1, "ERROR - invalid file name \n"},
        {"img", 5, -1, "ERROR - invalid decimation level (5) \n"},
        {"a-name-that-makes-the-path-longer-than-the-sensor-allows-for-its-boot-host-names-and-so-on-and-on-and-on",
         0, -1, "ERROR - file name too long \n"},
        {"nofolder", 0, 0, "Saving image to host:c:/test_fdr/nofolder.dat \nThe file host:c:/test_fdr/nofolder.dat was not opened.\n"},
    };
    for (const auto& c : refusals) {
        const size_t printedBefore = console.text().size();
        EXPECT_EQ(CopyImageToHardDisk(c.name, c.level), c.result) << c.message;
        // Compares the full text added by the call, so an extra message also fails.
        EXPECT_EQ(console.text().substr(printedBefore), c.message);
    }

    // Created after the refusals, because the nofolder row depends on the folder being absent.
    std::filesystem::create_directories(transferHostPath("host:c:/test_fdr"));
    // Level 2 is a quarter of the size each way: 640 by 480 becomes 160 by 120.
    const struct {
        const char* name;
        uint32_t level;
        uint32_t width;
        uint32_t height;
    } levels[] = {{"full", 0, kTransferWidth, kTransferHeight}, {"quarter", 2, kTransferWidth / 4, kTransferHeight / 4}};
    for (const auto& c : levels) {
        ASSERT_EQ(CopyImageToHardDisk(c.name, c.level), 0);
        ReadImage image;
        const std::string path = std::string("host:c:/test_fdr/") + c.name + ".dat";
        ASSERT_EQ(getImageFromDat(path.c_str(), &image.pixels, &image.width, &image.height), 0);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // A uniform picture stays at 77 whether a level is averaged or sampled, so the same value
        // is expected at both sizes.
        EXPECT_EQ(image.bytes(), std::vector<unsigned char>(size_t{c.width} * c.height, 77)) << c.name;
    }
}

// The command takes no name and writes to a fixed file, which is compared with the image the
// facade returns afterwards.
TEST_F(ImageFileTransferTest, CurrentImageGoesToTheRamDisk)
{
    fillLevel0(8);
    ASSERT_EQ(SaveCpuImageRamdisk(), 0);
    EXPECT_NE(console.text().find("Storing /RamDisk0/currImg.bmp successed.\n"), std::string::npos);
    ReadImage image;
    ASSERT_EQ(getImageFromBmp("/RamDisk0/currImg.bmp", &image.pixels, &image.width, &image.height), 0);
    // Sized for the full image, then cut to the dimensions that getImage reports.
    std::vector<unsigned char> current(size_t{kTransferWidth} * kTransferHeight);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_NE(hal->getImage(current.data(), width, height), 0u);
    current.resize(size_t{width} * height);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.bytes(), current);
}

}  // namespace
}  // namespace lmsx::test::camhal_support
