// The colour match tool on synthetic colour images: a reference and a
// changed image, the brightness band, the field-of-view test, and the
// reference image stored in an inspection container.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ColorMatchTool.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace color_match_tool_test {

// Both sides are even, so the 2 by 2 mosaic cells fit whole; valid columns run from 0 to 31 and
// rows from 0 to 23.
constexpr int kW = 32;
constexpr int kH = 24;

// Stands in for the imager. The grey image is derived from the colour one, so whatever changes rgb
// must also call updateGray, as fill and putImage do; otherwise the tool would see two images that
// disagree.
class FakeColorCamera : public ActiveImageSource {
public:
    Image<RGBPixel> rgb{kW, kH};
    Image<unsigned char> gray{kW, kH};
    // When false, getRGBImage returns null while the grey image stays available, which is how a
    // grey sensor is imitated.
    bool colour = true;
    // Counts accepted images only, so a test can tell whether initialising the tool pushed a
    // stored image into the camera.
    int puts = 0;

    const Image<unsigned char>* getGrayImage() override { return &gray; }
    const Image<RGBPixel>* getRGBImage() override { return colour ? &rgb : nullptr; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = kW;
        h = kH;
        return true;
    }
    bool putImage(const unsigned char* bayer, int32_t w, int32_t h) override
    {
        // The images have a fixed size, so any other size is refused before the count or the
        // pixels change.
        if (w != kW || h != kH) {
            return false;
        }
        ++puts;
        const BayerImage mosaic(DEFAULT_BAYER_START_COLOR, w, h, bayer);
        bayerToRGB(mosaic, rgb);
        updateGray();
        return true;
    }
    // The parameter hides the member flag of the same name, so filling never alters whether the
    // camera counts as a colour one.
    void fill(RGBPixel colour)
    {
        std::fill(rgb.pixels, rgb.pixels + kW * kH, colour);
        updateGray();
    }
    void updateGray()
    {
        for (int i = 0; i < kW * kH; ++i) {
            // Uses the same function as the expected brightness values in the tests, so those can
            // be compared exactly.
            gray.pixels[i] = computeGrayLevel(rgb.pixels[i]);
        }
    }
};

// The mosaic a colour imager with the default start colour makes of a
// plain colour: cell G B / R G.
BayerImage mosaicOf(RGBPixel c)
{
    BayerImage image(DEFAULT_BAYER_START_COLOR, kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool evenX = x % 2 == 0;
            const bool evenY = y % 2 == 0;
            // Green sits where column and row have the same parity. Pixel (0,0) is green, (1,0)
            // blue, (0,1) red and (1,1) green.
            image.pixels[y * kW + x] = evenX == evenY ? c.green : (evenY ? c.blue : c.red);
        }
    }
    return image;
}

const RGBPixel kRed(190, 50, 40);
const RGBPixel kBlue(40, 60, 190);

class ColorMatchToolTest : public testing::Test {
protected:
    // Declared first and so destroyed last, after the camera and the tool.
    TempDataRoot root_;
    FakeColorCamera camera;
    ColorMatchTool tool{"match"};

    void SetUp() override
    {
        camera.fill(kRed);
        ActiveImageSource::setCurrent(&camera);
    }
    // Runs before the fixture's members are destroyed, so the current source never points at a
    // dead camera.
    void TearDown() override { ActiveImageSource::setCurrent(nullptr); }

    // Replaces the tool's region with a new heap object. The old one is deleted first, which is
    // harmless when it is null, and the parameters hold the new one from then on. This lets a test
    // call it repeatedly, as the brightness loop does.
    void setRegion(int l, int t, int r, int b)
    {
        auto* region = new ROIData(tagRECT{0, 0, kW - 1, kH - 1});
        ROIData::RECTANGLE rect;
        rect.left = l;
        rect.top = t;
        rect.right = r;
        rect.bottom = b;
        region->SetROI(&rect);
        ColorMatchToolParams& p = *tool.GetParamsPtr();
        delete p.region;
        p.region = region;
    }
    // Writes a container holding a single block; number 7 gives Insp0007.ins. With no image the
    // block is one zero byte, enough for tests where only the block's name matters. It returns
    // void because the ASSERT macros require that.
    void writeContainer(int n, const char* block, const BayerImage* image)
    {
        ioMkdir("/Tffs0/InspRoot");  // may exist already
        char path[64];
        std::snprintf(path, sizeof path, "/Tffs0/InspRoot/Insp0%03d.ins", n);
        InspectionContainer container(path, InspectionContainer::Replace);
        std::vector<unsigned char> bytes(1, 0);
        if (image != nullptr) {
            bytes.resize(computeImageFileSize(*image, IMAGE_FILE_BMP));
            ASSERT_EQ(writeImageToBuffer(*image, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                         IMAGE_FILE_BMP),
                      0);
        }
        ASSERT_TRUE(container.WriteDataBlock(block, bytes.data(),
                                             static_cast<int32_t>(bytes.size()), false));
        // Closed explicitly so that a failed close is reported here, before the tool tries to read
        // the container.
        ASSERT_TRUE(container.closeContainer());
    }
};

