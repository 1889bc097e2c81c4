#pragma once
// One-shot run of the bead tool along a polyline with masks and the bead's
// width rules, answered with the width figures, the good, narrow and wide
// stretches, the profile points and the tool's annotation.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1309: bytes, 37 + 8 N + 32 K long (N path points, K masks); answers
// 145 + 12 per stretch + 8 per profile point bytes plus the annotation, or
// status 2 when the tool does not initialise.
void run_bead_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
