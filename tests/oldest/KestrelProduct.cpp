// A product module of the plain Kestrel product, of the current release: no
// deliverable carries it, but a Kestrel sensor is what a Vorn backup's
// inspections are adapted for when they are restored.
#include "boot/product/ProductManager.h"
#include "boot/products/CurrentRelease.h"

namespace lmsx {

const ProductID& ProductManager::ID = ProductID::KESTREL;
const LMSXVersionObject VersionManager::CAMERA_SW_VERSION = current_release::FirmwareVersion();

}  // namespace lmsx
