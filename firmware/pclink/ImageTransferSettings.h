#pragma once
// How images and status reach the PC: handlers of the dispatcher's task for
// the status datagram address, the reset of the image channel, the decimation
// of transferred images and the compression settings the PC keeps on the
// sensor (stored in the camera file; nothing on the sensor applies them).
// A setter with another tag answers status 1 and changes nothing, except
// 1069, which is dropped without an answer.
#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// Longest status-datagram address text taken.
constexpr int kDataXferAddressMax = 31;

// 1104, tag 30: the PC's dotted address; turns the status datagrams on
// towards it. A longer text than kDataXferAddressMax answers status 1.
void setDataXferIP(CommsMgr& comms);
// 1107: closes the image channel's connection; status 3 when none is open or
// continuous snaps run (the latter also prints a console line).
void backXferReset(CommsMgr& comms);
void setXferDecimation(CommsMgr& comms);    // 1069, tag 18: posted to the camera task; never answered
void getXferDecimation(CommsMgr& comms);    // 1109, tag 18
void setCompressionType(CommsMgr& comms);   // 1110, tag 18, saved in the camera file
void getCompressionType(CommsMgr& comms);   // 1111, tag 18
void setCompressionLevel(CommsMgr& comms);  // 1112, tag 18, saved in the camera file
void getCompressionLevel(CommsMgr& comms);  // 1113, tag 18
void IsRamdiskRemote(CommsMgr& comms);      // 1083, tag 18: 1 when the RAM disk is a
                                            // remote file system

}  // namespace lmsx::pclink
