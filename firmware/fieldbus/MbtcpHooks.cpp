// The program's side of the Modbus/TCP server kit: the four data areas over
// the PLC data map, the listener and the connections of MbtcpSockets, and
// fatal errors. Every hook runs on the fieldbus task.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fieldbus/EthernetIP.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbuskit/MbtcpKit.h"
#include "fieldbus/PollingLoop.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

using lmsx::EthernetIP;
using lmsx::MbtcpSocket_t;
using lmsx::MbtcpSockets;

namespace {

// The server's limits, in items.
constexpr unsigned short kCoils = 16;
constexpr unsigned short kDiscreteInputs = 32;
constexpr unsigned short kHoldingRegisters = 1000;
constexpr unsigned short kInputRegisters = 960;

uint16_t* MBTCP_OutCoils = nullptr;
uint16_t* MBTCP_OutRegisters = nullptr;
uint16_t* MBTCP_InCoils = nullptr;
uint16_t* MBTCP_InRegisters = nullptr;

// The data byte of function 7 answers; the first answer is 2.
uint8_t g_exceptionStatus = 1;

uint16_t* areaFor(uint16_t* area, unsigned short count, unsigned short limit)
{
    return count >= 1 && count <= limit ? area : nullptr;
}

// The kit knows this listener as StartTcpListen, the name its fatal line
// gives; the EtherNet/IP side's listener of that name shares the module.
void StartMbtcpListen(MbtcpSocket_t* entry)
{
    int stage = 0;
    const int fd = lmsx::openFieldbusSocket(SOCK_STREAM, lmsx::fieldbusPorts().modbus, stage);
    if (fd < 0) {
        static const char* const kFormats[] = {"MBTCP_ - Error getting TCP listener socket - %s \n",
                                               "MBTCP_ - Error binding TCP listener socket - %s \n",
                                               "MBTCP_ - Error in listen() call TCP listener socket - %s \n"};
        conPrintf(kFormats[stage], std::strerror(errno));
        mbtcp_usersys_fatalError("StartTcpListen", static_cast<uint32_t>(stage));
        return;
    }
    entry->socket = fd;
}

}  // namespace

void mbtcp_userobj_init()
{
    EthernetIP* object = lmsx::pEthernetIP;
    if (object == nullptr) {
        return;  // every pointer stays null: the server set-up reports it
    }
    MBTCP_OutCoils = object->GetInput1AsmPtr();
    MBTCP_OutRegisters = object->GetInput1AsmPtr();
    MBTCP_InCoils = object->GetOutput1AsmPtr();
    MBTCP_InRegisters = object->GetOutput1AsmPtr();
}

uint16_t* mbtcp_userobj_getOutputCoilPtr(unsigned short count) { return areaFor(MBTCP_OutCoils, count, kCoils); }
uint16_t* mbtcp_userobj_getInputCoilPtr(unsigned short count)
{
    return areaFor(MBTCP_InCoils, count, kDiscreteInputs);
}
uint16_t* mbtcp_userobj_getOutputRegPtr(unsigned short count)
{
    return areaFor(MBTCP_OutRegisters, count, kHoldingRegisters);
}
uint16_t* mbtcp_userobj_getInputRegPtr(unsigned short count)
{
    return areaFor(MBTCP_InRegisters, count, kInputRegisters);
}

// Written items are acted on by the next AssemblyProcess.
void mbtcp_userobj_coilsWritten(unsigned short, unsigned short) {}
void mbtcp_userobj_registersWritten(unsigned short, unsigned short) {}

unsigned char mbtcp_userobj_getExceptionStatus() { return ++g_exceptionStatus; }

void mbtcp_usersock_init()
{
    lmsx::freeAllSockets(MbtcpSockets);
    StartMbtcpListen(&MbtcpSockets[0]);
}

void mbtcp_usersock_sendData(int socket, unsigned char* data, unsigned short count)
{
    const int index = lmsx::findSocketIx(MbtcpSockets, socket);
    if (index < 0) {
        return;
    }
    if (send(socket, data, count, MSG_NOSIGNAL) < 0) {
        conPrintf("MBTCP_ - ERROR on TCP send - %s \n", std::strerror(errno));
        mbtcp_usersock_tcpClose(socket);
        return;
    }
    MbtcpSockets[index].sent = 1;
}

void mbtcp_usersock_tcpClose(int socket)
{
    lmsx::closeTableSocket(MbtcpSockets, socket, "MBTCP_ - Error on TCP socket close %d \n", mbtcp_rtasys_onTCPClose);
}

void mbtcp_usersys_init() {}

void mbtcp_usersys_fatalError(const char* name, uint32_t code)
{
    conPrintf("MBTCP Fatal Error: \"%s\" Error: %ld - %s \n", name, static_cast<long>(code), std::strerror(errno));
    lmsx::fieldbusStopped();
}
