#pragma once
// Whether a blob type searches by a colour model rather than by grey
// threshold: the tool's set-up, teach and run all ask it.
#include <cstdint>

#include "tools/inspection/BlobToolTypes.h"

namespace lmsx {

inline bool isColorType(int32_t type) { return type == BLOB_COLOR || type == BLOB_INVERTED_COLOR; }

}  // namespace lmsx
