#include "script/InspChecker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/tests/StorageTestSupport.h"
#include "ScriptTestSupport.h"
#include "storage/InspContainer.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"

using namespace lmsx;
using namespace script_test_support;

namespace inspection_checker_test {

constexpr const char* kPath = "/Tffs0/InspRoot/Line3.ins";

struct FakeSensor : SensorInfo {
    tagRECT maxFov{0, 0, 639, 479};
    FovSize minFov{32, 32};
    bool lowRes = false;
    bool color = false;
    int32_t ios = 4;
    LMSX_IMAGER_TYPE imager = SONY_CCD_640_480_IMAGER;

    FovSize getMinFov() const override { return minFov; }
    tagRECT getMaxFov() const override { return maxFov; }
    bool isLowRes() const override { return lowRes; }
    bool isColor() const override { return color; }
    int32_t getExposureMin() const override { return 10; }
    int32_t getExposureMax() const override { return 5000; }
    int32_t getTimerDelayMax() const override { return 1000; }
    int32_t getNumberIos() const override { return ios; }
    LMSX_IMAGER_TYPE getImager() const override { return imager; }
    LMSX_PLATFORM_TYPE getPlatform() const override { return LMSX_R8_PLATFORM; }
};

FakeSensor sensorOf(int32_t width, int32_t height, LMSX_IMAGER_TYPE imager)
{
    FakeSensor sensor;
    sensor.maxFov = tagRECT{0, 0, width - 1, height - 1};
    sensor.imager = imager;
    sensor.lowRes = width == 128;
    return sensor;
}

// A grey test image whose pixels tell their position.
Image<unsigned char> pattern(int32_t width, int32_t height)
{
    Image<unsigned char> image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels[y * width + x] = static_cast<unsigned char>(x * 3 + y * 7);
        }
    }
    return image;
}

std::vector<unsigned char> bmpOf(const Image<unsigned char>& image)
{
    std::vector<unsigned char> bytes(computeBMPSize(image));
    writeImageToBMPBuffer(image, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

Image<unsigned char> imageOf(const unsigned char* bytes, int32_t size)
{
    Image<unsigned char> image;
    EXPECT_EQ(readImageFromBMPBuffer(image, bytes, static_cast<uint32_t>(size)), 0);
    return image;
}

// The script of an inspection made for `imager` with the field of view and camera settings.
std::string scriptFor(int32_t imager, const tagRECT& fov, const char* pattern = "grayscale",
                      const char* extra = "")
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "camera thecamera {\n"
                  "     param_fov_region {rectangle %d %d %d %d 0.00 0.00 0.00} \n"
                  "     param_exposure 5\n"
                  "     param_image_pattern %s\n"
                  "     bayer_start_color gr\n"
                  "}\n"
                  "trigger thetrigger {\n"
                  "     param_delay -5\n"
                  "     param_width 10\n"
                  "}\n"
                  "inspmgr theinspmgr {\n"
                  "     param_config_sensor_id {2 %X 0 0 0 0 0}\n"
                  "     param_fail_hold_time 1000\n"
                  "}\n"
                  "%s",
                  fov.left, fov.top, fov.right, fov.bottom, pattern, imager, extra);
    return text;
}

void writeInspection(const std::string& script, const std::vector<unsigned char>* image,
                     const char* path = kPath)
{
    InspectionContainer container(path, InspectionContainer::Replace);
    container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), true);
    if (image != nullptr) {
        container.WriteDataBlock("RefImage1.bmp", image->data(), static_cast<int32_t>(image->size()), true);
    }
    container.WriteDataBlock("Annotations.txt", "note", 4, false);
    container.WriteDataBlock("Reader1.bfl", "font", 4, false);
    container.SetInspectionName("Line3");
    container.closeContainer();
}

tagRECT fovOf(InspectionChecker& checker)
{
    char* text = nullptr;
    const int32_t length = checker.getTcl(text);
    std::unique_ptr<char[]> owned(text);
    TclInterface model;
    model.ProcessMemBuffer(std::string(text, static_cast<size_t>(std::max(length, 0))).c_str());
    Tcl_Region region;
    if (!model.GetToolRegionParam("thecamera", "param_adj_fov_region", region)) {
        model.GetToolRegionParam("thecamera", "param_fov_region", region);
    }
    return tagRECT{region.ints[0], region.ints[1], region.ints[2], region.ints[3]};
}

bool operator==(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}


class InspectionCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ioMkdir("/Tffs0/InspRoot"), 0); }
    TempDataRoot root;
};

TEST_F(InspectionCheckerTest, NothingStoredChecksNothingAndCreatesNothing)
{
    const FakeSensor sensor;
    InspectionChecker checker("/Tffs0/InspRoot/None.ins", sensor);
    EXPECT_TRUE(checker.fovTest());
    EXPECT_TRUE(checker.ioTest().empty());
    EXPECT_TRUE(checker.timingFix().empty());
    EXPECT_FALSE(checker.fovFix());
    EXPECT_EQ(checker.colorFix(), 0);
    EXPECT_EQ(checker.getImager(), LMSX_INVALID_IMAGER);
    EXPECT_FALSE(std::filesystem::exists(storagetest::hostPath("/Tffs0/InspRoot/None.ins")));
    InspectionChecker none(nullptr, sensor);
    EXPECT_TRUE(none.fovTest());
}

TEST_F(InspectionCheckerTest, LoadsEveryMember)
{
    const std::vector<unsigned char> bmp = bmpOf(pattern(64, 48));
    writeInspection(scriptFor(1, {0, 0, 63, 47}, "grayscale", "ocr Reader1 {\n}\n"), &bmp);
    const FakeSensor sensor;
    InspectionContainer container(kPath);
    InspectionChecker checker(container, sensor);
    unsigned char* image = nullptr;
    ASSERT_EQ(checker.getImage(image), static_cast<int32_t>(bmp.size()));
    EXPECT_EQ(std::vector<unsigned char>(image, image + bmp.size()), bmp);
    delete[] image;
    EXPECT_EQ(checker.getImager(), SONY_CCD_640_480_IMAGER);
    EXPECT_EQ(checker.getPlatform(), LMSX_R8_PLATFORM);

    InspectionContainer copy("/Tffs0/InspRoot/Copy.ins", InspectionContainer::Replace);
    EXPECT_TRUE(checker.getContainer(copy));
    copy.closeContainer();
    InspectionContainer reread("/Tffs0/InspRoot/Copy.ins");
    EXPECT_EQ(reread.GetDataBlockSize("RefImage1.bmp"), static_cast<int32_t>(bmp.size()));
    EXPECT_EQ(reread.GetDataBlockSize("Annotations.txt"), 4);
    EXPECT_EQ(reread.GetDataBlockSize("Reader1.bfl"), 4);
    char name[64];
    EXPECT_TRUE(reread.GetInspectionName(name, sizeof name));
    EXPECT_STREQ(name, "Line3");
}

TEST_F(InspectionCheckerTest, FieldOfViewIsAlwaysTestedAgainstTheSensor)
{
    struct Case {
        int32_t imager;
        tagRECT fov;
        FakeSensor sensor;
        bool fits;
    } cases[] = {
        {1, {0, 0, 639, 479}, sensorOf(752, 480, MICRON_CMOS_752_480_IMAGER), true},
        // Made for a larger imager, it does not fit a smaller sensor.
        {3, {0, 0, 1279, 1023}, sensorOf(640, 480, SONY_CCD_640_480_IMAGER), false},
        {2, {0, 0, 127, 99}, sensorOf(128, 100, NATIONAL_CMOS_128_100_IMAGER), true},
        {2, {0, 0, 126, 99}, sensorOf(128, 100, NATIONAL_CMOS_128_100_IMAGER), false},
        {1, {0, 0, 20, 479}, sensorOf(640, 480, SONY_CCD_640_480_IMAGER), false},
        {1, {-1, 0, 639, 479}, sensorOf(640, 480, SONY_CCD_640_480_IMAGER), false},
    };
    for (const Case& c : cases) {
        writeInspection(scriptFor(c.imager, c.fov), nullptr);
        InspectionChecker checker(kPath, c.sensor);
        EXPECT_EQ(checker.fovTest(), c.fits) << c.imager << " " << c.fov.right;
    }
}

TEST_F(InspectionCheckerTest, FieldOfViewFromASmallerImagerIsCentred)
{
    const std::vector<unsigned char> bmp = bmpOf(pattern(640, 480));
    writeInspection(scriptFor(1, {0, 0, 639, 479}), &bmp);
    const FakeSensor sensor = sensorOf(752, 480, MICRON_CMOS_752_480_IMAGER);
    InspectionChecker checker(kPath, sensor);
    EXPECT_TRUE(checker.fovFix());
    EXPECT_TRUE(fovOf(checker) == (tagRECT{56, 0, 695, 479}));
    unsigned char* image = nullptr;
    ASSERT_EQ(checker.getImage(image), static_cast<int32_t>(bmp.size()));
    EXPECT_EQ(std::vector<unsigned char>(image, image + bmp.size()), bmp);
    delete[] image;
}

