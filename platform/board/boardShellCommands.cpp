#include "board/boardShellCommands.h"

#include <arpa/inet.h>

#include <cstdint>
#include <mutex>

#include "board/gunzip.h"
#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "vxworks/console.h"
#include "vxworks/symLib.h"

namespace {

// The kernel's ifShow leaves the length of its last line as the shell's
// value; programs that drive the shell wait for exactly this result line.
constexpr intptr_t kIfShowResult = 29;

intptr_t shIfShow()
{
    char address[INET_ADDRSTRLEN] = "0.0.0.0";
    ifAddrGet("emac0", address);
    int mask = 0;
    ifMaskGet("emac0", &mask);
    unsigned char mac[6] = {};
    sysEnetAddrGet(0, mac);
    in_addr broadcast{htonl(netBroadcastAddress())};
    conPrintf("emac (unit number 0):\n");
    conPrintf("     Flags: (0x8063) UP BROADCAST MULTICAST ARP RUNNING\n");
    conPrintf("     Type: ETHERNET_CSMACD\n");
    conPrintf("     Internet address: %s\n", address);
    conPrintf("     Broadcast address: %s\n", inet_ntoa(broadcast));
    conPrintf("     Netmask 0x%08x Subnetmask 0x%08x\n", static_cast<unsigned>(mask), static_cast<unsigned>(mask));
    conPrintf("     Ethernet address is %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4],
              mac[5]);
    conPrintf("     Metric is 0\n");
    conPrintf("     Maximum Transfer Unit size is 1500\n");
    return kIfShowResult;
}

intptr_t shReboot()
{
    sysToMonitor(BOOT_NORMAL);
}

}  // namespace

void boardShellCommandsAdd()
{
    static std::once_flag added;
    std::call_once(added, [] {
        symAdd(sysSymTbl, "ifShow", reinterpret_cast<char*>(shIfShow), SYM_GLOBAL | SYM_TEXT);
        symAdd(sysSymTbl, "reboot", reinterpret_cast<char*>(shReboot), SYM_GLOBAL | SYM_TEXT);
        // The kernel's decompression is found by name, as the boot loader and
        // the update service call it.
        symAdd(sysSymTbl, "gunzip", reinterpret_cast<char*>(&gunzip), SYM_GLOBAL | SYM_TEXT);
    });
}
