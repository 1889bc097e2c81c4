#pragma once
// Interrupts. A dispatcher thread runs the connected handlers while holding the
// global lock that intLock() and taskLock() take, so handlers and intLock
// sections exclude each other. Lines are level-triggered: a handler is run
// again while its line is raised and enabled.
#include <cstdint>

#include "vxworks/vxTypes.h"

using VOIDFUNCPTR = void (*)(intptr_t);

// Returns a key for intUnlock(); nestable.
int intLock();
void intUnlock(int lockKey);
// True while the caller is the dispatcher running a handler, the interval-timer
// routine or a watchdog routine. Handlers must not block: semTake and
// msgQReceive fail there, msgQSend only takes NO_WAIT.
BOOL intContext();

STATUS intConnect(int line, VOIDFUNCPTR routine, intptr_t parameter);
STATUS intEnable(int line);
STATUS intDisable(int line);

// For the simulated hardware: the level of an interrupt line.
void intLineSet(int line, bool raised);