TEST_F(InspectionCheckerTest, FieldOfViewFromALargerImagerIsCut)
{
    const std::vector<unsigned char> bmp = bmpOf(pattern(1280, 1024));
    writeInspection(scriptFor(3, {0, 0, 1279, 1023}), &bmp);
    const FakeSensor sensor = sensorOf(640, 480, SONY_CCD_640_480_IMAGER);
    InspectionChecker checker(kPath, sensor);
    EXPECT_TRUE(checker.fovFix());
    EXPECT_TRUE(fovOf(checker) == (tagRECT{0, 0, 639, 479}));
    unsigned char* bytes = nullptr;
    const int32_t size = checker.getImage(bytes);
    std::unique_ptr<unsigned char[]> owned(bytes);
    const Image<unsigned char> cut = imageOf(bytes, size);
    ASSERT_EQ(cut.width, 640);
    ASSERT_EQ(cut.height, 480);
    const Image<unsigned char> original = pattern(1280, 1024);
    EXPECT_EQ(cut.pixels[479 * 640 + 639], original.pixels[479 * 1280 + 639]);
}

TEST_F(InspectionCheckerTest, OddFieldOfViewIsCutInImageCoordinates)
{
    // A 101 x 101 field of view away from the origin, made for another imager.
    const std::vector<unsigned char> bmp = bmpOf(pattern(101, 101));
    writeInspection(scriptFor(3, {101, 51, 201, 151}), &bmp);
    const FakeSensor sensor = sensorOf(640, 480, SONY_CCD_640_480_IMAGER);
    InspectionChecker checker(kPath, sensor);
    EXPECT_TRUE(checker.fovFix());
    EXPECT_TRUE(fovOf(checker) == (tagRECT{270, 190, 369, 289}));
    unsigned char* bytes = nullptr;
    const int32_t size = checker.getImage(bytes);
    std::unique_ptr<unsigned char[]> owned(bytes);
    const Image<unsigned char> cut = imageOf(bytes, size);
    ASSERT_EQ(cut.width, 100);
    ASSERT_EQ(cut.height, 100);
    // Pixel (0, 0) of the cut is pixel (1, 1) of the reference image, not a blank.
    const Image<unsigned char> original = pattern(101, 101);
    EXPECT_EQ(cut.pixels[0], original.pixels[1 * 101 + 1]);
    EXPECT_EQ(cut.pixels[99 * 100 + 99], original.pixels[100 * 101 + 100]);
}

TEST_F(InspectionCheckerTest, SameImagerNeedsNoFix)
{
    const std::vector<unsigned char> bmp = bmpOf(pattern(64, 48));
    writeInspection(scriptFor(1, {0, 0, 63, 47}), &bmp);
    const FakeSensor sensor;
    InspectionChecker checker(kPath, sensor);
    EXPECT_FALSE(checker.fovFix());
}

TEST_F(InspectionCheckerTest, InputsAndOutputsBeyondTheSensor)
{
    const char* tests = "test LongTestToolName {\n"
                        "     param_input1 Blob1\n"
                        "     param_input2 signal_input5\n"
                        "     param_input3 signal_input4\n"
                        "     param_input4 signal_input-2\n"
                        "     param_output_number 9\n"
                        "}\n"
                        "test T2 {\n"
                        "     param_input1 signal_input77x\n"
                        "}\n";
    writeInspection(scriptFor(1, {0, 0, 639, 479}, "grayscale", tests), nullptr);
    const FakeSensor sensor;
    InspectionChecker checker(kPath, sensor);
    const std::vector<InspectionChecker::IoUsage> usages = checker.ioTest();
    EXPECT_EQ(usages, (std::vector<InspectionChecker::IoUsage>{{"LongTestToolName", 5}, {"LongTestToolName", 9}}));
}

TEST_F(InspectionCheckerTest, TimingIsClampedToTheSensor)
{
    writeInspection(scriptFor(1, {0, 0, 639, 479}), nullptr);
    const FakeSensor sensor;
    InspectionChecker checker(kPath, sensor);
    const std::map<InspectionChecker::TimingFixResult, int32_t> changed = checker.timingFix();
    EXPECT_EQ(changed, (std::map<InspectionChecker::TimingFixResult, int32_t>{
                           {InspectionChecker::EXPOSURE, 10}, {InspectionChecker::TRIGGER_DELAY, 0}}));
    EXPECT_TRUE(checker.timingFix().empty());
}

