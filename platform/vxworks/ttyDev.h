#pragma once
// The two serial devices "/tyCo/0" and "/tyCo/1" are pseudo-terminals. Their
// other ends are linked under the data root as "tyCo0" and "tyCo1", where a
// terminal program or a test opens them. Baud rate, stop bits and XON/XOFF
// are the pseudo-terminal's settings, seen there with tcgetattr or stty. Data
// bits and parity are kept by the device (SIO_HW_OPTS_GET) and shown there
// only where the kernel's pseudo-terminals hold them (recent Linux keeps 8
// data bits and no parity whatever is asked).
#include <cstddef>
#include <functional>
#include <string>

#include "vxworks/vxTypes.h"

// Creates the pseudo-terminals (once per process) and their links under the
// present data root (again at each call). ioOpen of a serial device creates
// the pseudo-terminals when needed, but not the links.
STATUS ttyDevsCreate();
// Host path of the outside end of serial device 0 or 1 (empty for another number).
std::string ttyPeerPath(int channel);

// A device simulated in this process at the outside end of a serial device
// (the Kestrel camera head) takes what the sensor sent and answers in
// service(). It runs after each write of the sensor's end and before each of
// its reads and input counts, so the device answers in no time, however late
// its own threads run: the firmware's bounded waits for an answer then
// depend on the device's behaviour only. Nothing (an empty function) for a
// terminal program at the outside end.
void ttySetPeerService(int channel, std::function<void()> service);

// The sensor's console is serial device 0: once enabled (by the sensor
// program), everything printed to the process's standard output is copied to
// "/tyCo/0" with CR LF line ends. The copy never waits: what a full device
// cannot take is dropped, so that a console nobody reads stalls no task.
void ttyConsoleCopyEnable(bool enable);
void ttyConsoleCopy(const char* text, size_t length);
