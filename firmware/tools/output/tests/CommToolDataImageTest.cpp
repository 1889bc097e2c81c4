// The image export item over the simulated imagers: the block of each image
// type read back by python3's struct and ImageMagick (size, frame number,
// depth, pixels equal to the pyramid level or the colour image), the
// buffer's growth, and the cases that write nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "CommToolTestSupport.h"
#include "acquisition/tests/AcquisitionTestSupport.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolDataImage.h"

namespace lmsx::image_item_test {
namespace {

using comm_tool_support::frameItem;
using comm_tool_support::renderedBuffers;
using test::acquisition_support::AcquisitionTest;
using test::camhal_support::makePicture;
using testing::ElementsAre;
using testing::HasSubstr;

// Renders the image item through a whole CommTool run on simulated camera frames and checks the
// bytes from the receiver's side. The rendered buffer is saved to a file, a Python script reports
// the header fields and extracts a BMP, and ImageMagick turns that into raw pixels. These are
// compared with the pyramid level or the colour image the camera code holds. The comm singletons
// are shared by the whole process, so the fixture resets them before and after each test.
constexpr const char* kConvert = "/usr/bin/convert";

// What the receiver's readers make of a block.
struct ReadBlock {
    // Does not count the 32 bytes in front of the image: the buffer holds size + 32.
    uint32_t size = 0;
    uint32_t frame = 0;
    std::string magic;
    uint32_t format = 0;
    int zeros = 0;
    // Starts at a value the test rejects, so a script that prints nothing cannot pass as a block
    // with no trailing bytes.
    int trailing = -1;
    int bits = 0;
    int width = 0;
    int height = 0;
    std::string pixels;  // ImageMagick's raw grey or RGB bytes, top row first
};

// One rendering to check. Bits are per pixel: 8 for grey and Bayer, 24 for colour.
struct BlockCase {
    const char* name;
    int type;
    int level;
    int bits;
    // For example, 320 x 240 grey pixels take 76800 bytes and force growth, while level 3, at 80 x
    // 60, needs only 4800 for its pixels.
    bool grows;  // the image does not fit the 16384 bytes
};

class CommToolDataImageTest : public AcquisitionTest {
protected:
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        // The skip returns from SetUp, so the lines below do not run and neither does the test
        // body. TearDown still runs, and must cope with the port never having been initialized.
        if (access(kConvert, X_OK) != 0) {
            GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
        }
        test::resetCommSingletons();
        // Has to come before initialize_port, so that IP1 is set up with the numbers chosen here.
        numbers_ = test::useFreeIpPortNumbers();
        CommPortHandler::Instance()->initialize_port(IP1);
    }
    void TearDown() override
    {
        test::resetCommSingletons();
        AcquisitionTest::TearDown();
    }

    // A tool whose first item is the image item; `more` items follow.
    std::unique_ptr<CommTool> imageTool(int type, int level, std::vector<TY_COMM_PORT_ID> ports = {},
                                        std::vector<std::string> more = {})
    {
        auto tool = std::make_unique<CommTool>("Image");
        auto* image = new CommToolDataImage;
        // The item reaches the destination ports through its tool; without this link it writes
        // nothing, as the end of the last test shows.
        image->SetCommToolPtr(tool.get());
        image->SetImageType(type);
        image->SetDecimationLevel(level);
        TY_COMM_TOOL_PARAMS params = comm_tool_support::ToolSetup{.ports = ports, .items = more}.record();
        // Going in at the front makes the image's buffer the first one, which is where expectBlock
        // looks for it.
        params.items->push_front(image);
        EXPECT_TRUE(tool->comm_tool_set(params));
        return tool;
    }

