#pragma once
// The Modbus/TCP server kit's face: the entry points the fieldbus task
// calls, and the hooks the program supplies (the kit calls them; it owns no
// socket and no data of its own).
//
// The kit serves function codes 1 to 7, 15 and 16 over the four areas its
// set-up asks for: 16 coils, 32 discrete inputs, 1000 holding registers and
// 960 input registers. Everything runs on the one task that calls the entry
// points.
#include <cstdint>

// Entry points -------------------------------------------------------------

// Calls mbtcp_userobj_init, asks the four data pointers (coils 16, discrete
// inputs 32, holding registers 1000, input registers 960; a null answer is
// the fatal error "mbtcp_server_init" with code 1 to 4 and leaves the kit
// serving nothing), then mbtcp_usersock_init and mbtcp_usersys_init, and
// empties the connection records.
void mbtcp_rtasys_init();
// A connection was accepted on the listener; a record still holding the same
// socket number is dropped first. With all ten records in use the
// socket is closed through mbtcp_usersock_tcpClose.
void mbtcp_rtasys_onTCPAccept(int socket);
// Bytes received on a connection, any split of the stream. Each whole frame
// is answered through mbtcp_usersock_sendData; a frame header that cannot be
// framed (protocol id not 0, length below 2 or above 254) is reported and
// the connection closed through mbtcp_usersock_tcpClose. Data of a socket
// the kit was not told of is dropped.
void mbtcp_rtasys_onTCPData(int socket, unsigned char* data, unsigned short count);
// The connection is gone: its record and any partial frame are dropped.
void mbtcp_rtasys_onTCPClose(int socket);

// Hooks the program supplies ------------------------------------------------

void mbtcp_userobj_init();
// Each returns the area for a count of items up to its limit, else null.
uint16_t* mbtcp_userobj_getOutputCoilPtr(unsigned short count);
uint16_t* mbtcp_userobj_getInputCoilPtr(unsigned short count);
uint16_t* mbtcp_userobj_getOutputRegPtr(unsigned short count);
uint16_t* mbtcp_userobj_getInputRegPtr(unsigned short count);
// Items first (0-based) to first + count - 1 were written by a client.
void mbtcp_userobj_coilsWritten(unsigned short first, unsigned short count);
void mbtcp_userobj_registersWritten(unsigned short first, unsigned short count);
// The data byte of a read-exception-status answer.
unsigned char mbtcp_userobj_getExceptionStatus();

void mbtcp_usersock_init();
void mbtcp_usersock_sendData(int socket, unsigned char* data, unsigned short count);
void mbtcp_usersock_tcpClose(int socket);

void mbtcp_usersys_init();
// Does not return on the sensor.
void mbtcp_usersys_fatalError(const char* name, uint32_t code);
