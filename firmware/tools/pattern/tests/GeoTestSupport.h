#pragma once
// Helpers of the geometric search tests: the facade on the 640x480 CCD over
// the simulated device (assists fitted or not), and scenes drawn
// analytically with a test shape placed at known poses, so that the ground
// truth never passes through the search's own fixed-point transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "hal/tests/HalTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/GeoTool.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::geo_support {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr uint8_t kBackground = 40;
constexpr uint8_t kForeground = 200;

// A pose of the test shape: its origin in the image, the rotation in degrees
// (x toward y, the image's own sense) and the scale.
struct Pose {
    double x;
    double y;
    double degrees;
    double scale = 1.0;
};

// The test shape in its own frame: an L with a disc beside it (corners and a
// curve, no symmetry).
inline bool insideShape(double u, double v)
{
    const bool bar = u >= -30 && u <= 30 && v >= -25 && v <= -5;
    const bool leg = u >= -30 && u <= -5 && v >= -25 && v <= 25;
    const bool disc = (u - 15) * (u - 15) + (v - 12) * (v - 12) <= 81;
    return bar || leg || disc;
}

// Grey scene: background, shapes at the poses (4 x 4 samples per pixel),
// then optional extra rectangles (clutter) and background-coloured
// rectangles (occluders), given as x0, y0, x1, y1 inclusive.
struct Scene {
    std::vector<Pose> shapes;
    std::vector<std::array<int, 4>> clutter;
    std::vector<std::array<int, 4>> occluders;
};

inline std::vector<uint8_t> render(const Scene& scene, int w = kW, int h = kH)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, kBackground);
    // The shape lies within 40 units of its origin; only pixels near one of
    // the poses are sampled, so a scene costs a few shapes' areas and not
    // the whole view (the tests run unoptimised under the sanitizers).
    struct Placed {
        Pose pose;
        double c;
        double s;
    };
    std::vector<Placed> placed;
    for (const Pose& p : scene.shapes) {
        const double a = p.degrees * M_PI / 180.0;
        placed.push_back({p, std::cos(a), std::sin(a)});
    }
    const auto coverage = [&placed](int x, int y) {
        int covered = 0;
        for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
                const double px = x + (sx + 0.5) / 4.0 - 0.5;
                const double py = y + (sy + 0.5) / 4.0 - 0.5;
                for (const Placed& q : placed) {
                    const double dx = px - q.pose.x;
                    const double dy = py - q.pose.y;
                    // Inverse of the pose: rotate back, unscale.
                    const double u = (dx * q.c + dy * q.s) / q.pose.scale;
                    const double v = (-dx * q.s + dy * q.c) / q.pose.scale;
                    if (insideShape(u, v)) {
                        ++covered;
                        break;
                    }
                }
            }
        }
        return covered;
    };
    for (const Placed& q : placed) {
        const double reach = 40.0 * q.pose.scale + 2.0;
        const int x0 = std::max(0, static_cast<int>(std::floor(q.pose.x - reach)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(q.pose.x + reach)));
        const int y0 = std::max(0, static_cast<int>(std::floor(q.pose.y - reach)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(q.pose.y + reach)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                pixels[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(kBackground + (kForeground - kBackground) * coverage(x, y) / 16);
            }
        }
    }
    for (const auto& r : scene.clutter) {
        for (int y = r[1]; y <= r[3]; ++y) {
            for (int x = r[0]; x <= r[2]; ++x) {
                pixels[static_cast<size_t>(y) * w + x] = 150;
            }
        }
    }
    for (const auto& r : scene.occluders) {
        for (int y = r[1]; y <= r[3]; ++y) {
            for (int x = r[0]; x <= r[2]; ++x) {
                pixels[static_cast<size_t>(y) * w + x] = kBackground;
            }
        }
    }
    return pixels;
}

// Signed difference of two angles in degrees, folded into [-180, 180).
inline double angleDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d < -180.0) {
        d += 360.0;
    }
    if (d >= 180.0) {
        d -= 360.0;
    }
    return d;
}

// Teach parameters: the pattern rectangle centred on (cx, cy), search in
// the whole view, the full turn unless told.
inline TY_GEO_TOOL_PARAMS teachParams(int cx, int cy, int half = 40)
{
    TY_GEO_TOOL_PARAMS p;
    auto* region = new ROIData(tagRECT{0, 0, kW - 1, kH - 1});
    ROIData::RECTANGLE rect;
    rect.left = cx - half;
    rect.top = cy - half;
    rect.right = cx + half;
    rect.bottom = cy + half;
    region->SetROI(&rect);
    p.roi_mask_segments_ptr = region;
    p.mask_only_segments_ptr = nullptr;
    p.search_roi_left = 0;
    p.search_roi_top = 0;
    p.search_roi_right = kW - 1;
    p.search_roi_bottom = kH - 1;
    p.rotation_degree_ccw = -180;
    p.rotation_degree_cw = 180;
    p.top_search_level = 6;
    p.inspection_number = -1;
    return p;
}

// The facade on the 640x480 CCD with or without the engine assists.
class GeoFixture : public HalTest {
protected:
    void setUpFacade(bool assists)
    {
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "rbf";
        device().setHardwareAssists(assists);
        LMSXFileIO::DeleteInstance();
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
        hal = CamHal::Instance();
        ASSERT_NE(hal, nullptr);
    }
    void TearDown() override
    {
        // The search makes the tool image pool at this camera's size; a later
        // test would get it instead of one of its own.
        EXPECT_TRUE(ToolImagePool::deletePool());
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        LMSXFileIO::DeleteInstance();
        HalTest::TearDown();
    }
    void show(const std::vector<uint8_t>& pixels) { ASSERT_EQ(hal->putImageDirectly(pixels.data(), kW, kH, false), 0); }

    CamHal* hal = nullptr;
};

// The facade without assists and one search work object.
class GeoToolsFixture : public GeoFixture {
protected:
    void SetUp() override
    {
        GeoFixture::SetUp();
        setUpFacade(false);
        tools = std::make_unique<GeoSearchBasicTools>();
        ASSERT_TRUE(tools->buffersValid());
    }
    void TearDown() override
    {
        tools.reset();
        GeoFixture::TearDown();
    }
    std::unique_ptr<GeoSearchBasicTools> tools;
};

}  // namespace lmsx::test::geo_support