    // Takes the block apart with outside programs, so a mistake in the firmware's own layout code
    // cannot hide itself. The script must run first, because it writes the BMP that ImageMagick
    // then reads.
    ReadBlock readBack(const CommToolBuffer& buffer, bool colour)
    {
        const std::string block = root.path() + "/block.bin";
        const std::string bmp = root.path() + "/image.bmp";
        storagetest::writeHostFile(block, std::string(buffer.get_buffer_head_ptr(),
                                                      static_cast<size_t>(buffer.GetNumBytesInBuffer())));
        ReadBlock read;
        std::istringstream fields(storagetest::runCommand(comm_tool_support::python3() + " '" + LMSX_SOURCE_DIR +
                                                          "/firmware/tools/output/tests/peers/image_block.py' '" +
                                                          block + "' '" + bmp + "'"));
        // The order must match the script's output. If the text ends early, the fields not reached
        // keep their defaults and the comparisons fail.
        fields >> read.size >> read.frame >> read.magic >> read.format >> read.zeros >> read.trailing >> read.bits >>
            read.width >> read.height;
        // Gives three bytes per pixel for colour and one for grey, the same layout as the expected
        // strings built below.
        read.pixels = storagetest::runCommand(std::string(kConvert) + " 'bmp:" + bmp + "' -depth 8 " +
                                              (colour ? "rgb:-" : "gray:-") + " 2>/dev/null");
        return read;
    }

    static std::string pyramidLevel(Decimator* pyramid, uint32_t level, int& width, int& height)
    {
        uint32_t w = 0;
        uint32_t h = 0;
        const unsigned char* pixels = pyramid->getDecimatedImage(level, w, h);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        // A level the pyramid cannot supply gives an empty string instead of a read through null.
        return pixels != nullptr ? std::string(reinterpret_cast<const char*>(pixels), size_t{w} * h) : "";
    }

    static std::string colourImage(int& width, int& height)
    {
        const Image<RGBPixel>& rgb = ActiveImageManager::getInstance()->getRGBImage();
        width = rgb.width;
        height = rgb.height;
        std::string bytes;
        for (int32_t i = 0; i < rgb.width * rgb.height; ++i) {
            // Red, green, blue is the order ImageMagick writes for "rgb:", so the two strings can
            // be compared byte by byte.
            bytes += {static_cast<char>(rgb.pixels[i].red), static_cast<char>(rgb.pixels[i].green),
                      static_cast<char>(rgb.pixels[i].blue)};
        }
        return bytes;
    }

    // Brings the imager up with a picture, takes two frames, then renders
    // frame 2 with each case's settings and reads the block back.
    void expectBlocks(LMSX_IMAGER_TYPE imager, int32_t width, int32_t height, std::initializer_list<BlockCase> cases)
    {
        // The imager must be up before a picture is added, and the frames come last. All cases
        // then render the same frame 2.
        bringUpFacade(imager);
        addImage("a.bmp", makePicture(width, height, imager == SONY_CCD_640_480_IMAGER, 7));
        newFrame();
        newFrame();
        for (const BlockCase& c : cases) {
            expectBlock(c, width);
        }
    }
    void expectBlock(const BlockCase& c, int imagerWidth);

