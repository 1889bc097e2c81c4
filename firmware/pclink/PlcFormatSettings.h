#pragma once
// The PC's settings of the PLC data formats, kept by the fieldbus object
// (which also stores them in the camera file). Handlers of the dispatcher's
// task; without the fieldbus object each answers status 2 and changes nothing.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

void get_plc_protocol(CommsMgr& comms);              // 1245: tag 3
void set_plc_protocol(CommsMgr& comms);              // 1246: tag 3 in, status
void get_plc_32bit_format(CommsMgr& comms);          // 1247: tag 3
void set_plc_32bit_format(CommsMgr& comms);          // 1248: tag 3 in, status
void get_eip_string_byte_order(CommsMgr& comms);     // 1326: tag 18, 0 or 1
void set_eip_string_byte_order(CommsMgr& comms);     // 1325: tag 18 in (nonzero: low-high), status

}  // namespace lmsx::pclink
