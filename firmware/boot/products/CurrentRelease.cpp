// The release constants of the current product modules. Constant-initialised,
// so that each product file's firmware version, built when the module loads,
// finds them set whatever the order of the module's initialisers.
#include "boot/product/VersionManager.h"

namespace lmsx {

constinit const int32_t VersionManager::CAMERA_PROTOCOL_VERSION = 24;
constinit const char* const VersionManager::RELEASE_LABEL = "2011R1A";
constinit const char* const VersionManager::BUILD_SUFFIX = "";

}  // namespace lmsx
