// The program's side of the EtherNet/IP adapter kit: the assemblies over the
// PLC data map, the identity's serial number, the sockets of EipSockets, the
// network facts of the TCP/IP interface and Ethernet link objects, and the
// kit's mutex. Every hook runs on the fieldbus task.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "fieldbuskit/EipKit.h"
#include "fieldbus/EipMulticast.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbus/PollingLoop.h"
#include "runtime/portstead/SystemUtilities.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/sockLib.h"

using lmsx::EipSocket_t;
using lmsx::EipSockets;
using lmsx::EthernetIP;

namespace {

constexpr int kListener = 0;
constexpr int kUnconnected = 1;
constexpr int kIo = 2;
constexpr const char* kInterface = "emac0";

SEM_ID g_kitMutex = nullptr;

// The assemblies over the PLC data map: 112 is the input area, 100 to 104
// the output area; 128 and 129 carry no data and have no view.
struct AssemblyView {
    unsigned short instance;
    uint16_t* (EthernetIP::*area)();
    unsigned short words;
};
constexpr AssemblyView kAssemblies[] = {
    {100, &EthernetIP::GetOutput1AsmPtr, 16},  {101, &EthernetIP::GetOutput2AsmPtr, 240},
    {102, &EthernetIP::GetOutput3AsmPtr, 240}, {103, &EthernetIP::GetOutput4AsmPtr, 240},
    {104, &EthernetIP::GetOutput5AsmPtr, 240}, {112, &EthernetIP::GetInput1AsmPtr, 240},
};

// Opens one of the kit's three sockets into its entry; a failure is fatal,
// named `created` when the socket was not created, `name` when a later step
// failed.
void openInto(EipSocket_t* entry, int type, uint16_t port, const char* created, const char* name,
              const char* const* messages)
{
    int stage = 0;
    const int fd = lmsx::openFieldbusSocket(type, port, stage);
    if (fd < 0) {
        const int error = errno;
        if (messages != nullptr && messages[stage] != nullptr) {
            conPrintf(messages[stage], std::strerror(error), error);
        }
        errno = error;
        eips_usersys_fatalError(stage == 0 ? created : name, static_cast<uint32_t>(stage > 1 ? 2 : stage));
        return;
    }
    entry->socket = fd;
    entry->address = sockInetAddress(lmsx::fieldbusAddress(), lmsx::fieldbusBoundPort(fd));
}

void StartTcpListen(EipSocket_t* entry)
{
    static const char* const kMessages[] = {"EIP - Error getting TCP listener socket - %s \n",
                                            "EIP - Error binding TCP listener socket - %s (%d) \n",
                                            "EIP - Error in listen() call TCP listener socket - %s (%d) \n"};
    openInto(entry, SOCK_STREAM, lmsx::fieldbusPorts().eip, "StartTcpListen", "StartTcpListen", kMessages);
}

void OpenUdpSocket(EipSocket_t* entry)
{
    openInto(entry, SOCK_DGRAM, lmsx::fieldbusPorts().eip, "EIP - OpenUdpSocket", "OpenUdpSocket", nullptr);
}

void OpenUdpIOSocket(EipSocket_t* entry)
{
    openInto(entry, SOCK_DGRAM, lmsx::fieldbusPorts().io, "EIP - OpenUdpIOSocket", "EIP - OpenUdpIOSocket", nullptr);
}

// The interface's mask; 0 when it cannot be read (reported as fatal).
uint32_t EipsGetNetMask()
{
    int mask = 0;
    if (ifMaskGet(kInterface, &mask) != OK) {
        eips_usersys_fatalError("EipsGetNetMask() - ifMaskGet failure", static_cast<uint32_t>(errno));
        return 0;
    }
    return static_cast<uint32_t>(mask);
}

}  // namespace

// User object hooks -------------------------------------------------------

void eips_userobj_init(unsigned char) {}

uint8_t eips_userobj_process()
{
    if (lmsx::pEthernetIP != nullptr) {
        lmsx::pEthernetIP->AssemblyProcess();
    }
    return static_cast<uint8_t>(eips_iomsg_outputs_valid() != 0);
}

// Bytes 2 to 5 of the Ethernet address, byte 2 most significant, rather than
// the first four: bytes 0 to 2 are the maker's prefix, the same on every
// sensor, so the first four would leave at most 256 distinct serial numbers
// and scanners that tell devices apart by vendor and serial would mix them up.
uint32_t eips_userobj_getSerialNumber()
{
    unsigned char mac[6] = {};
    eips_usersock_getMacAddress(mac);
    return uint32_t(mac[2]) << 24 | uint32_t(mac[3]) << 16 | uint32_t(mac[4]) << 8 | mac[5];
}

uint16_t* eips_userobj_getAsmPtr(unsigned short instance, unsigned short* size)
{
    EthernetIP* object = lmsx::pEthernetIP;
    if (object == nullptr || size == nullptr) {
        return nullptr;
    }
    for (const AssemblyView& view : kAssemblies) {
        if (view.instance == instance) {
            if (*size > view.words) {
                return nullptr;
            }
            *size = view.words;
            return (object->*view.area)();
        }
    }
    return nullptr;
}

// New input data is acted on by the next AssemblyProcess.
void eips_userobj_asmDataWrote(unsigned short, unsigned short) {}

// No vendor-specific service or object exists.
uint8_t eips_userobj_procVendSpecServCode(EIPS_USER_MSGRTR_REQ_FMT*, EIPS_USER_MSGRTR_RSP_FMT*) { return 1; }
uint8_t eips_userobj_procVendSpecObject(EIPS_USER_MSGRTR_REQ_FMT*, EIPS_USER_MSGRTR_RSP_FMT*) { return 1; }

