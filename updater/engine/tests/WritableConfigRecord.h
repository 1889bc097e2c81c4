#pragma once
// The hardware configuration record as a writable archive, with defaults of
// its own: the tests and the fuzz seeds write sensor archives with it.
#include <string>

#include "engine/HardwareConfigArchive.h"

namespace flashlane_test {

class WritableConfigRecord : public flashlane::MappedFileArchive {
public:
    explicit WritableConfigRecord(const std::string& folder)
        : flashlane::MappedFileArchive(false, folder, "LMSX_SYS", flashlane::ArchiveVersion{0, 0, 0}),
          major(*this, "HWMajorVersion", 7),
          minor(*this, "HWMinorVersion", 0),
          build(*this, "HWBuildNumber", 0),
          platform(*this, "PlatformType", 1000),
          imager(*this, "ImagerType", 0),
          config(*this, "HWConfigID", -2),
          specials(*this, "SpecialsID", 0),
          reserved(*this, "ReservedID", 0),
          product(*this, "ProductID", flashlane::HardwareConfigArchive::kMaxProductText, "Vorn")
    {
    }
    flashlane::IntArchiveEntry major, minor, build, platform, imager, config, specials, reserved;
    flashlane::TextArchiveEntry product;
};

}  // namespace flashlane_test
