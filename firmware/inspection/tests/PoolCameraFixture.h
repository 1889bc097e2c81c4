#pragma once
// The camera facade of the simulated 640 x 480 CCD as CamHal::Instance(),
// which the inspection image pool takes its largest field of view from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hal/tests/CamHalTestSupport.h"
#include "inspection/InspImgPool.h"

namespace lmsx::inspection_test {

constexpr uint32_t kFovWidth = 640;
constexpr uint32_t kFovHeight = 480;

class PoolCameraTest : public test::camhal_support::CamHalInstanceTest {
protected:
    // Takes every buffer the pool gives; each is filled whole.
    static std::vector<uint8_t*> drain(InspImgPool& pool, size_t bytes)
    {
        std::vector<uint8_t*> taken;
        while (uint8_t* buffer = pool.getImageBuffer()) {
            std::memset(buffer, 0x5A, bytes);
            taken.push_back(buffer);
        }
        return taken;
    }
};

}  // namespace lmsx::inspection_test
