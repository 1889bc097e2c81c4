// The discovery responder: DISC, SETY and FDIP over the loopback broadcast.
#include "pclink/DiscoverServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "acquisition/FileOps.h"
#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "inspection/InspMgrTask.h"
#include "messaging/DiscoverPacket.h"
#include "pclink/CcpSvr.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUtilities.h"
#include "storage/DottedAddress.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

constexpr long kSecondReplyDelayNs = 100'000'000;
constexpr long kThirdReplyDelayNs = 500'000'000;

std::string dotted(uint32_t address)
{
    char text[DOTTED_ADDRESS_SIZE];
    formatDottedAddress(address, text, sizeof text);
    return text;
}

// The host-order word of dotted text; false for text that is no address.
bool parseDotted(const char* text, uint32_t* address)
{
    in_addr parsed{};
    // On failure *address is left as it was, so each caller supplies its own value for bad text.
    if (inet_aton(text, &parsed) == 0) {
        return false;
    }
    *address = ntohl(parsed.s_addr);
    return true;
}

// Opens a UDP socket bound to a host-order address and port. On failure it returns -1 with errno
// from the call that failed, which openSockets() prints.
int udpSocketAt(uint32_t address, int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    // Every sensor on the machine listens on the one broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // close() may overwrite errno, so the bind error is kept across it.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Copies text into a packet field, cut to fit and terminated.
template <size_t N>
void copyText(char (&field)[N], const char* text)
{
    // One byte is kept for the terminator: a 16-byte field takes at most 15 characters.
    const size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

DiscoverServer* DiscoverServer::instance = nullptr;

// Creates the responder on first use. The constructor only registers it; its task starts with
// Initialize().
DiscoverServer* DiscoverServer::GetInstance()
{
    if (instance == nullptr) {
        instance = new DiscoverServer();
    }
    return instance;
}

DiscoverServer::DiscoverServer() { registerTask(TASK_DISCOVER); }

DiscoverServer::~DiscoverServer()
{
    // The task goes first because it polls both sockets, which are closed next.
    deleteTask();
    for (int fd : {m_socket, m_broadcastSocket}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (TaskList::Instance()->GetTask(TASK_DISCOVER) == this) {
        TaskList::Instance()->SetTask(TASK_DISCOVER, nullptr);
    }
    // Without this, GetInstance() would hand out the deleted object instead of making a new one.
    if (instance == this) {
        instance = nullptr;
    }
}

bool DiscoverServer::Initialize(SEM_ID startup)
{
    return spawnTask(TASK_DISCOVER, &DiscoverServer::MainWrapper, startup);
}

int DiscoverServer::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<DiscoverServer*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// Takes effect only if called before Initialize(), because the task reads both values when it
// opens its sockets. The port is then also the destination of every packet sent.
void DiscoverServer::listenOn(uint32_t address, int port)
{
    m_address = address;
    m_port = port;
}

// Two sockets share one port: the one on the sensor's address receives direct datagrams and sends
// everything, the one on the broadcast address only receives. After a failure, a socket already
// opened stays in its member until the destructor closes it.
bool DiscoverServer::openSockets()
{
    m_socket = udpSocketAt(m_address.value_or(netBindAddress()), m_port);
    if (m_socket < 0) {
        conPrintf("ERROR: Send bind() failed!  Errno=%s \n", std::strerror(errno));
        return false;
    }
    m_broadcastSocket = udpSocketAt(netBroadcastAddress(), m_port);
    if (m_broadcastSocket < 0) {
        conPrintf("ERROR: Send bind() failed!  Errno=%s \n", std::strerror(errno));
        return false;
    }
    const int on = 1;
    // sendPacket() sends to the broadcast address from this socket, which the system refuses
    // without the option.
    setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return true;
}

void DiscoverServer::TaskMain(SEM_ID startup)
{
    // Without the responder the sensor still inspects: the start-up goes on
    // (where the original would wait for ever) and the task ends.
    const bool open = openSockets();
    semGive(startup);
    if (!open) {
        return;
    }
    pollfd ready[2] = {{m_socket, POLLIN, 0}, {m_broadcastSocket, POLLIN, 0}};
    uint8_t datagram[kMaxDatagram];
    for (;;) {
        // There is no timeout. An interrupted or failed wait simply polls again.
        if (poll(ready, 2, -1) <= 0) {
            continue;
        }
        // Both sockets are looked at after each wake-up, as both may have data.
        for (const pollfd& source : ready) {
            if ((source.revents & POLLIN) == 0) {
                continue;
            }
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t got = recvfrom(source.fd, datagram, sizeof datagram, 0,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
            if (got > 0) {
                handleDatagram(datagram, static_cast<size_t>(got), ntohl(sender.sin_addr.s_addr));
            }
        }
    }
}

void DiscoverServer::handleDatagram(const void* bytes, size_t count, uint32_t sender)
{
    // Our own broadcasts come back on the broadcast socket.
    if (count == 0 || sender == ownAddress() || sender == m_address.value_or(netBindAddress())) {
        return;
    }
    DiscoverPacket request(bytes, count);
    switch (request.getMessageType()) {
    case DiscoverPacket::DISC:
        sendReplyPacket(request.getRequestWord());
        break;
    case DiscoverPacket::SETY: {
        // The request reaches every sensor on the broadcast address, so one with another Ethernet
        // address stays silent.
        if (!macAddressEquals(request)) {
            break;
        }
        bool changed = false;
        // If another device holds the requested address, neither name, address nor gateway is
        // changed. The reply is still sent, and its contents are read afresh, so the PC can see
        // that the old settings remain.
        if (checkIPAddress(request.ip, request.netMask)) {
            changed = updateName(request.name);
            // The update stands left of the || so that it always runs. With the operands swapped,
            // a changed name would skip the address and the gateway.
            changed = updateIPAddress(request.ip, request.netMask) || changed;
            changed = updateGatewayAddress(request.gateway) || changed;
        }
        // Sent before the reboot, since sendReplyPacket() returns only after its third packet. One
        // second more passes before the restart.
        sendReplyPacket(request.getRequestWord());
        if (changed) {
            taskDelay(sysClkRateGet());
            rebootCamera();
        }
        break;
    }
    case DiscoverPacket::FDIP:
        if (macAddressEquals(request)) {
            // When no free address is found, the answer still goes out, with 0 as its address.
            sendGotIPPacket(findUsableIP(request.ip, request.netMask), request.netMask, request.getRequestWord());
        }
        break;
    default:
        break;
    }
}

// Host byte order, or 0 when the interface has no readable address.
uint32_t DiscoverServer::ownAddress()
{
    char text[INET_ADDRSTRLEN] = {};
    uint32_t address = 0;
    if (ifAddrGet(kNetInterfaceName, text) != OK || !parseDotted(text, &address)) {
        return 0;
    }
    return address;
}

uint32_t DiscoverServer::ownMask()
{
    int mask = 0;
    return ifMaskGet(kNetInterfaceName, &mask) == OK ? static_cast<uint32_t>(mask) : 0;
}

bool DiscoverServer::macAddressEquals(const DiscoverPacket& packet)
{
    uint8_t mac[6] = {};
    // If the sensor's own Ethernet address cannot be read, nothing matches and SETY and FDIP
    // requests are ignored.
    return sysEnetAddrGet(0, mac) == OK && std::memcmp(mac, packet.mac, sizeof mac) == 0;
}

uint32_t DiscoverServer::getGWAddress()
{
    uint32_t gateway = 0;
    // Used only to read: the callback returns false, as the update methods do when nothing has
    // changed. A missing or unreadable gateway gives 0.
    edit_bootline([&gateway](BOOT_PARAMS& params) {
        if (!parseDotted(params.gad, &gateway)) {
            gateway = 0;
        }
        return false;
    });
    return gateway;
}

void DiscoverServer::fillReply(DiscoverPacket& reply, uint32_t echo)
{
    // The request's word goes back unchanged, so the PC can match the reply to its request.
    reply.setRequestWord(echo);
    copyText(reply.productId, ProductManager::ID);
    copyText(reply.version, VersionManager::CAMERA_SW_VERSION.GetVersionText());
    // Looked up for every reply, so the server may be registered after this task. Without one, the
    // sensor reports itself as not in use.
    auto* server = dynamic_cast<CcpSvr*>(TaskList::Instance()->GetTask(TASK_CCPSVR));
    reply.inUse = server != nullptr && server->isConnected() ? 1 : 0;
    int inspection = -1;
    InspMgrTask::Instance()->get_current_inspection(inspection);
    // Zeroed so that the inspection field is an empty string when no inspection is current.
    char userName[FileOps::kNameSize] = {};
    if (inspection >= 0) {
        FileOps::Instance()->getInspectionsUserName(static_cast<uint32_t>(inspection), userName);
    }
    copyText(reply.inspection, userName);
    reply.mode = LMSXFileIO::Instance()->GetCameraMode();
    reply.systemError = SystemError::Instance()->get_system_error();
    copyText(reply.name, netHostNameGet().c_str());
    sysEnetAddrGet(0, reply.mac);
    reply.ip = ownAddress();
    reply.netMask = ownMask();
    reply.gateway = getGWAddress();
}

// Sends the same reply three times, as a UDP packet may be lost. The contents are gathered once,
// before the pauses, because the first pause depends on reply.mac: a last byte of 0x2D gives 0x2D
// & 7 = 5 ticks. The whole takes over 0.6 seconds, during which this task reads no other datagram.
void DiscoverServer::sendReplyPacket(uint32_t echo)
{
    DiscoverPacket reply(DiscoverPacket::RPLY);
    fillReply(reply, echo);
    // Sensors whose Ethernet addresses differ in their last three bits answer
    // at different ticks.
    pauseTicks(reply.mac[5] & 7);
    sendPacket(reply);
    pauseNs(kSecondReplyDelayNs, 1);
    sendPacket(reply);
    pauseNs(kThirdReplyDelayNs, 2);
    sendPacket(reply);
}

void DiscoverServer::pauseTicks(int ticks) { taskDelay(ticks); }

void DiscoverServer::pauseNs(long nanoseconds, int which)
{
    // The nanosecond part must stay below one second; the two delays used are 100 and 500 ms.
    timespec wait{0, nanoseconds};
    if (nanosleep(&wait, nullptr) != 0) {
        conPrintf("DiscoverServer::sendReplyPacket: failed to nanosleep (%d)\n", which);
    }
}

void DiscoverServer::sendGotIPPacket(uint32_t ip, uint32_t mask, uint32_t echo)
{
    // Only the echo, address, mask and Ethernet address are filled in, and unlike a discovery
    // reply it is sent once, without a pause.
    DiscoverPacket reply(DiscoverPacket::GTIP);
    reply.setRequestWord(echo);
    reply.ip = ip;
    reply.netMask = mask;
    sysEnetAddrGet(0, reply.mac);
    sendPacket(reply);
}

void DiscoverServer::sendPacket(DiscoverPacket& packet)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_port));
    to.sin_addr.s_addr = htonl(netBroadcastAddress());
    const uint8_t* bytes = packet.getSerialized();
    const ssize_t sent =
        sendto(m_socket, bytes, DiscoverPacket::kPacketSize, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // The cast keeps the comparison signed. Against the unsigned packet size, a result of -1 would
    // become a huge number and the failure would go unreported.
    if (sent < static_cast<ssize_t>(DiscoverPacket::kPacketSize)) {
        const int error = errno;
        conPrintf("Error Sending Discover packet - Errno= %d  / %s\n", error, std::strerror(error));
    }
}

// Keeps the sensor's present address if it already lies in the wanted network. Otherwise the host
// numbers are tried upwards from 1 and the first unanswered one is taken; the host part of the
// given address is not used. Returns 0 when every probe is answered.
uint32_t DiscoverServer::findUsableIP(uint32_t ip, uint32_t mask)
{
    const uint32_t own = ownAddress();
    const uint32_t network = ip & mask;
    if (network == (own & ownMask())) {
        return own;
    }
    // Each probe of a foreign address waits a fifth of a second, so this limit also bounds how
    // long the task is held up: 10 probes take about 2 seconds.
    const uint32_t probes = probeCount(mask);
    for (uint32_t host = 1; host <= probes; ++host) {
        if (checkIPAddress(network | host, mask)) {
            return network | host;
        }
    }
    return 0;
}

uint32_t DiscoverServer::probeCount(uint32_t mask)
{
    // Mask 0xFFFFFF00 leaves 255 as the broadcast host, so hosts 1 to 254 may be tried, up to
    // kMaxProbes. Masks 0xFFFFFFFF and 0xFFFFFFFE give 0 and 1 here and have no host to try; the
    // test also keeps 0 - 1 from wrapping round.
    const uint32_t broadcastHost = ~mask;
    return broadcastHost < 2 ? 0 : std::min(broadcastHost - 1, kMaxProbes);
}

bool DiscoverServer::checkIPAddress(uint32_t ip, uint32_t /*mask*/)
{
    // Tested before the probe, so the sensor's own address counts as usable and a SETY that keeps
    // it is accepted.
    if (ip == ownAddress()) {
        return true;
    }
    // The simulated link answers at once; the wait stands for the ARP reply's.
    const bool taken = netAddressAnswers(ip, m_port);
    taskDelay(sysClkRateGet() / 5);
    return !taken;
}

bool DiscoverServer::updateName(const char* name)
{
    // The length with its terminator must be below kNameLimit. A longer name is refused, not cut,
    // and false is also the result for an unchanged name, so neither leads to a reboot.
    if (std::strlen(name) + 1 >= kNameLimit) {
        return false;
    }
    const BootLineEdit result = edit_bootline([name](BOOT_PARAMS& params) {
        if (std::strcmp(params.targetName, name) == 0) {
            return false;
        }
        copyText(params.targetName, name);
        return true;
    });
    if (result != BootLineEdit::Written) {
        return false;
    }
    // The running name follows only after the boot line is written, so the two do not part when
    // the write fails. The reply to the same SETY already shows it.
    netHostNameSet(name);
    return true;
}

bool DiscoverServer::updateIPAddress(uint32_t ip, uint32_t mask)
{
    const std::string address = dotted(ip);
    const uint32_t currentMask = ownMask();
    const BootLineEdit result = edit_bootline([&](BOOT_PARAMS& params) {
        // The field holds the address, a colon and the mask as eight hex digits, such as
        // ":ffffff00". Text without a colon is compared whole. The mask is compared with the
        // interface's, not with the one in the field.
        const std::string field = params.ead;
        if (field.substr(0, field.find(':')) == address && mask == currentMask) {
            return false;
        }
        std::snprintf(params.ead, sizeof params.ead, "%s:%08x", address.c_str(), static_cast<unsigned>(mask));
        return true;
    });
    // False covers both nothing to change and a failed write; in either case the interface is left
    // as it is.
    if (result != BootLineEdit::Written) {
        return false;
    }
    // The simulated interface takes loopback addresses only; the boot line
    // keeps any other for the next start.
    ifMaskSet(kNetInterfaceName, static_cast<int>(mask));
    ifAddrSet(kNetInterfaceName, address.c_str());
    return true;
}

bool DiscoverServer::updateGatewayAddress(uint32_t gateway)
{
    // No gateway is an empty field, not "0.0.0.0": a PC that sends back the 0
    // of a reply changes nothing.
    const std::string address = gateway == 0 ? "" : dotted(gateway);
    return edit_bootline([&address](BOOT_PARAMS& params) {
               // Returning false for an equal field avoids a needless write and, through the false
               // result, a needless reboot.
               if (address == params.gad) {
                   return false;
               }
               copyText(params.gad, address.c_str());
               return true;
           }) == BootLineEdit::Written;
}

void DiscoverServer::rebootCamera()
{
    // Goes through the BackMon task when one is registered and calls sysToMonitor() directly only
    // without it.
    BaseTask* monitor = TaskList::Instance()->GetTask(TASK_BACKMON);
    if (monitor != nullptr) {
        monitor->Kill_Task();
    } else {
        sysToMonitor(0);
    }
}

}  // namespace lmsx