TEST_F(ColorMatchToolTest, TheReferenceMatchesAndAChangedColourDoesNot)
{
    setRegion(4, 4, 20, 16);
    // The region has to be set first, since the reference is learned from the red image the camera
    // shows at this moment.
    tool.Initialize();
    ASSERT_TRUE(tool.IsInitialized());
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool.Execute(&identity));
    const ColorMatchToolResults& r = *tool.GetResultsPtr();
    EXPECT_EQ(r.matchPercent, 100);
    EXPECT_TRUE(tool.GetTestResult());
    EXPECT_STREQ(r.resultText, "MATCH");
    EXPECT_EQ(r.brightness, computeGrayLevel(kRed));
    EXPECT_EQ(r.referenceBrightness, computeGrayLevel(kRed));
    // The plain offsets of 30 hold because this reference is far enough from 0 and 255 that
    // neither limit is clamped.
    EXPECT_EQ(r.brightnessLowerLimit, r.referenceBrightness - 30);
    EXPECT_EQ(r.brightnessUpperLimit, r.referenceBrightness + 30);

    camera.fill(kBlue);
    ASSERT_TRUE(tool.Execute(&identity));
    EXPECT_LT(tool.GetResultsPtr()->matchPercent, 50);
    EXPECT_FALSE(tool.GetTestResult());
    EXPECT_STREQ(tool.GetResultsPtr()->resultText, "NO_MATCH");
    int value = 0;
    // The return value says the result could be fetched; the failed match itself is the 0 in
    // value.
    EXPECT_TRUE(tool.GetResult(TR_RESULT_COLOR_MATCH_TEST_RESULT, value, 0));
    EXPECT_EQ(value, 0);

    // Remote teach takes the changed colour as the new reference.
    tool.RemoteTeach(&identity);
    // The camera still shows blue, so a full match here proves the reference changed and not the
    // image.
    ASSERT_TRUE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->matchPercent, 100);
}

TEST_F(ColorMatchToolTest, TheBrightnessBand)
{
    struct Case {
        const char* name;
        RGBPixel reference;
        RGBPixel run;
        int tolerance;
        bool match;
    };
    // The first run colour is exactly half its reference (190, 50, 40 to 95, 25, 20), so the
    // colour ratios agree and only the brightness band can reject it. In the last case a grey
    // level near 240 plus 30 would pass 255, so the upper limit stops there.
    const Case cases[] = {
        {"same chromaticity, darker, tolerance 0", RGBPixel(190, 50, 40), RGBPixel(95, 25, 20), 0,
         false},
        {"same image, tolerance 0", RGBPixel(190, 50, 40), RGBPixel(190, 50, 40), 0, true},
        {"dark reference clamps at 0", RGBPixel(12, 8, 8), RGBPixel(12, 8, 8), 30, true},
        {"bright reference clamps at 255", RGBPixel(240, 240, 235), RGBPixel(240, 240, 235), 30,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.fill(c.reference);
        setRegion(4, 4, 20, 16);
        // The tool is shared by all cases, so each one sets its tolerance again and initialises
        // anew, with the reference colour shown before Initialize and the run colour after it.
        tool.GetParamsPtr()->brightnessTolerance = c.tolerance;
        tool.Initialize();
        ASSERT_TRUE(tool.IsInitialized());
        camera.fill(c.run);
        TY_TRANS_ROT_DATA identity;
        ASSERT_TRUE(tool.Execute(&identity));
        const ColorMatchToolResults& r = *tool.GetResultsPtr();
        EXPECT_EQ(r.brightnessLowerLimit, std::max(0, r.referenceBrightness - c.tolerance));
        EXPECT_EQ(r.brightnessUpperLimit, std::min(255, r.referenceBrightness + c.tolerance));
        EXPECT_EQ(tool.GetTestResult(), c.match);
    }
    // Checks the clamp with a literal value. It depends on the bright case being the last in the
    // table.
    EXPECT_EQ(tool.GetResultsPtr()->brightnessUpperLimit, 255);
}

TEST_F(ColorMatchToolTest, ASaturatedRegionWarnsAndStillRuns)
{
    camera.fill(RGBPixel(250, 250, 250));
    setRegion(4, 4, 20, 16);
    tool.Initialize();
    TY_TRANS_ROT_DATA identity;
    EXPECT_TRUE(tool.Execute(&identity));
    // Tested as a bit, so other status bits may be set as well; the warning does not make Execute
    // fail.
    EXPECT_TRUE(tool.GetResultsPtr()->status & CM_STATUS_CHANNEL_SATURATED);
    EXPECT_STREQ(ColorMatchTool::statusText(CM_STATUS_CHANNEL_SATURATED),
                 "Warning: channel saturated");
    EXPECT_STREQ(ColorMatchTool::statusText(0xC0), "Unknown status");
}

TEST_F(ColorMatchToolTest, EarlyFailures)
{
    TY_TRANS_ROT_DATA identity;
    // No Initialize has run yet, so Execute must refuse and say why in the status.
    EXPECT_FALSE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->status, CM_STATUS_NOT_INITIALIZED);

    setRegion(4, 4, 20, 16);
    tool.Initialize();
    // Changed after Initialize, so it is Execute that has to catch the bad value; 101 is just past
    // a full percentage.
    tool.GetParamsPtr()->matchPercentThreshold = 101;
    EXPECT_FALSE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->status, CM_STATUS_INVALID_INPUTS);
    EXPECT_FLOAT_EQ(tool.GetExecTime(), 0.0f);
    EXPECT_STREQ(tool.GetResultsPtr()->resultText, "NO_MATCH");
    // Back to a valid threshold, leaving the tolerance of 256, one past the grey range, as the
    // only bad input.
    tool.GetParamsPtr()->matchPercentThreshold = 100;
    tool.GetParamsPtr()->brightnessTolerance = 256;
    EXPECT_FALSE(tool.Execute(&identity));
    EXPECT_EQ(tool.GetResultsPtr()->status, CM_STATUS_INVALID_INPUTS);

    camera.colour = false;  // a grey sensor never initialises
    tool.Initialize();
    EXPECT_FALSE(tool.IsInitialized());
}

