#pragma once
// One-shot run of the locate tool along a strip between two points,
// answered with the edge's location, the rotation it would export and the
// strip's grey and halved edge-strength profiles.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1121: a 12-element 16-bit request; answers 17 + P + S bytes.
void run_locate_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
