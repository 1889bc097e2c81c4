#pragma once
// The two serial devices "/tyCo/0" and "/tyCo/1" are pseudo-terminals. Their
// other ends are linked under the data root as "tyCo0" and "tyCo1", where a
// terminal program or a test opens them. Baud rate, stop bits and XON/XOFF
// are the pseudo-terminal's settings, seen there with tcgetattr or stty. Data
// bits and parity are kept by the device (SIO_HW_OPTS_GET) and shown there
// only where the kernel's pseudo-terminals hold them (recent Linux keeps 8
// data bits and no parity whatever is asked).
#include <string>

#include "vxworks/vxTypes.h"

// Creates the pseudo-terminals (once per process) and their links under the
// present data root (again at each call). ioOpen of a serial device creates
// the pseudo-terminals when needed, but not the links.
STATUS ttyDevsCreate();
// Host path of the outside end of serial device 0 or 1 (empty for another number).
std::string ttyPeerPath(int channel);
