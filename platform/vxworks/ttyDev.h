#pragma once
// The two serial devices "/tyCo/0" and "/tyCo/1" are pseudo-terminals. Their
// other ends are linked under the data root as "tyCo0" and "tyCo1", where a
// terminal program or a test opens them.
#include <string>

#include "vxworks/vxTypes.h"

// Creates the pseudo-terminals and their links; called once at start-up
// (ioOpen of a serial device calls it when needed).
STATUS ttyDevsCreate();
// Host path of the outside end of serial device 0 or 1.
std::string ttyPeerPath(int channel);
