/*
 * Answers attribute reads of four single-instance objects. Each public serve function pairs a
 * writer, which encodes one attribute by number, with the list of attributes that make up the
 * object's full set, and hands both to serveOneInstance. That function picks the class or instance
 * 1 and leaves the service itself to eipServeAttributes. Writers return false for an attribute
 * they do not have and write nothing in that case. The identity writer also builds the
 * ListIdentity item, so both answers carry the same values.
 */
#include "fieldbuskit/EipObjects.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kDeviceType = 0;
constexpr uint16_t kProductCode = 1;
constexpr uint8_t kRevisionMajor = 1;
constexpr uint8_t kRevisionMinor = 1;
constexpr uint16_t kIdentityStatus = 0;
constexpr uint8_t kIdentityState = 255;
constexpr char kProductName[] = "Mervane Lumisight VS";
constexpr uint16_t kClassRevision = 1;
// Negotiation status "auto-negotiation succeeded" in bits 2 to 4 of the
// interface flags (CIP Vol. 2, 5-5.3.2.2).
constexpr uint32_t kNegotiationSucceeded = 3u << 2;
// TCP/IP interface status: a valid configuration from storage.
constexpr uint32_t kInterfaceConfigured = 1;

// Class attributes 1 (revision) and 2 (highest instance) of a one-instance object.
bool writeClassAttribute(uint16_t attribute, EipWriter& out)
{
    if (attribute != 1 && attribute != 2) {
        return false;
    }
    // With a single instance, the highest instance number is 1.
    out.u16(attribute == 1 ? kClassRevision : 1);
    return true;
}

// Serves the class (instance 0) or instance 1; other instances do not exist.
void serveOneInstance(const EipCipRequest& request, const void* object, EipAttributeWriter write, const uint16_t* all,
                      size_t allCount, EipCipAnswer& answer)
{
    // Instance 0 addresses the class itself. The class writer ignores its object argument, so null
    // is passed for it.
    if (request.path.hasInstance && request.path.instance == 0) {
        const uint16_t classAll[] = {1, 2};
        eipServeAttributes(
            request, nullptr,
            [](const void*, uint16_t attribute, EipWriter& out) { return writeClassAttribute(attribute, out); },
            classAll, 2, answer);
        return;
    }
    // A path that names no instance is refused as well; it is not taken to mean the class or
    // instance 1.
    if (!request.path.hasInstance || request.path.instance != 1) {
        answer.fail(kCipPathUnknown);
        return;
    }
    eipServeAttributes(request, object, write, all, allCount, answer);
}

// A CIP STRING: 16-bit length, the characters, a pad byte to an even count.
void writeString(const char* text, size_t length, EipWriter& out)
{
    out.u16(static_cast<uint16_t>(length));
    out.bytes(text, length);
    // The pad byte is not counted in the length: "abc" is written as length 3, three characters
    // and one zero, six bytes in all.
    if (length % 2 != 0) {
        out.u8(0);
    }
}

// The object pointer is untyped to fit the shared writer signature, so it must point to an
// EipDeviceFacts; the cast is not checked.
bool writeIdentity(const void* object, uint16_t attribute, EipWriter& out)
{
    const auto& facts = *static_cast<const EipDeviceFacts*>(object);
    switch (attribute) {
    case 1: out.u16(EIPS_VENDOR_ID); return true;
    case 2: out.u16(kDeviceType); return true;
    case 3: out.u16(kProductCode); return true;
    case 4:
        out.u8(kRevisionMajor);
        out.u8(kRevisionMinor);
        return true;
    case 5: out.u16(kIdentityStatus); return true;
    case 6: out.u32(facts.serialNumber); return true;
    case 7:
        // The name has a one-byte length and no pad, unlike writeString. Subtracting 1 leaves out
        // the terminating zero, so the length is 20.
        out.u8(sizeof kProductName - 1);
        out.bytes(kProductName, sizeof kProductName - 1);
        return true;
    case 8: out.u8(kIdentityState); return true;
    default: return false;
    }
}

// The classes a client may address, for the Message Router's object list.
constexpr uint16_t kServedClasses[] = {kCipIdentityClass,          kCipMessageRouterClass, kCipAssemblyClass,
                                       kCipConnectionManagerClass, kCipPcccClass,          kCipTcpIpClass,
                                       kCipEthernetLinkClass};
