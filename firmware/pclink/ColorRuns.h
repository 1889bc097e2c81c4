#pragma once
// One-shot runs of the two colour tools on the current colour image: the
// colour match, whose reference model its initialisation teaches from the
// same region, and the average colour of a region with masks. Both answer
// their figures in mixed byte orders followed by the tool's annotation.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1290: words R, R word-form region entries, the reference-inspection
// field, the match percent threshold and the brightness tolerance; answers
// 40 bytes plus the annotation.
void run_colormatch_tool(CommsMgr& comms);

// 1308: bytes R (big-endian), R area-region records (the first the region,
// the others masks), the colour space, the lower and upper reject levels;
// answers 60 bytes plus the annotation.
void run_average_color_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
