#pragma once
// What the EtherNet/IP adapter needs from its owner: the assemblies, the
// sockets and the facts the identity, TCP/IP and Ethernet link objects
// report. The kit's entry points implement it over the program's hooks;
// tests and the fuzz harness implement it directly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fieldbuskit/EipKit.h"

// Facts read once at initialisation.
struct EipDeviceFacts {
    uint32_t serialNumber = 0;
    uint8_t mac[6] = {};
    EIPS_IPADDR_STRUCT interfaceConfig = {};
    uint32_t configControl = 0;
    std::string hostName;
    uint32_t linkSpeed = 0;
    bool linkUp = false;
    bool fullDuplex = false;
};

class EipHost {
public:
    virtual ~EipHost() = default;

    // As eips_userobj_getAsmPtr: the assembly's first word or null; *words
    // in: the size asked, out: the assembly's size.
    virtual uint16_t* assembly(uint16_t instance, uint16_t* words) = 0;
    virtual void assemblyWritten(uint16_t instance, uint16_t words) = 0;
    // Held around every access to assembly data.
    virtual void lockData() = 0;
    virtual void unlockData() = 0;
    // As the vendor hooks: 0 when answered, else the kit refuses the request.
    virtual uint8_t vendorService(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) = 0;
    virtual uint8_t vendorObject(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) = 0;
    virtual void pcccReading() = 0;
    virtual void pcccWritten(uint16_t first, uint16_t count) = 0;

    virtual void sendTcp(int socket, const uint8_t* data, size_t size) = 0;
    virtual void sendUdp(uint32_t ip, uint16_t port, const uint8_t* data, size_t size) = 0;
    virtual void sendIo(uint32_t ip, const uint8_t* data, size_t size) = 0;
    virtual void closeTcp(int socket) = 0;
    virtual uint32_t peerAddress(int socket) = 0;
    virtual uint32_t ourAddress() = 0;
    virtual uint32_t multicastAddress() = 0;
};
