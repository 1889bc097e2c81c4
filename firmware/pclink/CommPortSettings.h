#pragma once
// The PC's comm port settings: one port's protocol and its serial or IP
// parameters, read and changed through the comm port handler, which also
// stores them in the camera file. Handlers of the dispatcher's task.
#include <cstdint>

#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// 1184: 0x2013 port id, protocol, then baud, data bits, parity, stop bits,
// flow control (serial, 7 elements) or address, mask, port number (IP, 5
// elements; addresses with the first dotted number in the top byte). Idle
// only (status 3); a port or value the handler refuses answers status 2.
void set_comm_port_configuration(CommsMgr& comms);
// 1185: tag 17 port id; 0x2013 protocol and its 5 serial or 3 IP values
// (protocol alone for another protocol), empty with status 1 or 2.
void get_comm_port_configuration(CommsMgr& comms);

// "a.b.c.d" of an address whose first number is in the top byte, and back
// (a missing number counts 0).
void dottedText(uint32_t address, char* text, size_t size);
uint32_t dottedValue(const char* text);

}  // namespace lmsx::pclink
