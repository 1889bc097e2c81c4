#pragma once
// The inspection mode that the inspection manager keeps and that logged
// iterations and the script's result lines record. The numbering differs
// from the inspection manager command's operation mode and from the camera
// modes.
#include <cstdint>

namespace lmsx {

enum TY_INSPECT_MODE : int32_t {
    INSPECT_MODE_INSPECT = 0,
    INSPECT_MODE_EVALUATE = 1,
    INSPECT_MODE_TEACH = 2,
    INSPECT_MODE_IDLE = 3,
    INSPECT_MODE_REMOTE_TEACH = 4,
};

}  // namespace lmsx
