#pragma once
// The board's two serial channels as their SIO driver presents them:
// sysSerialChanGet gives a channel, whose driver operations (I/O control,
// transmit start-up, call-back install, polled input and polled output) the
// firmware calls through pDrvFuncs. Channel 0 carries the console line and
// channel 1 the second port; their characters are those of the serial devices
// "/tyCo/0" and "/tyCo/1" (vxworks/ttyDev.h), and so is the baud rate.
//
// The channel keeps what a pseudo-terminal has no place for: the mode (polled
// or interrupt), hardware flow control, the receive equipment type and the
// CTS line, which the bench sets (setCtsAsserted). In polled mode the serial
// device's readers hear nothing: the polled driver takes every character.
// With hardware flow control on and CTS not asserted the transmitter holds,
// and polled output answers "not ready".
#include "vxworks/vxTypes.h"

// I/O control requests.
constexpr int SIO_BAUD_SET = 0x1003;
constexpr int SIO_BAUD_GET = 0x1004;
constexpr int SIO_MODE_SET = 0x1007;
constexpr int SIO_MODE_GET = 0x1008;
constexpr int SIO_SET_RECV_EQUIPMENT_TYPE = 0x10000;
constexpr int SIO_GET_RECV_EQUIPMENT_TYPE = 0x10001;
constexpr int SIO_GET_CTS_STATE = 0x10002;
constexpr int SIO_SET_HARDWARE_FLOW_CONTROL = 0x10003;
constexpr int SIO_GET_HARDWARE_FLOW_CONTROL = 0x10004;

constexpr int SIO_MODE_POLL = 1;
constexpr int SIO_MODE_INT = 2;
constexpr int SIO_RECV_DTE_DTE = 0;
constexpr int SIO_RECV_DTE_DCE = 1;

// Answer of polled input or output when the device is not ready (nothing to
// read, no room to send); a character moved answers 0, a failure -1.
constexpr int SIO_NOT_READY = 11;

struct SIO_CHAN;

// Every operation answers OK (0) or ERROR (-1), polled input and output also
// SIO_NOT_READY. Requests that set take their value as the argument itself;
// requests that get store an int at the argument.
struct SIO_DRV_FUNCS {
    int (*ioctl)(SIO_CHAN* channel, int request, void* arg);
    int (*txStartup)(SIO_CHAN* channel);
    int (*callbackInstall)(SIO_CHAN* channel, int callbackType, STATUS (*callback)(void*, char), void* callbackArg);
    int (*pollInput)(SIO_CHAN* channel, char* c);
    int (*pollOutput)(SIO_CHAN* channel, char c);
};

struct SIO_CHAN {
    const SIO_DRV_FUNCS* pDrvFuncs;
};

// Channel 0 or 1; null for any other number. The channels live as long as
// the process.
SIO_CHAN* sysSerialChanGet(int channel);

// The bench: the CTS line as the equipment on the other end drives it
// (asserted at power-on).
void serialChannelSetCts(int channel, bool asserted);
// Power-on state of a channel: interrupt mode, flow control off, DTE to DTE,
// CTS asserted. Tests start from it; the baud rate is the device's own.
void serialChannelReset(int channel);
