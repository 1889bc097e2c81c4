#pragma once
// The camera facade of the benchmarks (and fuzz harnesses) that run tools
// on the engine: the R8 board with the given imager head over the simulated
// device, its hardware assists on, an FPGA image on flash.
#include <cstdio>

#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::bench {

// The facade singleton, or null when it does not come up. The bring-up's
// console lines are dropped: a benchmark's output is its table.
inline CamHal* bringUpEngineCamera(LMSX_IMAGER_TYPE type = SONY_CCD_640_480_IMAGER)
{
    if (FILE* f = ioFopen(PPC405GPIO_R8::kFpgaImage, "wb")) {
        std::fputs("rbf", f);
        std::fclose(f);
    }
    sensorhw::SensorDevice::instance().reset();
    sensorhw::SensorDevice::instance().setHardwareAssists(true);
    sensorhw::ImagerHead::instance().setHead(type);
    CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
    CamHal::m_PreInitImagerType = type;
    ConsoleCapture quiet;
    return CamHal::Instance();
}

}  // namespace lmsx::bench
