#pragma once
// The EtherNet/IP adapter kit's face: the entry points the fieldbus task
// calls, and the hooks the program supplies (the kit calls them from inside
// its entry points; it owns no socket and no assembly data of its own).
//
// The kit serves the encapsulation (RegisterSession, ListIdentity over UDP
// and TCP, ListServices, ListInterfaces, SendRRData, SendUnitData), the
// Identity, Message Router, Assembly, Connection Manager, TCP/IP interface
// and Ethernet link objects, and PCCC typed reads and writes of files N7
// (read only, the output area) and N14 (the input area). Class-1 I/O
// connections consume O->T data into assembly 112 and produce T->O data of
// assemblies 100 to 104 at the requested packet interval. A connection may
// ask fewer words than its assembly holds (eips_userobj_getAsmPtr decides):
// its packets then carry the first words asked for. More words than the
// assembly holds are refused with extended status 0x0109 and the size that
// fits; an instance not in the tables with 0x0117. Everything runs on the one
// task that calls the entry points.
//
// Conventions: an IPv4 address is a 32-bit value with its first octet most
// significant (127.0.0.1 is 0x7F000001); a port is a plain number. Assembly
// data is 16-bit words in memory; on every EtherNet/IP path a word travels
// low byte first.
#include <cstdint>

// The vendor id the identity object reports (a setting of the build).
constexpr uint16_t EIPS_VENDOR_ID = 0x0598;

// Ports the program's sockets use.
constexpr uint16_t EIPS_ENCAP_PORT = 44818;  // TCP listener and UDP unconnected messages
constexpr uint16_t EIPS_IO_PORT = 2222;      // class-1 I/O datagrams

// Assembly instances the kit asks at initialisation; 128 (configuration)
// and 129 (heartbeat) carry no data and are never asked.
constexpr unsigned short EIPS_USEROBJ_ASM_O2T_INST_TAB[] = {112};
constexpr unsigned short EIPS_USEROBJ_ASM_O2T_SIZE_TAB[] = {240};
constexpr unsigned short EIPS_USEROBJ_ASM_T2O_INST_TAB[] = {100, 101, 102, 103, 104};
constexpr unsigned short EIPS_USEROBJ_ASM_T2O_SIZE_TAB[] = {16, 240, 240, 240, 240};
constexpr unsigned short EIPS_USEROBJ_ASM_CONFIG_INST = 128;
constexpr unsigned short EIPS_USEROBJ_ASM_HEARTBEAT_INST = 129;

// A request the kit does not serve itself, handed to the vendor hooks.
struct EIPS_USER_MSGRTR_REQ_FMT {
    uint8_t service;
    uint16_t classId;
    uint16_t instance;
    uint16_t attribute;   // 0 when the path names none
    const uint8_t* data;  // request data after the path
    uint16_t dataSize;
};

// The answer a vendor hook fills when it returns 0.
struct EIPS_USER_MSGRTR_RSP_FMT {
    uint8_t generalStatus;
    uint8_t extendedStatusSize;  // in 16-bit words, up to 2
    uint16_t extendedStatus[2];
    uint8_t data[256];
    uint16_t dataSize;
};

// TCP/IP interface object attribute 5 (interface configuration).
struct EIPS_IPADDR_STRUCT {
    uint32_t ipAddress;
    uint32_t netMask;
    uint32_t gatewayAddress;
    uint32_t nameServer;
    uint32_t nameServer2;
    uint16_t domainNameLength;
    char domainName[48];
};

// A counted text of the TCP/IP interface object (attribute 6, host name).
struct EIPS_TCPOBJ_BUF_STRUCT {
    uint16_t length;
    char buf[64];
};

// Entry points -------------------------------------------------------------

