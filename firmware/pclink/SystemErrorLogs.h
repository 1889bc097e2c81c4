#pragma once
// The PC's view of the sensor's two error logs (1163): the system error log
// and the catastrophic log as one byte array, and the rows that clear them.
#include <cstdint>
#include <vector>

#include "pclink/PcRowSupport.h"

namespace lmsx::pclink {

// Room the PC reads the logs into; a line that does not fit ends the text.
constexpr size_t kErrorLogBytes = 46862;
// Lines per log that its 8-bit count can name; later lines are left out.
constexpr int kErrorLogLines = 255;

// Byte 0: lines of the system error log, byte 1: lines of the catastrophic
// log; then each line without its line end and with a zero byte, system log
// first. A missing log counts 0 lines.
std::vector<uint8_t> errorLogText(const char* systemLog, const char* catastrophicLog);

// 1163: flushes pending errors to the log first; 0x2011 reply.
void getSystemErrorLog(CommsMgr& comms);
void clearSystemErrorFlag(CommsMgr& comms);  // 1137
void clearSystemErrorLog(CommsMgr& comms);   // 1138

}  // namespace lmsx::pclink
