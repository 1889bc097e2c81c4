#pragma once
// PPP on a serial device: Debian's pppd, where it is installed, runs the
// link over "/tyCo/0" or "/tyCo/1", its line bridged to the device by a task
// of its own. Without pppd the calls say that PPP is unavailable.
#include <string>

#include "vxworks/vxTypes.h"

constexpr const char* kPppDaemonPath = "/usr/sbin/pppd";

// Starts PPP unit 0 on the serial device devName with the local and peer
// IPv4 addresses (dotted text), the line speed and the options file (a
// sensor file name; nullptr or a missing file: none). pOptions is not
// supported and must be null. OK once pppd runs; ERROR (with a console line
// saying why) when pppd is not installed, for another unit or device, an
// option structure, or a unit already running.
STATUS pppInit(int unit, const char* devName, const char* localAddr, const char* remoteAddr, int baud,
               const void* pOptions, const char* fOptions);
// Ends unit 0's pppd and its bridge. OK also when the unit was not running;
// ERROR for another unit.
STATUS pppDelete(int unit);

// For tests: the program run as pppd (empty restores kPppDaemonPath).
void pppSetDaemon(const std::string& path);
