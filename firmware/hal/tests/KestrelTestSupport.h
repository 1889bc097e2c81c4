#pragma once
// Helpers of the Kestrel head tests: the emulated camera head on the head
// link and its design files on the RAM disk; the head's power cycles run on
// the kernel tests' fast clock, so that they take no real time.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "HalTestSupport.h"
#include "sensorhw/CameraHead.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/ioLib.h"
#include "vxworks/tickLib.h"

namespace lmsx::test {

using HeadDesign = sensorhw::CameraHead::Design;

inline sensorhw::CameraHead& cameraHead() { return sensorhw::CameraHead::instance(); }

inline void writeRamDiskFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(volumeResolve(path.c_str()).value(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every design of the Kestrel heads on the RAM disk.
inline void writeHeadDesigns()
{
    writeRamDiskFile("/RamDisk0/HeadBoot.rbf", sensorhw::CameraHead::designImage(HeadDesign::Boot, false));
    writeRamDiskFile("/RamDisk0/HbIbis.rbf", sensorhw::CameraHead::designImage(HeadDesign::Ibis, false));
    writeRamDiskFile("/RamDisk0/HbMicron.rbf", sensorhw::CameraHead::designImage(HeadDesign::Micron, false));
    writeRamDiskFile("/RamDisk0/HbSony.rbf", sensorhw::CameraHead::designImage(HeadDesign::SonyFast, false));
    writeRamDiskFile("/RamDisk0/HbSony.bit", sensorhw::CameraHead::designImage(HeadDesign::SonySlow, true));
}

// A Kestrel head of the given name on the link, unpowered, with its designs on
// the RAM disk.
class KestrelHeadTest : public HalTest {
protected:
    void plugHead(const char* name)
    {
        const sensorhw::ImagerHeadInfo* info = sensorhw::ImagerHead::headByName(name);
        ASSERT_NE(info, nullptr) << name;
        cameraHead().install(nullptr);  // a new head, even of the same kind
        cameraHead().install(info);
    }
    void SetUp() override
    {
        HalTest::SetUp();
        writeHeadDesigns();
    }
    void TearDown() override
    {
        cameraHead().install(nullptr);
        HalTest::TearDown();
    }

    ktest::FastClock clock;
};

}  // namespace lmsx::test
