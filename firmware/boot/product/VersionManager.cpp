// The fixed reference versions every product module carries. The firmware
// version and the release's protocol, label and suffix come from the
// product module's release (its product file and release constants).
#include "boot/product/VersionManager.h"

namespace lmsx {

const LMSXVersionObject VersionManager::OBSOLETE_CAMERA_SW_VERSION_A(999, 999, 999, "", 0);
const LMSXVersionObject VersionManager::OBSOLETE_CAMERA_SW_VERSION_B(999, 999, 998, "", 0);
const LMSXVersionObject VersionManager::FINAL_LEGACY_CAMERA_SW_VERSION(1, 2, 1, "", 0);
const LMSXVersionObject VersionManager::FINAL_LEGACY_CAMERA_HW_VERSION(1, 0, 0, "", 0);

}  // namespace lmsx