// PCCC reads of N7 and writes of N14 go straight to the areas.
void eips_user_update_ro_pccc() {}
void eips_user_update_rw_pccc(unsigned short, unsigned short) {}

// Socket hooks ------------------------------------------------------------

// The original also adds a route for the multicast range through the
// sensor's address; the simulated board never changes the host's routes.
void eips_usersock_init(unsigned char)
{
    lmsx::freeAllSockets(EipSockets);
    OpenUdpSocket(&EipSockets[kUnconnected]);
    OpenUdpIOSocket(&EipSockets[kIo]);
    StartTcpListen(&EipSockets[kListener]);
}

int eips_usersock_sendTCPData(int socket, unsigned char* data, unsigned short count)
{
    const int index = lmsx::findSocketIx(EipSockets, socket);
    if (index < lmsx::kEipFirstConnection) {
        return -1;
    }
    const ssize_t sent = send(socket, data, count, MSG_NOSIGNAL);
    if (sent < 0) {
        eips_usersock_tcpClose(socket);
        return -1;
    }
    EipSockets[index].sent = 1;
    return static_cast<int>(sent);
}

int eips_usersock_sendUDPData(uint32_t ip, unsigned short port, unsigned char* data, unsigned short count)
{
    EipSocket_t& entry = EipSockets[kUnconnected];
    entry.address = sockInetAddress(ip, port);
    const ssize_t sent =
        sendto(entry.socket, data, count, 0, reinterpret_cast<const sockaddr*>(&entry.address), sizeof entry.address);
    if (sent < 0) {
        conPrintf("EIP - Error on UDP UCMM send: %d - %s \n", errno, std::strerror(errno));
        return -1;
    }
    return static_cast<int>(sent);
}

void eips_usersock_sendIOMessage(uint32_t ip, unsigned char* data, short count)
{
    EipSocket_t& entry = EipSockets[kIo];
    entry.address = sockInetAddress(ip, lmsx::fieldbusPorts().ioPeer);
    const ssize_t sent = sendto(entry.socket, data, count > 0 ? static_cast<size_t>(count) : 0, 0,
                                reinterpret_cast<const sockaddr*>(&entry.address), sizeof entry.address);
    if (sent < 0) {
        conPrintf("EIP - Error on UDP IO send: %d - %s \n", errno, std::strerror(errno));
    }
    if (sent != count) {
        conPrintf("EIP - Error on UDP IO send, entire data pkt not sent - pktsize: %d  bytes sent: %d \n",
                  static_cast<int>(count), static_cast<int>(sent));
    }
}

void eips_usersock_tcpClose(int socket)
{
    lmsx::closeTableSocket(EipSockets, socket, "EIP - Error on TCP socket close %d \n", eips_rtasys_onTCPClose);
}

uint32_t eips_usersock_getSockInfo_sin_addr(int socket)
{
    const int index = lmsx::findSocketIx(EipSockets, socket);
    return index < 0 ? 0 : ntohl(EipSockets[index].address.sin_addr.s_addr);
}

// The sensor's address as its network identity reports it.
uint32_t eips_usersock_getOurIPAddr()
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    if (ifAddrGet(kInterface, text) != OK) {
        eips_usersys_fatalError("eips_usersock_getOurIPAddr", 0);
        return 0;
    }
    if (inet_pton(AF_INET, text, &address) != 1) {
        eips_usersys_fatalError("eips_usersock_getOurIPAddr() - failure on hostGetByName", 1);
        return 0;
    }
    return ntohl(address.s_addr);
}

uint32_t eips_usersock_getMulticastAddr()
{
    const uint32_t ours = eips_usersock_getOurIPAddr();
    lmsx::TY_IP_ADDRESS inUse{};
    lmsx::TY_IP_ADDRESS stored{};
    // A record the boot line does not fill stays 0.
    lmsx::get_ip_address_from_bootline(&inUse, &stored);
    return lmsx::eipMulticastAddress(ours, stored.mask);
}

int eips_usersock_getInterfaceConfig(EIPS_IPADDR_STRUCT* config)
{
    *config = EIPS_IPADDR_STRUCT{};
    config->ipAddress = eips_usersock_getOurIPAddr();
    config->netMask = EipsGetNetMask();
    return 0;
}

uint32_t eips_usersock_getIPStartupCfg() { return 0; }

int eips_usersock_getHostName(EIPS_TCPOBJ_BUF_STRUCT* name)
{
    const std::string host = netHostNameGet();
    if (host.empty()) {
        eips_usersys_fatalError("eips_usersock_getHostName()", 0);
        return 0;
    }
    const size_t length = host.size() < sizeof name->buf ? host.size() : sizeof name->buf;
    name->length = static_cast<uint16_t>(length);
    std::memcpy(name->buf, host.data(), length);
    return 0;
}

int eips_usersock_getMacAddress(unsigned char* mac)
{
    sysEnetAddrGet(0, mac);
    return 0;
}

uint32_t eips_usersock_getLinkSpeed() { return 100; }
uint8_t eips_usersock_getLinkStatus() { return 1; }
uint8_t eips_usersock_getLinkDuplex() { return 1; }

// System hooks ------------------------------------------------------------

void eips_usersys_init(unsigned char)
{
    if (g_kitMutex == nullptr) {
        g_kitMutex = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
    }
}

void eips_usersys_fatalError(const char* name, uint32_t code)
{
    conPrintf("EIPS Fatal Error: \"%s\" Error: %ld - %s \n", name, static_cast<long>(code), std::strerror(errno));
    lmsx::fieldbusStopped();
}

uint32_t EipsGetTicksPerSec() { return 1000; }

void EipsGetMutex() { semTake(g_kitMutex, WAIT_FOREVER); }

void EipsPutMutex() { semGive(g_kitMutex); }
