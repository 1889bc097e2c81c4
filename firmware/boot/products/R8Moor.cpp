// The R8 MOOR product module.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::R8_MOOR;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION = current_release::FirmwareVersion();

}  // namespace lmsx
