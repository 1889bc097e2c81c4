#pragma once
// The fixture of the line-scan, object and profile tool tests: the camera
// facade on the 640x480 CCD over the simulated device, a synthetic grey
// scene written into the engine's level-0 image (and served as the current
// image), and the tool image pool sized from the facade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "hal/tests/HalTestSupport.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/SubPixelCoverage.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::line_scan_support {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

class LineScanTest : public HalTest {
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "rbf";
        device().setHardwareAssists(true);
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
        hal = CamHal::Instance();
        ASSERT_NE(hal, nullptr);
        std::fill(pixels.begin(), pixels.end(), 0);
        ActiveImageSource::setCurrent(&source);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        ToolImagePool::deletePool();
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        HalTest::TearDown();
    }

    // Every pixel the share of its 4 x 4 sub-samples for which bright()
    // holds, between dark and light: edges land at sub-pixel positions.
    void paint(const std::function<bool(double, double)>& bright, uint8_t dark = 20, uint8_t light = 220)
    {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] =
                    inspection_test_support::subPixelCoverage(x, y, bright, dark, light);
            }
        }
        upload();
    }
    // The scene into the engine's level-0 image and the processor copy.
    void upload()
    {
        std::memcpy(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(0), pixels.size()), pixels.data(),
                    pixels.size());
        std::memcpy(hal->getCpuImagePtr(0), pixels.data(), pixels.size());
    }

    CamHal* hal = nullptr;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0);
    inspection_test_support::GreyImageSource source{kWidth, kHeight, pixels};
};

// The relocation record of a rotation by degrees about an origin, then a
// translation.
inline TY_TRANS_ROT_DATA transRot(double tx, double ty, double ox, double oy, float degrees)
{
    TY_TRANS_ROT_DATA r;
    r.translation_x = tx;
    r.translation_y = ty;
    r.rotation_origin_x = ox;
    r.rotation_origin_y = oy;
    r.rotation_in_degrees = degrees;
    r.cos_of_rotation = std::cos(degrees * 3.14159265358979f / 180.0f);
    r.sin_of_rotation = std::sin(degrees * 3.14159265358979f / 180.0f);
    return r;
}

}  // namespace lmsx::test::line_scan_support
