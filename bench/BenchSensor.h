#pragma once
// The simulated R8 sensor with the 640x480 CCD under the benchmarks that
// bring firmware tasks up: the device reset, an FPGA image on the RAM disk
// and the camera hardware facade made (quietly). Call with a data root set.
#include <fstream>

#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::bench {

inline void bringUpR8Hal()
{
    sensorhw::SensorDevice::instance().reset();
    sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
    std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
    CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
    ConsoleCapture quiet;
    CamHal::mInstance_ = new CamHal();
}

}  // namespace lmsx::bench