    std::vector<int> numbers_;
};

void CommToolDataImageTest::expectBlock(const BlockCase& c, int imagerWidth)
{
    SCOPED_TRACE(c.name);
    auto tool = imageTool(c.type, c.level);
    ASSERT_TRUE(tool->execute());
    const CommToolBuffer& buffer = *tool->get_results_ptr()->buffers.front();
    const bool colour = c.type == COMM_IMAGE_RGB;
    const ReadBlock read = readBack(buffer, colour);

    int width = 0;
    int height = 0;
    // Colour comes from the active image; grey and Bayer each have their own pyramid.
    const std::string expected =
        colour ? colourImage(width, height)
               : pyramidLevel(c.type == COMM_IMAGE_GRAY ? Decimator::getGrayInstance() : Decimator::getBayerInstance(),
                              static_cast<uint32_t>(c.level), width, height);
    // Each level halves the width: 640 at level 3 gives 80, and 752 at level 1 gives 376. Colour
    // ignores the level.
    EXPECT_EQ(width, colour ? imagerWidth : imagerWidth >> c.level);
    EXPECT_EQ(read.size + 32, static_cast<uint32_t>(buffer.GetNumBytesInBuffer()));
    EXPECT_EQ(read.frame, 2u);
    EXPECT_EQ(read.magic, "LMSX");
    EXPECT_EQ(read.format, 1u);
    EXPECT_EQ(read.zeros, 1);
    EXPECT_EQ(read.trailing, 0);
    EXPECT_EQ(read.bits, c.bits);
    EXPECT_EQ(read.width, width);
    EXPECT_EQ(read.height, height);
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of thousands of raw
    // bytes.
    EXPECT_TRUE(read.pixels == expected) << "pixels differ from the image";
    EXPECT_FALSE(buffer.is_overflowed());
    // A buffer that had to grow ends with exactly the fixed room behind the block; one that was
    // large enough keeps its original capacity.
    if (c.grows) {
        EXPECT_EQ(buffer.GetBufferRoomLeft(), CommToolDataImage::ROOM_AFTER_BLOCK);
    } else {
        EXPECT_EQ(buffer.GetCapacity(), CommTool::BUFFER_CAPACITY);
    }
}

TEST_F(CommToolDataImageTest, GreyImagerBlocksReadBackAsThePyramidLevels)
{
    // Level 3 sits between two growing cases; each case builds its own tool, so it starts from a
    // fresh buffer and not one enlarged before.
    expectBlocks(SONY_CCD_640_480_IMAGER, 640, 480,
                 {{"level 1: 320 x 240", COMM_IMAGE_GRAY, 1, 8, true},
                  {"level 3 fits the buffer", COMM_IMAGE_GRAY, 3, 8, false},
                  {"level 0: 640 x 480", COMM_IMAGE_GRAY, 0, 8, true}});
}

TEST_F(CommToolDataImageTest, ColourImagerBlocksReadBackAsTheColourImageOrTheMosaic)
{
    // Level 2 would make the width 188, but the colour block must still be 752 wide.
    expectBlocks(MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480,
                 {{"colour is full size whatever the level", COMM_IMAGE_RGB, 2, 24, true},
                  {"Bayer mosaic at level 1", COMM_IMAGE_BAYER, 1, 8, true}});
}

TEST_F(CommToolDataImageTest, NothingIsWrittenWhenThereIsNoImageToSend)
{
    bringUpFacade(SONY_CCD_640_480_IMAGER);
    addImage("a.bmp", makePicture(640, 480, true, 3));
    newFrame();
    struct Case {
        const char* name;
        int type;
        int level;
        std::vector<TY_COMM_PORT_ID> ports;
        // A bad type or level leaves the image out and the run still succeeds; an unconnected
        // destination makes the run itself fail.
        bool success;
        const char* console;
    };
    const Case cases[] = {
        {"image type 3", 3, 0, {}, true, "CommToolDataImage::add2buffer() ERROR - Invalid image type (3)  \n"},
        {"a level the pyramid cannot make", COMM_IMAGE_GRAY, 7, {}, true,
         "CommToolDataImage::add2buffer() Error - unable to get image from decimator \n"},
        {"a destination port not connected", COMM_IMAGE_GRAY, 0, {IP1}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = imageTool(c.type, c.level, c.ports, {"frame"});
        ConsoleCapture console;
        EXPECT_EQ(tool->execute(), c.success);
        EXPECT_EQ(tool->get_results_ptr()->success, c.success ? 1 : 0);
        // The image buffer stays empty, while the frame item behind it writes "1 ", as one frame
        // was taken.
        EXPECT_THAT(renderedBuffers(*tool), ElementsAre("", "1 ")) << "the other items still render";
        EXPECT_THAT(console.text(), HasSubstr(c.console));
    }
    // Without its tool the item does not know where the image would go.
    CommToolDataImage alone;
    CommToolBuffer buffer(CommTool::BUFFER_CAPACITY);
    // The null format shows that the item gets by without one on this path, and leaving out the
    // image is not reported as a failure.
    EXPECT_TRUE(alone.add2buffer(&buffer, nullptr));
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
}

}  // namespace
}  // namespace lmsx::image_item_test
