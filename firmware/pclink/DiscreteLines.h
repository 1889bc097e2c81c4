#pragma once
// The PC's discrete I/O lines and strobe: pin configuration, the trigger and
// product-select lines' physical type, the select inputs and the external
// strobe. Handlers of the dispatcher's task; a wrong tag or too few bytes
// answers status 1 and changes nothing.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// 1140: 0x2011 pin, physical type, function; idle only (status 3). The
// hardware layer applies it first and raises its own system error when it
// refuses; a refused or unstored configuration answers status 2.
void configureIoLine(CommsMgr& comms);
// 1141: 0x2011, physical type and function of each of the six pins.
void getIoConfiguration(CommsMgr& comms);
// 1144: 0x2011 system line (1 trigger, 0 product select), physical type.
// What the hardware takes is stored for lines 0 and 1 only.
void setSystemLine(CommsMgr& comms);
// 1145: tag 17 system line; tag 17 physical type.
void getSystemLine(CommsMgr& comms);
// 1059: tag 18, the inspection number on the select inputs.
void getInspectionSelect(CommsMgr& comms);
// 1142: tag 17 strobe function, to the camera task and the camera file.
void setExternalStrobe(CommsMgr& comms);
// 1143: tag 17, the camera task's strobe function.
void getExternalStrobe(CommsMgr& comms);

}  // namespace lmsx::pclink
