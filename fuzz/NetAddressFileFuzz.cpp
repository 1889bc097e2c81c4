// The data root's address setting, read at power-up: the input is the
// file's content. The sensor always ends up on an address inside
// 127.0.0.0/8: the file's own when it was taken, else 127.0.0.1 with an
// error that names the file.
#include <arpa/inet.h>

#include <fstream>
#include <string>

#include "FuzzHarness.h"
#include "board/netIdentity.h"

namespace {

std::string settingPath() { return fuzz::dataRoot() + "/" + kNetAddressSetting; }

void writeSetting(const std::string& bytes)
{
    std::ofstream out(settingPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeSetting(fuzz::bytesOf(data, size));
    std::string error;
    const bool taken = netIdentityLoad(fuzz::dataRoot(), &error);
    const uint32_t address = netBindAddress();
    fuzz::check((address & kNetLoopbackMask) == (kNetDefaultAddress & kNetLoopbackMask),
                "the bound address is a loopback one");
    if (!taken) {
        fuzz::check(address == kNetDefaultAddress, "a refused setting leaves 127.0.0.1");
        fuzz::check(error.find(kNetAddressSetting) != std::string::npos, "the error names the setting");
        return 0;
    }
    // The interface reports what was bound, as text that reads back the same.
    char text[INET_ADDRSTRLEN + 1] = {};
    fuzz::check(ifAddrGet(kNetInterfaceName, text) == OK, "the interface has an address");
    in_addr parsed{};
    fuzz::check(inet_pton(AF_INET, text, &parsed) == 1 && ntohl(parsed.s_addr) == address,
                "the interface's text is the bound address");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The setting as the test scripts write it (echo): the interface's own
    // text of an address taken, and a line end.
    for (const char* address : {"127.0.0.1", "127.0.0.5", "127.255.255.254", "127.13.200.7"}) {
        writeSetting(std::string(address) + "\n");
        std::string error;
        char text[INET_ADDRSTRLEN + 1] = {};
        check(netIdentityLoad(dataRoot(), &error) && ifAddrGet(kNetInterfaceName, text) == OK, "seed address taken");
        seeds.add(std::string("address-") + text, std::string(text) + "\n");
    }
    seeds.add("windows-line-end", "127.0.0.9\r\n");
    seeds.add("trailing-spaces", "127.0.0.9   \n");
    seeds.add("outside-loopback", "192.168.0.10\n");
    seeds.add("not-an-address", "sensor-one\n");
    seeds.add("empty", "");
    seeds.add("two-lines", "127.0.0.2\n127.0.0.3\n");
}
