// The console's common commands (inspection and system settings) and system
// commands (address, Ethernet address, reboot, version).
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/portstead/SystemUtilities.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "service/SystemCommands.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;

// Handles two groups of console words, a small common one that calls shell functions and a system
// one for addresses, reboot and version. The address is collected byte by byte and written to the
// boot line, and reading it back shows the address in use beside the stored one.
constexpr uint32_t kDefaultNetmask = 0xFFFFFF00;

const Command kCommonCommands[] = {
    {"raim", nullptr, [](SerCtrl&, char*) { callByName("raim"); }},
    {"raiam", nullptr, [](SerCtrl&, char*) { callByName("raiam"); }},
};

// The boot line's address from four byte answers and a netmask answer.
void setIpAddress(SerCtrl& c, char* line)
{
    // Most significant byte first, as the loop shifts earlier answers upwards.
    static const char* const kBytePrompts[] = {
        "Input byte1 of the IP address (byte1.byte2.byte3.byte4): ",
        "Input byte2 of the IP address (byte1.byte2.byte3.byte4): ",
        "Input byte3 of the IP address (byte1.byte2.byte3.byte4): ",
        "Input byte4 of the IP address (byte1.byte2.byte3.byte4): ",
    };
    // The mask starts at the default, so answering d only has to add the printed text.
    TY_IP_ADDRESS ip{0, kDefaultNetmask};
    std::string shown;
    for (const char* prompt : kBytePrompts) {
        c.ask(prompt, line);
        // Entering 192, 168, 0 and 10 builds 0xC0, 0xC0A8, 0xC0A800 and 0xC0A8000A. The mask keeps
        // an answer from spilling into its neighbours.
        ip.address = (ip.address << 8) | (std::strtoul(line, nullptr, 10) & 0xFFu);
        shown += shown.empty() ? "" : ".";
        shown += line;
    }
    c.ask("Input the new IP netmask as 0xXXXXXXXX (d for default of 0xFFFFFF00): ", line);
    if (strcasecmp(line, "d") == 0) {
        shown += ":ffffff00";
    } else {
        // Base 16 accepts the digits with or without the 0x prefix.
        ip.mask = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
        shown += std::string(":") + line;
    }
    conPrintf("Changing the IP address to: %s\n", shown.c_str());
    change_ip_address_in_bootline(&ip);
}

void printAddress(const char* label, const TY_IP_ADDRESS& ip)
{
    conPrintf("%s%ld.%ld.%ld.%ld:%lx\n", label, static_cast<long>(ip.address >> 24),
              static_cast<long>((ip.address >> 16) & 0xFF), static_cast<long>((ip.address >> 8) & 0xFF),
              static_cast<long>(ip.address & 0xFF), static_cast<unsigned long>(ip.mask));
}

void getIpAddress(SerCtrl&, char*)
{
    TY_IP_ADDRESS inUse{0, 0};
    TY_IP_ADDRESS stored{0, 0};
    // Fills the address in use first and the stored one second; swapping them would swap the two
    // labels.
    get_ip_address_from_bootline(&inUse, &stored);
    printAddress("The current IP address is: ", inUse);
    printAddress("The new IP address is: ", stored);
}

const Command kSystemCommands[] = {
    {"set_ip", nullptr, setIpAddress},
    {"get_ip", nullptr, getIpAddress},
    {"read_mac", nullptr, [](SerCtrl&, char*) { read_mac(); }},
    {"mod_mac", nullptr, [](SerCtrl&, char*) { modify_mac(); }},
    {"rbc", nullptr, [](SerCtrl&, char*) { reboot_camera(); }},
    {"version", nullptr, [](SerCtrl&, char*) { callByName("PrintVersion"); }},
};

}  // namespace

int SerCtrl::common_commands(char* line)
{
    return serctrl::runCommand(*this, kCommonCommands, line);
}

int SerCtrl::system_commands(char* line)
{
    return serctrl::runCommand(*this, kSystemCommands, line);
}

}  // namespace lmsx
