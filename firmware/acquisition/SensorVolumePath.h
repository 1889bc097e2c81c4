#pragma once
// Names of image and log files that come from outside (the PC, the camera
// file, the console) may only name files on the volumes of the sensor's data
// root: the flash, the RAM disk and the boot host's device (a name without a
// volume lies on the flash). Names that climb out of a volume, other devices
// and the serial devices are refused.
namespace lmsx {

bool isSensorVolumePath(const char* name);

}  // namespace lmsx
