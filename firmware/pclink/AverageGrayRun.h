#pragma once
// One-shot run of the average grey tool over a region with masks, answered
// with the mean grey level, its standard deviation, the tool's success and
// status, and its histogram annotation.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1132: bytes R, R region-list entries, reject low, reject high; answers
// 11 bytes plus the annotation's encoded length.
void run_avggray_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
