#pragma once
// One-shot run of the profile tool inside a linear or circular ribbon,
// answered with the line or circle it fitted (both sets of fields are sent,
// whichever the tool type) and its annotation of the points used.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1348: 80 bytes (the ribbon record, tool type, edge strength threshold,
// polarity, search mode); answers 124 bytes plus the annotation.
void run_profile_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
