#pragma once
// The serial devices' side of the I/O calls; ioLib hands descriptors of
// "/tyCo/0" and "/tyCo/1" here. Not for firmware use.
#include <cstddef>
#include <cstdint>

// New descriptor on serial device 0 or 1, or -1.
int ttyOpen(int channel);
// Whether fd came from ttyOpen and is still open.
bool ttyOwns(int fd);
// Block until at least one byte moves, or until VX_FIOCANCEL (then -1, errno ECANCELED).
int ttyRead(int fd, char* buffer, size_t maxBytes);
int ttyWrite(int fd, const char* buffer, size_t nBytes);
int ttyIoctl(int fd, int request, intptr_t arg);
int ttyClose(int fd);
