// The R8 QUAY product module of the release after the current one: update
// media that carry it show whether an update really brought new firmware,
// since the sensor reports the version its product module holds.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::R8_QUAY;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION =
    LMSXVersionObject(current_release::kMajor, current_release::kMinor, current_release::kBuild + 1,
                      VersionManager::BUILD_SUFFIX, VersionManager::CAMERA_PROTOCOL_VERSION);

}  // namespace lmsx
