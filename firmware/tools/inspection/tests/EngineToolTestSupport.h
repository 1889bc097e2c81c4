#pragma once
// Test images for the image tools, and a fixture for tools that sample
// through the engine assists: the camera facade over the simulated 640 x 480
// CCD as CamHal::Instance(), a sized tool image pool, and a grey picture
// that is both the engine's level 0 and the active grey image.
#include <gtest/gtest.h>

#include "hal/tests/CamHalTestSupport.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/GreyImageSource.h"

namespace lmsx {
namespace inspection_test_support {

class EngineToolTest : public test::camhal_support::CamHalTest {
protected:
    static constexpr int kW = 640;
    static constexpr int kH = 480;

    void SetUp() override
    {
        CamHalTest::SetUp();
        test::device().setHardwareAssists(engineAssists);
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        ToolImagePool::getInstance(kW, kH, false);
        ActiveImageSource::setCurrent(&images);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    // The picture drawn into images.gray becomes the engine's level 0.
    void showPicture() { ASSERT_EQ(hal->putImageDirectly(images.gray.pixels, kW, kH, false), 0); }

    GreyImageSource images{kW, kH, 0};
    // Whether the device reports its assists (the image-processing engine
    // among them); a derived fixture sets it in its constructor.
    bool engineAssists = false;
};

}  // namespace inspection_test_support
}  // namespace lmsx
