#pragma once
// The release constants of this build: the firmware version (built by each
// product module's product file), the PC protocol version, the release label
// and fixed reference versions.
#include "boot/product/LMSXVersionObject.h"

namespace lmsx {

class VersionManager {
public:
    static const LMSXVersionObject CAMERA_SW_VERSION;
    static const int32_t CAMERA_PROTOCOL_VERSION;
    static const char* const RELEASE_LABEL;
    static const char* const BUILD_SUFFIX;
    static const LMSXVersionObject OBSOLETE_CAMERA_SW_VERSION_A;
    static const LMSXVersionObject OBSOLETE_CAMERA_SW_VERSION_B;
    static const LMSXVersionObject FINAL_LEGACY_CAMERA_SW_VERSION;
    static const LMSXVersionObject FINAL_LEGACY_CAMERA_HW_VERSION;
};

}  // namespace lmsx
