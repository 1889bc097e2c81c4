// The simulated network identity: one interface on a loopback address.
#include "board/netIdentity.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "board/bootLib.h"
#include "board/sysLib.h"

namespace {

// Keeps one interface's address and mask and a host name in memory, and makes the stored boot line
// agree with that address. At power-up netIdentityLoad picks the address, then netBootLineAgree
// copies it into the boot line and takes the mask from there. The load alone sets the address that
// servers bind; ifAddrSet moves just the reported one. One non-recursive mutex guards these
// values, so functions here call one another only while not holding it.
constexpr size_t kHostNameLimit = 19;

std::mutex identityMutex;
uint32_t boundAddress = kNetDefaultAddress;
uint32_t interfaceAddress = kNetDefaultAddress;
uint32_t interfaceMask = kNetLoopbackMask;
std::string hostName;

bool isLoopback(uint32_t address) { return (address & kNetLoopbackMask) == (kNetDefaultAddress & kNetLoopbackMask); }

bool parseDotted(const std::string& text, uint32_t* address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    *address = ntohl(parsed.s_addr);
    return true;
}

bool isOurInterface(const char* ifName) { return ifName != nullptr && std::strcmp(ifName, kNetInterfaceName) == 0; }

}  // namespace

bool netIdentityLoad(const std::string& dataRoot, std::string* error)
{
    std::lock_guard<std::mutex> lock(identityMutex);
    // The defaults go in first, so a missing or refused setting file still leaves a usable
    // identity.
    boundAddress = kNetDefaultAddress;
    interfaceMask = kNetLoopbackMask;
    std::ifstream file(dataRoot + "/" + kNetAddressSetting);
    std::string text;
    bool good = true;
    if (file) {
        std::getline(file, text);
        // Strips trailing spaces and a carriage return, which inet_pton would refuse. An empty
        // first line is refused as well.
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        uint32_t address = 0;
        if (parseDotted(text, &address) && isLoopback(address)) {
            boundAddress = address;
        } else {
            good = false;
            if (error != nullptr) {
                *error = dataRoot + "/" + kNetAddressSetting + " holds \"" + text +
                         "\", not an address inside 127.0.0.0/8";
            }
        }
    }
    interfaceAddress = boundAddress;
    return good;
}

STATUS netBootLineAgree()
{
    BOOT_PARAMS params;
    char text[BOOT_LINE_SIZE + 1] = {};
    std::strncpy(text, sysBootLine, BOOT_LINE_SIZE);
    // The parser returns where it stopped, so anything but the terminator there means part of the
    // line was not understood.
    if (*bootStringToStruct(text, &params) != '\0') {
        return ERROR;
    }
    std::string field = params.ead;
    const size_t colon = field.find(':');
    const std::string maskText = colon == std::string::npos ? "" : field.substr(colon + 1);
    uint32_t mask = kNetLoopbackMask;
    if (!maskText.empty()) {
        mask = static_cast<uint32_t>(std::strtoul(maskText.c_str(), nullptr, 16));
    }
    char address[INET_ADDRSTRLEN] = {};
    // Takes the lock itself, as ifMaskSet does, so this function must not hold it here.
    ifAddrGet(kNetInterfaceName, address);
    ifMaskSet(kNetInterfaceName, static_cast<int>(mask));
    // The mask is already applied by now. With no colon, substr(0, npos) compares the whole field.
    if (field.substr(0, colon) == address) {
        return OK;
    }
    std::snprintf(params.ead, sizeof params.ead, "%s:%08x", address, static_cast<unsigned>(mask));
    char line[BOOT_LINE_SIZE + 1] = {};
    if (bootStructToString(line, &params) != OK) {
        return ERROR;
    }
    std::memcpy(sysBootLine, line, sizeof line);
    // The sensor starts with the agreed line, so its boot parameters name the
    // address it serves on from this first start on.
    sysBootParams = params;
    // The terminator is stored too, so the tail of a longer old line is not read back. If this
    // write fails, the copies in memory have already changed.
    return sysNvRamSet(line, static_cast<int>(std::strlen(line)) + 1, NV_BOOT_OFFSET);
}

uint32_t netBindAddress()
{
    std::lock_guard<std::mutex> lock(identityMutex);
    return boundAddress;
}

// 0x7F000001 | 0x00FFFFFF gives 0x7FFFFFFF.
uint32_t netBroadcastAddress() { return kNetDefaultAddress | ~kNetLoopbackMask; }

STATUS ifAddrGet(const char* ifName, char* address)
{
    if (!isOurInterface(ifName) || address == nullptr) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(identityMutex);
    in_addr value{htonl(interfaceAddress)};
    inet_ntop(AF_INET, &value, address, INET_ADDRSTRLEN);
    return OK;
}

STATUS ifAddrSet(const char* ifName, const char* address)
{
    uint32_t value = 0;
    if (!isOurInterface(ifName) || address == nullptr || !parseDotted(address, &value) || !isLoopback(value)) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(identityMutex);
    // boundAddress stays untouched, so netBindAddress keeps giving the power-up address.
    interfaceAddress = value;
    return OK;
}

STATUS ifMaskGet(const char* ifName, int* mask)
{
    if (!isOurInterface(ifName) || mask == nullptr) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(identityMutex);
    *mask = static_cast<int>(interfaceMask);
    return OK;
}

// Any bit pattern is accepted. The int carries the same bits: 0xFF000000 reads back as -16777216.
STATUS ifMaskSet(const char* ifName, int mask)
{
    if (!isOurInterface(ifName)) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(identityMutex);
    interfaceMask = static_cast<uint32_t>(mask);
    return OK;
}

std::string netHostNameGet()
{
    std::lock_guard<std::mutex> lock(identityMutex);
    return hostName;
}

STATUS netHostNameSet(const char* name)
{
    // Nineteen characters pass and twenty are refused; an empty name is accepted.
    if (name == nullptr || std::strlen(name) > kHostNameLimit) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(identityMutex);
    hostName = name;
    return OK;
}

bool netAddressAnswers(uint32_t address, int port)
{
    // Our own servers hold ports on the bind address, so probing it would report this sensor as
    // another one.
    if (!isLoopback(address) || address == netBindAddress()) {
        return false;
    }
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    // Only EADDRINUSE counts as taken; other bind errors read as free. errno is tested before
    // close, which could change it.
    const bool taken = bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 && errno == EADDRINUSE;
    close(probe);
    return taken;
}
