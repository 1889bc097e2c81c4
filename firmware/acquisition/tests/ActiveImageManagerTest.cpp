// The active image manager over the simulated imagers: the grey view of a
// grey imager, one FPGA conversion per frame on a colour imager (checked
// against the facade's software conversion of the same mosaic), and new
// sizes after a change of the field of view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcquisitionTestSupport.h"

namespace lmsx::active_image_manager_test {

using test::acquisition_support::AcquisitionTest;
using test::camhal_support::makePicture;

class ActiveImageManagerTest : public AcquisitionTest {};

TEST_F(ActiveImageManagerTest, GreyImagerShowsLevelZero)
{
    bringUpFacade(SONY_CCD_640_480_IMAGER);
    addImage("a.bmp", makePicture(640, 480, true, 1));
    newFrame();
    ConsoleCapture console;
    ActiveImageManager* manager = ActiveImageManager::getInstance();
    EXPECT_TRUE(manager->isGrayImageAvailable());
    EXPECT_FALSE(manager->isRGBImageAvailable());
    EXPECT_FALSE(manager->isBayerImageAvailable());
    Image<unsigned char>& grey = manager->getGrayImage();
    EXPECT_EQ(grey.pixels, hal->getCpuImagePtr(0));
    EXPECT_EQ(grey.width, 640);
    EXPECT_EQ(grey.height, 480);
    EXPECT_FALSE(grey.ownsPixels);
    EXPECT_EQ(console.text(), "");

    tagRECT fov{100, 50, 419, 289};
    hal->setCurrentFov(fov);
    newFrame();
    EXPECT_EQ(manager->getGrayImage().width, 320);
    EXPECT_EQ(manager->getGrayImage().height, 240);
}

class ColourImager : public AcquisitionTest {
protected:
    void SetUp() override
    {
        AcquisitionTest::SetUp();
        bringUpFacade(MICRON_CMOS_752_480_COLOR_IMAGER);
        addImage("a.bmp", makePicture(752, 480, false, 2));
        addImage("b.bmp", makePicture(752, 480, false, 3));
    }

    // The facade's software conversion of the mosaic now in level 0.
    void expectSoftwareConversion(const Image<RGBPixel>& rgb, const Image<unsigned char>& grey)
    {
        const size_t pixels = size_t(rgb.width) * size_t(rgb.height);
        std::vector<unsigned char> planes(3 * pixels);
        std::vector<unsigned char> expectedGrey(pixels);
        hal->bayer2RgbgSw(planes.data(), expectedGrey.data());
        ASSERT_EQ(size_t(grey.width) * size_t(grey.height), pixels);
        for (size_t i = 0; i < pixels; ++i) {
            ASSERT_EQ(rgb.pixels[i].red, planes[i]) << i;
            ASSERT_EQ(rgb.pixels[i].green, planes[pixels + i]) << i;
            ASSERT_EQ(rgb.pixels[i].blue, planes[2 * pixels + i]) << i;
            ASSERT_EQ(grey.pixels[i], expectedGrey[i]) << i;
        }
    }
};

TEST_F(ColourImager, OneConversionPerFrame)
{
    newFrame();
    ActiveImageManager* manager = ActiveImageManager::getInstance();
    EXPECT_TRUE(manager->isRGBImageAvailable());
    EXPECT_TRUE(manager->isBayerImageAvailable());
    BayerImage& bayer = manager->getBayerImage();
    EXPECT_EQ(bayer.pixels, hal->getCpuImagePtr(0));
    EXPECT_EQ(bayer.getStartColor(), hal->getBayerStartColorForCurrentFOV());
    Image<RGBPixel>& rgb = manager->getRGBImage();
    Image<unsigned char>& grey = manager->getGrayImage();
    ASSERT_EQ(rgb.width, 752);
    ASSERT_EQ(rgb.height, 480);
    expectSoftwareConversion(rgb, grey);

    // Within the frame nothing is converted again: a mark stays.
    rgb.pixels[0] = RGBPixel(1, 2, 3);
    grey.pixels[0] = 9;
    EXPECT_EQ(manager->getRGBImage().pixels[0].blue, 3);
    EXPECT_EQ(manager->getGrayImage().pixels[0], 9);
    // The next frame is converted afresh.
    newFrame();
    expectSoftwareConversion(manager->getRGBImage(), manager->getGrayImage());
}

TEST_F(ColourImager, FieldOfViewChange)
{
    newFrame();
    ActiveImageManager* manager = ActiveImageManager::getInstance();
    manager->getRGBImage();
    tagRECT fov{101, 41, 300, 140};
    ASSERT_NE(hal->setCurrentFov(fov), 2);
    newFrame();
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getDecimatedFov(0, width, height);
    Image<RGBPixel>& rgb = manager->getRGBImage();
    EXPECT_EQ(rgb.width, static_cast<int32_t>(width));
    EXPECT_EQ(rgb.height, static_cast<int32_t>(height));
    EXPECT_EQ(manager->getGrayImage().width, static_cast<int32_t>(width));
    EXPECT_EQ(manager->getBayerImage().height, static_cast<int32_t>(height));
    EXPECT_EQ(manager->getBayerImage().getStartColor(), hal->getBayerStartColorForCurrentFOV());
    expectSoftwareConversion(rgb, manager->getGrayImage());
}

}  // namespace lmsx::active_image_manager_test
