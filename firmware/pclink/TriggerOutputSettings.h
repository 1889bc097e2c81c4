#pragma once
// The PC's trigger, output and system settings: handlers of the dispatcher's
// task, one per message. Setters check the request's type tag first (wrong:
// status 1, nothing changed); each answers under the request's id unless its
// line says otherwise.
//
// A setting reaches the camera task (a command posted to it), the system
// status and, for those that survive a restart, the camera file: trigger
// mode, divide, delay, polarity, width, software trigger period, line speed
// and output settings. Trigger enable override, fail hold time and forced
// outputs live in memory only.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// PC trigger-type codes; any other code is the hardware trigger.
constexpr uint16_t kTriggerTypeContinuous = 2101;
constexpr uint16_t kTriggerTypeTimed = 2099;
// Forced output state that switches an output off; any other value is on.
constexpr uint16_t kForcedOutputOff = 2220;
// Output contact code of a normally closed output.
constexpr uint16_t kContactNormallyClosed = 2011;

void setTriggerType(CommsMgr& comms);         // 1014, tag 18; also leaves playback
void getTriggerType(CommsMgr& comms);         // 1015, tag 18
void setHardwareDivide(CommsMgr& comms);      // 1016, tag 18
void getHardwareDivide(CommsMgr& comms);      // 1101, tag 18
void setHardwareDelay(CommsMgr& comms);       // 1017, tag 18
void getHardwareDelay(CommsMgr& comms);       // 1102, tag 18
void setHardwarePolarity(CommsMgr& comms);    // 1018, tag 18: the PC's 1 is polarity 0
void getHardwarePolarity(CommsMgr& comms);    // 1103, tag 18
void setTriggerWidth(CommsMgr& comms);        // 89, tag 3
void getTriggerWidth(CommsMgr& comms);        // 90, tag 3
void setSoftTriggerPeriod(CommsMgr& comms);   // 1238, tag 3, milliseconds
void getSoftTriggerPeriod(CommsMgr& comms);   // 1239, tag 3
void setTriggerEnOverride(CommsMgr& comms);   // 1106, tag 18: 1 on, else off
void getTriggerEnOverride(CommsMgr& comms);   // 1105, tag 18
void setFailHoldTime(CommsMgr& comms);        // 1078, tag 3
void getFailHoldTime(CommsMgr& comms);        // 1079, tag 3
void setLineSpeed(CommsMgr& comms);           // 1047, tag 4
void getLineSpeed(CommsMgr& comms);           // 1048, tag 4
// 1051: 0x2012 output id, state. Never answered; a wrong tag is dropped.
void forceOutput(CommsMgr& comms);
void getInputState(CommsMgr& comms);          // 1052, tag 17: the input bits
// 1053: 0x2012 output id and its five settings; idle only (else status 3).
// Stores and applies the contact, then switches the general, pass, fail and
// missed-trigger outputs off and re-applies the system-error, ready and
// online pins.
void setOutputProperty(CommsMgr& comms);
// 1054: tag 18 output id; 0x2012 five settings (five zeros with status 1).
void getOutputProperty(CommsMgr& comms);
void getGainBounds(CommsMgr& comms);             // 1057: 0x2003 minimum, maximum
void getExpBounds(CommsMgr& comms);              // 1058: 0x2003 minimum, maximum, resolution
void getCameraMiniHeadVersion(CommsMgr& comms);  // 1347, tag 18: 1 when the head is the expected one
// 1077: tag 30, at most 199 characters (a longer text: status 1); passes a
// copy to the Tcl task as 1128 for the running script.
void add2Teach(CommsMgr& comms);
void runSelfTest(CommsMgr& comms);  // 1049: always status 3
// 1050: answers, waits half a second, then restarts the sensor through the
// background monitor. Returns only when no monitor is registered.
void systemReset(CommsMgr& comms);

}  // namespace lmsx::pclink
