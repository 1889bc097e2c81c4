#pragma once
// Helpers of the acquisition services' tests: the facade over the simulated
// device as the singleton, a frame number the test advances, and the
// services' singletons dropped after each test (they hold the facade).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/Decimator.h"
#include "acquisition/FileOps.h"
#include "acquisition/FrameNumber.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "hal/tests/CamHalTestSupport.h"

namespace lmsx::test::acquisition_support {

inline std::atomic<int32_t> frameNumber{0};
inline int32_t readFrameNumber() { return frameNumber.load(); }

inline void dropServices()
{
    delete Decimator::ourGrayInstance;
    Decimator::ourGrayInstance = nullptr;
    delete Decimator::ourBayerInstance;
    Decimator::ourBayerInstance = nullptr;
    delete ActiveImageManager::ourInstance;
    ActiveImageManager::ourInstance = nullptr;
    delete VideoBuf::mInstance_;
    VideoBuf::mInstance_ = nullptr;
    delete FileOps::mInstance_;
    FileOps::mInstance_ = nullptr;
    delete SysStat::mInstance_;
    SysStat::mInstance_ = nullptr;
}

// The facade of one imager as CamHal::Instance(), frame 0.
class AcquisitionTest : public camhal_support::CamHalTest {
protected:
    void SetUp() override
    {
        CamHalTest::SetUp();
        frameNumber = 0;
        setFrameNumberGetter(readFrameNumber);
    }
    void TearDown() override
    {
        dropServices();
        setFrameNumberGetter(nullptr);
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    CamHal* bringUpFacade(LMSX_IMAGER_TYPE type)
    {
        CamHal::mInstance_ = bringUp(type);
        return hal;
    }

    // One capture into level 0 and a new frame number, as the camera task makes it.
    void newFrame()
    {
        ASSERT_TRUE(hal->waitForNewImage());
        ++frameNumber;
    }

    // What the volumes hold at a sensor name, as the host sees it.
    std::string hostPath(const char* name) const { return volumeResolve(name).value(); }
};

}  // namespace lmsx::test::acquisition_support
