#pragma once
// The PC's focus, brightness and back-illumination measurements: handlers of
// the dispatcher's task. The idle-calculation task measures; these set its
// regions, start its brightness run, select which measurement it keeps
// running and answer the latest values the system status holds (never one
// measured for the request). Regions are 0x2012 arrays of left, top, right,
// bottom; a region with another tag or fewer than four values answers status
// 1 and posts nothing. None of them is written to the camera file.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// 1005: posts the region to the focus measurement only; the system status's
// focus region (1099) is the idle-calculation task's to set.
void setFocusRoi(CommsMgr& comms);
void getFocusRoi(CommsMgr& comms);     // 1099: 0x2012 region
void getFocusResult(CommsMgr& comms);  // 1006: selects focus; tag 3 value
// 1011: posts the start of the brightness run (its region is set first by
// the row); answers the status.
void startBrigtness(CommsMgr& comms);
// 1013: selects brightness; 0x2003 auto-exposure state, gain, exposure time.
void getBrightnessResult(CommsMgr& comms);
// 1043: stores the region in the system status and posts it to the
// idle-calculation task.
void setBackIllRoi(CommsMgr& comms);
void getBackIllRoi(CommsMgr& comms);     // 1100: 0x2012 region
void getBackIllResult(CommsMgr& comms);  // 1044: selects back-illumination; tag 3 value

}  // namespace lmsx::pclink
