// The R8 MOOR 1.3 product module.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::R8_MOOR_13;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION = current_release::FirmwareVersion();

}  // namespace lmsx
