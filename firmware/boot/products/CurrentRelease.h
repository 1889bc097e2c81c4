#pragma once
// The current release, shared by every current product module: its product
// files build the firmware version with FirmwareVersion(), and
// CurrentRelease.cpp defines the release's protocol version, label and build
// suffix. The oldest platform's module (R7Vorn) has a release of its own.
#include <cstdint>

#include "boot/product/VersionManager.h"

namespace lmsx::current_release {

constexpr int32_t kMajor = 2;
constexpr int32_t kMinor = 7;
constexpr int32_t kBuild = 1;

// The firmware version of the release. Reads the release constants, which
// are constant-initialised, so it may run from any module initialiser.
inline LMSXVersionObject FirmwareVersion()
{
    return LMSXVersionObject(kMajor, kMinor, kBuild, VersionManager::BUILD_SUFFIX,
                             VersionManager::CAMERA_PROTOCOL_VERSION);
}

}  // namespace lmsx::current_release
