#pragma once
// The modes and requests the inspection manager keeps, with the values the
// PC link, the serial console and the script bindings use.
#include <cstdint>

#include "inspection/InspectMode.h"
#include "storage/LMSXFileIOTypes.h"

namespace lmsx {

enum TY_ITERATION_MODE : int32_t {
    AUTO_ITERATION_MODE = 0,
    // Each iteration waits for a step command (1123).
    MANUAL_ITERATION_MODE = 1,
};

// Which iteration is captured for the PC.
enum TY_CAPTURE_MODE : int32_t {
    CAPTURE_NEXT = 0,
    CAPTURE_NEXT_PASS = 1,
    CAPTURE_NEXT_FAIL = 2,
    CAPTURE_NONE = 3,
    CAPTURE_NEXT_REMOTE = 4,
    CAPTURE_NEXT_REMOTE_PASS = 5,
    CAPTURE_NEXT_REMOTE_FAIL = 6,
};

// Which iterations enter the inspection log: the camera file's values.
using TY_INSP_LOG_MODE = TY_FILEIO_INSP_LOG_MODE;

enum tagIMAGE_CACHE_REQUEST_TYPE : int32_t {
    CACHE_IMAGE = 0,
    RESTORE_IMAGE = 1,
    DISCARD_IMAGE = 2,
};

}  // namespace lmsx
