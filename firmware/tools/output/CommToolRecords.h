#pragma once
// The communication tool's result and statistics records, as the script
// write-back reads them. The tool adds its output buffers to the result
// record.
#include <cstdint>
#include <list>

#include "script/StatusReport.h"
#include "tools/inspection/BaseTool.h"

namespace lmsx {

class CommToolBuffer;

struct TY_COMM_TOOL_RESULTS {
    int32_t success = 1;
    int32_t execution_time = 0;  // 100 us units
    // One buffer per output item, in item order (none in PLC mode). The
    // buffers belong to the tool that filled the record: a copy of the
    // record shares them and must not outlive that tool.
    std::list<CommToolBuffer*> buffers;
    StatusReport status;
};

// Minimum and maximum execution time, 100 us units.
using TY_COMM_TOOL_STATS = TY_TOOL_STATS;

}  // namespace lmsx