// Equal to EipConnections::kMaxConnections but defined separately; change both together, or the
// router reports a limit that the connection table does not have.
constexpr uint16_t kMaxConnections = 16;

bool writeMessageRouter(const void*, uint16_t attribute, EipWriter& out)
{
    switch (attribute) {
    case 1:
        // The count precedes the list and follows the array's size: seven classes now, so 2 + 14 =
        // 16 bytes. A newly served class only needs adding to kServedClasses.
        out.u16(sizeof kServedClasses / sizeof kServedClasses[0]);
        for (uint16_t served : kServedClasses) {
            out.u16(served);
        }
        return true;
    case 2: out.u16(kMaxConnections); return true;
    default: return false;
    }
}

bool writeTcpIp(const void* object, uint16_t attribute, EipWriter& out)
{
    const auto& facts = *static_cast<const EipDeviceFacts*>(object);
    const EIPS_IPADDR_STRUCT& config = facts.interfaceConfig;
    switch (attribute) {
    case 1: out.u32(kInterfaceConfigured); return true;
    case 2: out.u32(0); return true;  // nothing of the configuration can be set over the network
    case 3: out.u32(facts.configControl); return true;
    case 4:
        // Path to the Ethernet link object, instance 1.
        out.u16(2);
        // The size of 2 written before this counts 16-bit words, which are these four bytes: class
        // segment, class, instance segment, instance.
        out.u8(0x20);
        out.u8(kCipEthernetLinkClass);
        out.u8(0x24);
        out.u8(1);
        return true;
    case 5:
        out.u32(config.ipAddress);
        out.u32(config.netMask);
        out.u32(config.gatewayAddress);
        out.u32(config.nameServer);
        out.u32(config.nameServer2);
        // The length is limited here as well, so the read stays inside domainName whoever filled
        // the facts.
        writeString(config.domainName, std::min<size_t>(config.domainNameLength, sizeof config.domainName), out);
        return true;
    case 6: writeString(facts.hostName.data(), facts.hostName.size(), out); return true;
    default: return false;
    }
}

bool writeEthernetLink(const void* object, uint16_t attribute, EipWriter& out)
{
    const auto& facts = *static_cast<const EipDeviceFacts*>(object);
    switch (attribute) {
    case 1: out.u32(facts.linkSpeed); return true;
    // Bit 0 is link up and bit 1 full duplex. Both set gives 1 + 2 + 12 = 15; a link that is down
    // at half duplex still reports 12.
    case 2: out.u32((facts.linkUp ? 1u : 0u) | (facts.fullDuplex ? 2u : 0u) | kNegotiationSucceeded); return true;
    case 3: out.bytes(facts.mac, sizeof facts.mac); return true;
    default: return false;
    }
}

}  // namespace

void eipServeIdentity(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer)
{
    // Attribute 8 is left out of this list, though writeIdentity answers it when asked for it
    // alone.
    static constexpr uint16_t all[] = {1, 2, 3, 4, 5, 6, 7};
    serveOneInstance(request, &facts, writeIdentity, all, 7, answer);
}

void eipServeMessageRouter(const EipCipRequest& request, EipCipAnswer& answer)
{
    static constexpr uint16_t all[] = {1, 2};
    // Null is enough as the object because writeMessageRouter reads only constants.
    serveOneInstance(request, nullptr, writeMessageRouter, all, 2, answer);
}

void eipServeTcpIp(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer)
{
    static constexpr uint16_t all[] = {1, 2, 3, 4, 5, 6};
    serveOneInstance(request, &facts, writeTcpIp, all, 6, answer);
}

void eipServeEthernetLink(const EipCipRequest& request, const EipDeviceFacts& facts, EipCipAnswer& answer)
{
    static constexpr uint16_t all[] = {1, 2, 3};
    serveOneInstance(request, &facts, writeEthernetLink, all, 3, answer);
}

void eipWriteIdentityItem(const EipDeviceFacts& facts, uint32_t ourIp, EipWriter& out)
{
    out.u16(1);  // encapsulation protocol version
    eipWriteSocketAddress(ourIp, EIPS_ENCAP_PORT, out);
    // The attributes are written back to back in ascending order, which fixes the item's layout.
    // The result can be ignored because writeIdentity has all eight; raising the limit without a
    // new case there would add nothing.
    for (uint16_t attribute = 1; attribute <= 8; ++attribute) {
        writeIdentity(&facts, attribute, out);
    }
}