// Initialises the engine and calls, in order: eips_userobj_init,
// eips_usersock_init, eips_usersys_init, eips_userobj_getSerialNumber,
// eips_userobj_getAsmPtr for every instance of the assembly tables (a null
// answer is the fatal error "eips_userobj_getAsmPtr" with the instance as
// code, and the kit then serves nothing), eips_usersock_getInterfaceConfig,
// eips_usersock_getIPStartupCfg, eips_usersock_getHostName,
// eips_usersock_getMacAddress and the three link hooks.
void eips_rtasys_init();
// Time elapsed since the previous call, in ticks of EipsGetTicksPerSec
// (milliseconds on the sensor): runs the connections'
// time-outs and produces T->O data of each I/O connection whose interval
// has passed (through eips_usersock_sendIOMessage).
void eips_timer_process(uint32_t elapsedMs);
// Nonzero when an I/O connection is open; *rpi receives the requested packet
// interval in milliseconds of the first one in the kit's table.
int eips_cnxn_open(int* rpi);
// A connection was accepted on the listener. With no free session record
// the socket is closed through eips_usersock_tcpClose.
void eips_rtasys_onTCPAccept(int socket);
// Bytes received on a connection, any split of the stream. Each whole
// encapsulation frame is answered through eips_usersock_sendTCPData; a frame
// that cannot be framed (length beyond the kit's buffer) closes the
// connection through eips_usersock_tcpClose. Data of a socket the kit was not
// told of is dropped.
void eips_rtasys_onTCPData(int socket, unsigned char* data, unsigned short count);
// One datagram on the unconnected-message socket (ListIdentity,
// ListServices, ListInterfaces); answered through eips_usersock_sendUDPData.
void eips_rtasys_onUDPData(uint32_t ip, unsigned short port, unsigned char* data, unsigned short count);
// One class-1 I/O datagram from the connection's originator: a newer
// encapsulation sequence number restarts the connection's time-out, and a
// new sequence count of run data lands in the O->T assembly (under the mutex
// hooks; eips_userobj_asmDataWrote follows). Idle data writes nothing.
void eips_rtasys_onIOData(uint32_t ip, unsigned char* data, unsigned short count);
// The connection is gone: its session, partial frame and the class-3
// connections it opened are dropped; class-1 connections live on until
// their time-out or Forward_Close.
void eips_rtasys_onTCPClose(int socket);
// Nonzero when an I/O connection is allocated and the run bit of its last
// O->T data was set.
int eips_iomsg_outputs_valid();

// User object hooks ---------------------------------------------------------

void eips_userobj_init(unsigned char initType);
// Not called by this kit's entry points: the program's own loop exchanges
// the PLC data; returns the outputs-valid state.
uint8_t eips_userobj_process();
uint32_t eips_userobj_getSerialNumber();
// The assembly's first word, or null. *size is the size asked for in words:
// above the assembly's size the answer is null and *size is left alone;
// otherwise *size receives the assembly's size.
uint16_t* eips_userobj_getAsmPtr(unsigned short instance, unsigned short* size);
// Words of an assembly were written by a client (explicit Set or I/O data).
void eips_userobj_asmDataWrote(unsigned short instance, unsigned short size);
// Vendor-specific service or object: 0 when the hook answered in response,
// 1 when none exists (the kit answers general status 8 or 5).
uint8_t eips_userobj_procVendSpecServCode(EIPS_USER_MSGRTR_REQ_FMT* request, EIPS_USER_MSGRTR_RSP_FMT* response);
uint8_t eips_userobj_procVendSpecObject(EIPS_USER_MSGRTR_REQ_FMT* request, EIPS_USER_MSGRTR_RSP_FMT* response);
// Called before a PCCC read of N7 is answered, and after a PCCC write of
// count elements of N14 from element first.
void eips_user_update_ro_pccc();
void eips_user_update_rw_pccc(unsigned short first, unsigned short count);

// Socket hooks --------------------------------------------------------------

// Opens the listener and both UDP sockets (ports above).
void eips_usersock_init(unsigned char initType);
// Returns the count sent, or -1 (the socket is not the program's, or the
// send failed and the connection was closed).
int eips_usersock_sendTCPData(int socket, unsigned char* data, unsigned short count);
// From the unconnected-message socket to ip:port; returns the count sent or -1.
int eips_usersock_sendUDPData(uint32_t ip, unsigned short port, unsigned char* data, unsigned short count);
// From the I/O socket to ip (a unicast or multicast address), port 2222.
void eips_usersock_sendIOMessage(uint32_t ip, unsigned char* data, short count);
// Closes the socket; the program then tells the kit (eips_rtasys_onTCPClose).
void eips_usersock_tcpClose(int socket);
// The peer address of a connection, or 0 when the socket is not held.
uint32_t eips_usersock_getSockInfo_sin_addr(int socket);
uint32_t eips_usersock_getOurIPAddr();
// The multicast address for T->O data of multicast connections.
uint32_t eips_usersock_getMulticastAddr();
int eips_usersock_getInterfaceConfig(EIPS_IPADDR_STRUCT* config);
// TCP/IP interface object attribute 3 (configuration control).
uint32_t eips_usersock_getIPStartupCfg();
int eips_usersock_getHostName(EIPS_TCPOBJ_BUF_STRUCT* name);
int eips_usersock_getMacAddress(unsigned char* mac);
// Ethernet link object: speed in Mbit/s; link status and full duplex 1 or 0.
uint32_t eips_usersock_getLinkSpeed();
uint8_t eips_usersock_getLinkStatus();
uint8_t eips_usersock_getLinkDuplex();

// System hooks --------------------------------------------------------------

void eips_usersys_init(unsigned char initType);
// Does not return on the sensor.
void eips_usersys_fatalError(const char* name, uint32_t code);
// The kit's time unit: the loop passes milliseconds, so 1000.
uint32_t EipsGetTicksPerSec();
// Taken around every read and write of assembly data by the kit.
void EipsGetMutex();
void EipsPutMutex();
