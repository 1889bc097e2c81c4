#pragma once
// Shell commands that show, set and test the board's serial channels
// (board/SerialChannel.h). "channel" is the number sysSerialChanGet takes; an
// unknown channel prints an error line and changes nothing. They print to the
// calling task's console and return 0.
#include <cstdint>

extern "C" {
// Prints hardware flow control, its protocol, the CTS line, baud rate and mode.
int32_t print_serial_status(int32_t channel);
int32_t print_cts_state(int32_t channel);
int32_t enable_flow_control(int32_t channel);
int32_t disable_flow_control(int32_t channel);
int32_t set_protocol_DTE_DTE(int32_t channel);
int32_t set_protocol_DTE_DCE(int32_t channel);
// Polled loop-back test: reads up to 10 characters (ending at the terminator),
// waiting a tenth of a second per try up to `retries` tries, then sends them
// back (a second per try when the transmitter holds). Blocks meanwhile.
int32_t sio_test_1(int32_t channel, int32_t retries, int32_t terminator);
// Polled echo test for 1 to 50 seconds: every character read comes back plus
// one, the terminator as it is; ends when the terminator has gone back, after
// 4000 characters, or at the time-out. Blocks meanwhile.
int32_t sio_echo_string(int32_t channel, int32_t seconds, int32_t terminator);
// Sets one of the rates 2400 to 115200, then prints the channel's status.
int32_t sio_baud_rate(int32_t channel, int32_t rate);
}