TEST_F(InspectionCheckerTest, ColourFixConvertsTheReferenceImage)
{
    const Image<unsigned char> grey = pattern(16, 8);
    const std::vector<unsigned char> bmp = bmpOf(grey);
    writeInspection(scriptFor(6, {0, 0, 15, 7}), &bmp);
    FakeSensor colour = sensorOf(752, 480, MICRON_CMOS_752_480_COLOR_IMAGER);
    colour.color = true;
    InspectionChecker toColour(kPath, colour);
    EXPECT_EQ(toColour.colorFix(), 1);
    BayerStartColor start = BAYER_GB;
    EXPECT_TRUE(toColour.isBayer(start));
    EXPECT_EQ(start, BAYER_B);
    unsigned char* bytes = nullptr;
    const int32_t size = toColour.getImage(bytes);
    std::unique_ptr<unsigned char[]> owned(bytes);
    // Every site of the mosaic takes one channel of a grey pixel: the same bytes.
    const Image<unsigned char> mosaic = imageOf(bytes, size);
    EXPECT_EQ(std::vector<unsigned char>(mosaic.pixels, mosaic.pixels + 128),
              std::vector<unsigned char>(grey.pixels, grey.pixels + 128));
    EXPECT_EQ(toColour.colorFix(), 0);

    writeInspection(scriptFor(6, {0, 0, 15, 7}, "bayer"), &bmp);
    const FakeSensor greySensor = sensorOf(752, 480, MICRON_CMOS_752_480_IMAGER);
    InspectionChecker toGrey(kPath, greySensor);
    EXPECT_EQ(toGrey.colorFix(), 2);
    EXPECT_FALSE(toGrey.isBayer(start));
    EXPECT_EQ(toGrey.colorFix(), 0);
}

TEST_F(InspectionCheckerTest, WritesTheMarkerWithoutAReferenceImage)
{
    auto model = modelOf(scriptFor(1, {0, 0, 639, 479}));
    const FakeSensor sensor;
    InspectionChecker checker(*model, sensor);
    EXPECT_TRUE(checker.timingFix().size() == 2);
    InspectionContainer out("/Tffs0/InspRoot/Out.ins", InspectionContainer::Replace);
    EXPECT_TRUE(checker.getContainer(out));
    out.closeContainer();
    InspectionContainer reread("/Tffs0/InspRoot/Out.ins");
    EXPECT_EQ(reread.GetDataBlockSize("RefImage1.bmp"), -1);
    EXPECT_EQ(reread.GetDataBlockSize("UseSramForRefImage"), 0);
    TclInterface script;
    ASSERT_NE(script.InitFromInspectionContainer(reread), nullptr);
    int32_t exposure = 0;
    EXPECT_TRUE(script.GetToolIntParam("thecamera", "param_exposure", exposure));
    EXPECT_EQ(exposure, 10);
}

TEST(InspectionCheckerStaticTest, LargestFieldsOfViewAndCentring)
{
    const struct {
        int32_t imager;
        tagRECT fov;
    } cases[] = {{0, {0, 0, 0, 0}},        {1, {0, 0, 639, 479}},   {2, {0, 0, 127, 99}},
                 {3, {0, 0, 1279, 1023}},  {4, {0, 0, 639, 479}},   {6, {0, 0, 751, 479}},
                 {9, {0, 0, 1279, 1023}},  {11, {0, 0, 751, 479}},  {12, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(InspectionChecker::getMaxFov(static_cast<LMSX_IMAGER_TYPE>(c.imager)) == c.fov) << c.imager;
    }
    EXPECT_TRUE(InspectionChecker::center({0, 0, 9, 9}, {0, 0, 99, 99}) == (tagRECT{45, 45, 54, 54}));
    EXPECT_TRUE(InspectionChecker::center({0, 0, 10, 10}, {0, 0, 99, 99}) == (tagRECT{45, 45, 54, 54}));
    EXPECT_STREQ(InspectionChecker::asTclString(BAYER_GR), "gr");
    EXPECT_EQ(InspectionChecker::asTclString(static_cast<BayerStartColor>(4)), nullptr);
}

}  // namespace inspection_checker_test