TEST_F(ColorMatchToolTest, CornersMustStayOnTheLastColumn)
{
    setRegion(4, 4, 20, 16);
    tool.Initialize();
    // The corners are read back from the region, so the test does not rely on how the rectangle's
    // edges map to corner points.
    const ROIData::CARTESIAN_POINT_FLOAT* corners =
        tool.GetParamsPtr()->region->get_bounding_points();
    float maxX = corners[0].x;
    for (int i = 1; i < 4; ++i) {
        maxX = std::max(maxX, corners[i].x);
    }
    TY_TRANS_ROT_DATA shift;
    // If the rightmost corner were at 20, the shift would be 11 and put it on column 31; one more
    // puts it on 32, which is outside.
    shift.translation_x = (kW - 1) - maxX;  // a corner on the last column
    EXPECT_TRUE(tool.check_roi(&shift));
    shift.translation_x += 1.0;  // on column W: off the image
    EXPECT_FALSE(tool.check_roi(&shift));
    EXPECT_FALSE(tool.Execute(&shift));
    EXPECT_EQ(tool.GetResultsPtr()->status, CM_STATUS_ROI_OUT_OF_BOUNDS);
}

TEST_F(ColorMatchToolTest, TheStoredReferenceImageBecomesTheReference)
{
    const BayerImage blue = mosaicOf(kBlue);
    writeContainer(7, "RefImage1.bmp", &blue);
    setRegion(4, 4, 20, 16);
    tool.GetParamsPtr()->referenceInspection = 7;
    tool.Initialize();
    ASSERT_TRUE(tool.IsInitialized());
    // The camera showed red until now, so the one accepted image shows that the stored blue mosaic
    // went through it.
    EXPECT_EQ(camera.puts, 1);

    TY_TRANS_ROT_DATA identity;
    // Initialising left the stored image in the camera, so red must be put back to get a mismatch.
    camera.fill(kRed);
    ASSERT_TRUE(tool.Execute(&identity));
    EXPECT_FALSE(tool.GetTestResult());
    // Sent as a mosaic instead of a plain fill, so the live image passes through the same colour
    // conversion as the reference.
    camera.putImage(blue.pixels, kW, kH);
    ASSERT_TRUE(tool.Execute(&identity));
    EXPECT_TRUE(tool.GetTestResult());
}

TEST_F(ColorMatchToolTest, AMissingReferenceFailsUnlessTheMemoryImageIsNamed)
{
    setRegion(4, 4, 20, 16);
    tool.GetParamsPtr()->referenceInspection = 8;  // no container at all
    tool.Initialize();
    EXPECT_FALSE(tool.IsInitialized());

    writeContainer(7, "Other.bmp", nullptr);  // no reference block, no marker
    tool.GetParamsPtr()->referenceInspection = 7;
    tool.Initialize();
    EXPECT_FALSE(tool.IsInitialized());
    // Neither failed attempt may have put an image into the camera.
    EXPECT_EQ(camera.puts, 0);

    // The block holds just one zero byte, so its name alone makes the difference: the same tool
    // and parameters that failed above now initialise.
    writeContainer(7, ColorMatchTool::SRAM_REFERENCE_MARKER, nullptr);
    tool.Initialize();
    EXPECT_TRUE(tool.IsInitialized());
}

}  // namespace color_match_tool_test
}  // namespace lmsx
