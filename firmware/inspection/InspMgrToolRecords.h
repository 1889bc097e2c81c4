#pragma once
// The records of the inspection manager command (the script's inspmgr
// object): its parameters, the results of the last iteration and the
// inspection-time statistics. The command fills them in the Tcl task; logged
// iterations keep copies, which the script write-back reads.
#include <cstdint>

#include "inspection/InspectMode.h"
#include "messaging/RwcConverter.h"
#include "runtime/portstead/SystemTimer.h"

namespace lmsx {

// The command's operation mode; numbered unlike TY_INSPECT_MODE.
enum InspMgrOperationMode : int32_t {
    INSPMGR_OPERATION_INSPECT = 0,
    INSPMGR_OPERATION_TEACH = 1,
    INSPMGR_OPERATION_EVALUATE = 2,
    INSPMGR_OPERATION_IDLE = 3,
};

struct TY_INSPMGR_TOOL_PARAMS {
    int32_t max_iterations = -1;
    int32_t capture_mode = 2112;  // 2110 pass .. 2116 remote fail
    int32_t operation_mode = INSPMGR_OPERATION_INSPECT;
    int32_t fail_hold_time = 0;
    int32_t trigger_delay = 0;
    int32_t capture_enabled = 0;
};

struct TY_INSPMGR_TOOL_RESULTS {
    int32_t fail_count = 0;
    int32_t pass_count = 0;
    int32_t total_count = 0;
    int32_t missed_trigger_count = 0;
    RwcConverter converter;  // the camera file's, copied
    int32_t active = 0;
    uint32_t elapsed_upper = 0;  // time base since the iteration started
    uint32_t elapsed_lower = 0;
    uint32_t inspection_time = 0;  // 100 us units
    TY_TIMESTAMP snapshot_time{};  // time base when the results were taken
    uint32_t cumulative_uptime = 0;
    int32_t inspection_success = 0;  // 1 pass, 0 fail
    TY_INSPECT_MODE inspection_mode = INSPECT_MODE_IDLE;
};

// Minimum and maximum inspection time, 100 us units.
struct TY_INSPMGR_TOOL_STATS {
    double inspection_time_min = 0.0;
    double inspection_time_max = 0.0;
};

}  // namespace lmsx
