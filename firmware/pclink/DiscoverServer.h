#pragma once
// DiscoverServer: the discovery responder. PCs and the updater broadcast
// discovery datagrams (DiscoverPacket) to UDP 19990; the responder answers a
// DISC with its description (RPLY, broadcast three times), takes a new name,
// address and gateway from a SETY naming its Ethernet address (rebooting when
// anything changed), and finds a free address for a FDIP naming it (GTIP).
//
// On the simulated board the "network" is the loopback one: the task binds
// the board's own address and also listens on the loopback broadcast address,
// where every sensor on the machine hears a broadcast; answers go to that
// broadcast address. Like the original, it trusts any sender that knows the
// Ethernet address, which every RPLY broadcasts.
#include <atomic>
#include <cstdint>
#include <optional>

#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class DiscoverPacket;

class DiscoverServer : public BaseTask {
public:
    static constexpr int kPort = 19990;
    // Largest datagram read; the packet parser looks at the first 500 bytes.
    static constexpr int kMaxDatagram = 1000;
    // Host names of this length or longer, terminator included, are ignored.
    static constexpr size_t kNameLimit = 20;
    // A probe sweep tries at most this many host numbers (a /24's worth), so
    // that a wide mask cannot hold the task for days.
    static constexpr uint32_t kMaxProbes = 254;

    // The one responder of the sensor, created on first use.
    static DiscoverServer* GetInstance();

    // Registers under TASK_DISCOVER. Tests build their own.
    DiscoverServer();
    ~DiscoverServer() override;

    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Before Initialize: bind this address (host order) and answer on this
    // port in place of the board's address and 19990. For tests, which must
    // not take fixed ports.
    void listenOn(uint32_t address, int port);

    // The steps of the task, public for tests. Addresses are host-order
    // numbers (first dotted part in the top byte).
    // The first usable address on the network of (ip, mask), the sensor's own
    // when that is its network, 0 when none of the probed ones is free.
    uint32_t findUsableIP(uint32_t ip, uint32_t mask);
    // How many host numbers a sweep of a network with this mask tries: every
    // one below the broadcast host number, at most kMaxProbes.
    static uint32_t probeCount(uint32_t mask);
    // True when ip may be used: it is the sensor's own, or nothing answers there.
    bool checkIPAddress(uint32_t ip, uint32_t mask);
    // Each returns true when it changed the identity (and wrote the boot line).
    bool updateName(const char* name);
    bool updateIPAddress(uint32_t ip, uint32_t mask);
    bool updateGatewayAddress(uint32_t gateway);
    // The boot line's gateway, 0 when the line does not parse.
    uint32_t getGWAddress();
    bool macAddressEquals(const DiscoverPacket& packet);
    // Acts on one received datagram from `sender`.
    void handleDatagram(const void* bytes, size_t count, uint32_t sender);

protected:
    // A reply's waits and sends, apart so that a test can see their order
    // without waiting them out. pauseTicks waits that many ticks (taskDelay);
    // pauseNs sleeps (nanosleep) and says so on the console when the sleep
    // failed (`which` names the sleep); sendPacket broadcasts the packet.
    virtual void pauseTicks(int ticks);
    virtual void pauseNs(long nanoseconds, int which);
    virtual void sendPacket(DiscoverPacket& packet);

private:
    void TaskMain(SEM_ID startup);
    bool openSockets();
    void fillReply(DiscoverPacket& reply, uint32_t echo);
    void sendReplyPacket(uint32_t echo);
    void sendGotIPPacket(uint32_t ip, uint32_t mask, uint32_t echo);
    void rebootCamera();
    uint32_t ownAddress();
    uint32_t ownMask();

    static DiscoverServer* instance;

    int m_socket = -1;           // bound to the board's address: sends, and receives unicast
    int m_broadcastSocket = -1;  // bound to the loopback broadcast address
    std::optional<uint32_t> m_address;
    int m_port = kPort;
};

}  // namespace lmsx
