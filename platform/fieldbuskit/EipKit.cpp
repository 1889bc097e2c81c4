/*
 * Joins the kit's free functions to one EipAdapter. Calls from the program go inward through
 * adapter(), which yields null until the engine has started, so timer ticks and received data are
 * dropped before then. What the engine needs goes outward through HookHost, which forwards each
 * EipHost call to a program hook. eips_rtasys_init has to come first, because it creates the
 * adapter in the shared state that the other entry points use.
 */
#include "fieldbuskit/EipKit.h"

#include <algorithm>
#include <memory>

#include "fieldbuskit/EipAdapter.h"

namespace {

// The adapter's host over the program's hooks.
class HookHost : public EipHost {
public:
    uint16_t* assembly(uint16_t instance, uint16_t* words) override { return eips_userobj_getAsmPtr(instance, words); }
    void assemblyWritten(uint16_t instance, uint16_t words) override { eips_userobj_asmDataWrote(instance, words); }
    void lockData() override { EipsGetMutex(); }
    void unlockData() override { EipsPutMutex(); }
    uint8_t vendorService(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) override
    {
        return eips_userobj_procVendSpecServCode(&request, &response);
    }
    uint8_t vendorObject(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) override
    {
        return eips_userobj_procVendSpecObject(&request, &response);
    }
    void pcccReading() override { eips_user_update_ro_pccc(); }
    void pcccWritten(uint16_t first, uint16_t count) override { eips_user_update_rw_pccc(first, count); }
    void sendTcp(int socket, const uint8_t* data, size_t size) override
    {
        // The hook takes a 16-bit count, so only sizes up to 65535 arrive unchanged.
        eips_usersock_sendTCPData(socket, const_cast<uint8_t*>(data), static_cast<unsigned short>(size));
    }
    void sendUdp(uint32_t ip, uint16_t port, const uint8_t* data, size_t size) override
    {
        eips_usersock_sendUDPData(ip, port, const_cast<uint8_t*>(data), static_cast<unsigned short>(size));
    }
    void sendIo(uint32_t ip, const uint8_t* data, size_t size) override
    {
        // The count is a signed short here, which lowers the largest size that arrives unchanged
        // to 32767.
        eips_usersock_sendIOMessage(ip, const_cast<uint8_t*>(data), static_cast<short>(size));
    }
    void closeTcp(int socket) override { eips_usersock_tcpClose(socket); }
    uint32_t peerAddress(int socket) override { return eips_usersock_getSockInfo_sin_addr(socket); }
    uint32_t ourAddress() override { return eips_usersock_getOurIPAddr(); }
    uint32_t multicastAddress() override { return eips_usersock_getMulticastAddr(); }
};

// Members are destroyed in reverse order, so the adapter goes before the host it was built on.
struct EipKitState {
    HookHost host;
    std::unique_ptr<EipAdapter> adapter;
    uint32_t ticksPerSecond = 1000;
};

// The state is constructed on the first call, so it does not depend on the initialisation order of
// other static objects.
EipKitState& eipKit()
{
    static EipKitState instance;
    return instance;
}

EipAdapter* adapter()
{
    EipAdapter* engine = eipKit().adapter.get();
    return engine != nullptr && engine->started() ? engine : nullptr;
}

// The facts the objects report, asked in the kit's order after the assemblies.
void readFacts(EipDeviceFacts& facts)
{
    eips_usersock_getInterfaceConfig(&facts.interfaceConfig);
    // Limits the length to the 48 bytes of domainName, so a reported 60 becomes 48 and later reads
    // by length stay inside the array.
    facts.interfaceConfig.domainNameLength =
        std::min<uint16_t>(facts.interfaceConfig.domainNameLength, sizeof facts.interfaceConfig.domainName);
    facts.configControl = eips_usersock_getIPStartupCfg();
    EIPS_TCPOBJ_BUF_STRUCT name{};
    eips_usersock_getHostName(&name);
    // Copied by count, so the text needs no terminating zero; the zeroed buffer gives an empty
    // name if the hook fills in nothing.
    facts.hostName.assign(name.buf, std::min<size_t>(name.length, sizeof name.buf));
    eips_usersock_getMacAddress(facts.mac);
    facts.linkSpeed = eips_usersock_getLinkSpeed();
    facts.linkUp = eips_usersock_getLinkStatus() != 0;
    facts.fullDuplex = eips_usersock_getLinkDuplex() != 0;
}

}  // namespace

void eips_rtasys_init()
{
    EipKitState& state = eipKit();
    state.adapter = std::make_unique<EipAdapter>(state.host);
    eips_userobj_init(0);
    eips_usersock_init(0);
    eips_usersys_init(0);
    // At least 1, because eips_timer_process divides by it.
    state.ticksPerSecond = std::max<uint32_t>(1, EipsGetTicksPerSec());
    EipDeviceFacts facts;
    facts.serialNumber = eips_userobj_getSerialNumber();
    uint16_t refused = 0;
    // If the fatal error hook returns, initialisation ends here and the facts are never read or
    // set.
    if (!state.adapter->bind(refused)) {
        eips_usersys_fatalError("eips_userobj_getAsmPtr", refused);
        return;
    }
    readFacts(facts);
    state.adapter->setFacts(facts);
}

void eips_timer_process(uint32_t elapsed)
{
    if (EipAdapter* engine = adapter()) {
        // The product is taken in 64 bits, since 5,000,000 ticks times 1000 would overflow 32. At
        // 100 ticks per second, 5 ticks become 50 ms.
        engine->elapse(static_cast<uint32_t>(uint64_t(elapsed) * 1000 / eipKit().ticksPerSecond));
    }
}

int eips_cnxn_open(int* rpi)
{
    int interval = 0;
    EipAdapter* engine = adapter();
    // When nothing is open, *rpi keeps the caller's value.
    if (engine == nullptr || !engine->connections().firstIoInterval(interval)) {
        return 0;
    }
    if (rpi != nullptr) {
        *rpi = interval;
    }
    return 1;
}

void eips_rtasys_onTCPAccept(int socket)
{
    // Needs an adapter but not a started one, so accepts, like closes, are passed on even while
    // adapter() returns null.
    if (eipKit().adapter) {
        eipKit().adapter->accept(socket);
    }
}

void eips_rtasys_onTCPData(int socket, unsigned char* data, unsigned short count)
{
    if (EipAdapter* engine = adapter()) {
        engine->tcpData(socket, data, count);
    }
}

void eips_rtasys_onUDPData(uint32_t ip, unsigned short port, unsigned char* data, unsigned short count)
{
    if (EipAdapter* engine = adapter()) {
        engine->udpData(ip, port, data, count);
    }
}

void eips_rtasys_onIOData(uint32_t ip, unsigned char* data, unsigned short count)
{
    if (EipAdapter* engine = adapter()) {
        engine->ioData(ip, data, count);
    }
}

void eips_rtasys_onTCPClose(int socket)
{
    if (eipKit().adapter) {
        eipKit().adapter->tcpClosed(socket);
    }
}

int eips_iomsg_outputs_valid()
{
    EipAdapter* engine = adapter();
    return engine != nullptr && engine->connections().outputsValid() ? 1 : 0;
}
