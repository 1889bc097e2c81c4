#pragma once
// The PC's settings of the remote command channel and its traffic log.
// Handlers of the dispatcher's task.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// 1335: 0x200C of nine: channel id, enabled, port, protocol name (30),
// protocol type, four delimiter texts (30); integers of tag 3 or 19.
// Another shape or a text over 127 characters: status 1. Stored by
// the channel handler (status 2 when it refuses); an enabled channel's port
// goes to the remote command task as its current port.
void set_rcc_configuration(CommsMgr& comms);
// 1336: the channel id in the request's 32-bit value; 0x200C of the nine,
// integers as tag 19. Status 2 without variant for a channel not read.
void get_rcc_configuration(CommsMgr& comms);
// 1337: tag 30, every entry of the traffic log, oldest first, each ended by
// "\r\n".
void get_rcc_log(CommsMgr& comms);
void clear_rcc_log(CommsMgr& comms);  // 1338

}  // namespace lmsx::pclink
