// The R8 FENN product module.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::R8_FENN;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION = current_release::FirmwareVersion();

}  // namespace lmsx
