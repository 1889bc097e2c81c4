// The oldest platform's product module, Vorn, of the older release: its own
// firmware version, protocol version and release label. The release constants
// are constant-initialised so that the firmware version built from them when
// the module loads finds them set.
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"

namespace lmsx {

constinit const int32_t VersionManager::CAMERA_PROTOCOL_VERSION = 12;
constinit const char* const VersionManager::RELEASE_LABEL = "2007R1B";
constinit const char* const VersionManager::BUILD_SUFFIX = "";

const ProductID& ProductManager::ID = ProductID::R7_VORN;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION(2, 1, 2, VersionManager::BUILD_SUFFIX,
                                                          VersionManager::CAMERA_PROTOCOL_VERSION);

}  // namespace lmsx
