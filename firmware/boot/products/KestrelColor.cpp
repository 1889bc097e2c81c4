// The Kestrel Color product module.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::KESTREL_COLOR;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION = current_release::FirmwareVersion();

}  // namespace lmsx
