#pragma once
// The product the boot information file reports. DumpVersionInfo itself is
// declared with the product manager, whose module the loader finds it in.
#include "boot/modloader/ProductID.h"

namespace lmsx {

// The barcode variant of six base products when its product module file is
// in the working directory ("/Tffs0/"), otherwise the running product itself.
// Products are told apart by their texts.
const ProductID& ReportedProduct(const ProductID& running);

}  // namespace lmsx
