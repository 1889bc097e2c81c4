#pragma once
// The simulated board's network identity: the Ethernet interface "emac0"
// (address, mask, broadcast) and the kernel's host name. The host's own
// interfaces, routes and ARP table are never touched: the interface is a
// loopback address of its own, read at power-up from the data root's
// setting file, so that several sensors run side by side on one machine.
//
// Addresses in the calls taking uint32_t are host-order numbers (first dotted
// part in the top byte).
#include <cstdint>
#include <string>

#include "vxworks/vxTypes.h"

// The name of the only interface.
constexpr const char* kNetInterfaceName = "emac0";
// Data-root file holding the sensor's loopback address in dotted text.
constexpr const char* kNetAddressSetting = "ip-address";
constexpr uint32_t kNetDefaultAddress = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kNetLoopbackMask = 0xFF000000;

// Power-up: reads "<dataRoot>/ip-address". A missing file gives 127.0.0.1;
// a file that holds no address inside 127.0.0.0/8 also gives 127.0.0.1 and
// a false result with *error saying why. The mask becomes 255.0.0.0, the
// host name the boot line's target name (set it with netHostNameSet).
bool netIdentityLoad(const std::string& dataRoot, std::string* error);

// Power-up, after boardInit and netIdentityLoad: the boot line's Ethernet
// field names the interface, so its address part is set to the interface's
// address (written to NVRAM when it differed) and the interface takes the
// field's mask. A boot line that does not parse is left alone (mask 255.0.0.0).
// ERROR when the line does not parse or could not be written.
STATUS netBootLineAgree();

// The address the sensor's servers bind: the interface address of power-up.
// Later address changes (ifAddrSet) are what the identity reports; the
// sockets stay where they were bound until the next start.
uint32_t netBindAddress();
// The broadcast address through which discovery reaches every sensor on
// the machine (127.255.255.255).
uint32_t netBroadcastAddress();

// The interface's address and mask, as the kernel's calls give them. ifName
// must be "emac0"; ERROR otherwise. ifAddrGet writes dotted text (at least
// 16 bytes); ifAddrSet takes dotted text and refuses an address outside
// 127.0.0.0/8.
STATUS ifAddrGet(const char* ifName, char* address);
STATUS ifAddrSet(const char* ifName, const char* address);
STATUS ifMaskGet(const char* ifName, int* mask);
STATUS ifMaskSet(const char* ifName, int mask);

// The kernel's host name, at most 19 characters (a longer one is refused).
std::string netHostNameGet();
STATUS netHostNameSet(const char* name);

// Whether something already answers at the address: for the simulated link,
// an address of 127.0.0.0/8 other than the interface's own whose port is
// taken by another process (another sensor). Addresses outside 127.0.0.0/8
// are never probed and read as free.
bool netAddressAnswers(uint32_t address, int port);
