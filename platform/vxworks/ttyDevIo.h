#pragma once
// The serial devices' side of the I/O calls; ioLib hands descriptors of
// "/tyCo/0" and "/tyCo/1" here. Not for firmware use.
#include <cstddef>
#include <cstdint>

#include "vxworks/vxTypes.h"

// New descriptor on serial device 0 or 1, or -1.
int ttyOpen(int channel);
// Whether fd came from ttyOpen and is still open.
bool ttyOwns(int fd);
// Block until at least one byte moves, or until VX_FIOCANCEL (then -1, errno ECANCELED).
int ttyRead(int fd, char* buffer, size_t maxBytes);
int ttyWrite(int fd, const char* buffer, size_t nBytes);
int ttyIoctl(int fd, int request, intptr_t arg);
int ttyClose(int fd);

// Polled access for the board's serial channel driver (board/SerialChannel.h),
// by channel number 0 or 1. One character, never waiting: 0 when it moved,
// kTtyPollNotReady when there is nothing to read or no room to send, -1 on
// failure (also for another channel number).
constexpr int kTtyPollNotReady = 11;
int ttyPollInput(int channel, char* c);
int ttyPollOutput(int channel, char c);
// While held (polled mode), reads of the channel's device wait and take
// nothing, so that the polled driver gets every character; a read blocked
// when the hold began goes on once it ends.
void ttyHoldReads(int channel, bool hold);
// The device's baud rate as the outside end sees it; 0 for another channel
// number or a rate the device does not name.
int ttyBaudRateGet(int channel);
// ERROR for a rate the pseudo-terminal cannot take or another channel number.
STATUS ttyBaudRateSet(int channel, int rate);
