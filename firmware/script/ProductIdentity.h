#pragma once
// The identities of the product that this module needs from the start-up
// module: the hardware platform and the imager that the product carries.
// Start-up installs its source once the product is known; until then the
// default is the R8 platform with the 640 x 480 CCD.
// Plain C++: the updater compiles it too.
#include <cstdint>

#include "hal/LMSXPlatformType.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

struct ProductIdentity {
    LMSX_PLATFORM_TYPE platform;
    LMSX_IMAGER_TYPE imager;
};

using ProductIdentitySource = ProductIdentity (*)();

// Installs the source of the identities; null restores the default. Called
// by start-up before any task reads the identities.
void setProductIdentitySource(ProductIdentitySource source);

// The product's identities from the installed source.
ProductIdentity currentProductIdentity();

}  // namespace lmsx
