#pragma once
// One-shot runs of the edge tool and the object tool along a straight line
// (region type 0, a 16-bit request) or an elliptical arc (region type 1, a
// 32-bit request with float fields), answered with the line profile, the
// halved edge-strength profile and the edges or objects found.
#include <cstdint>

#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

constexpr int32_t EDGE_TOOL_ROI_TYPE_LINE = 0;
constexpr int32_t EDGE_TOOL_ROI_TYPE_ARC = 1;

// 1130 and 1301: answers 1130 with 13 + P + S + 9 N bytes.
void run_edge_tool(CommsMgr& comms, int32_t regionType);
// 1131 and 1302: answers 1131 with 29 + P + S + 13 N bytes.
void run_object_tool(CommsMgr& comms, int32_t regionType);

}  // namespace lmsx::pclink
