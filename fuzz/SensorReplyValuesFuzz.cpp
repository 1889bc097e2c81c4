// What the updater reads out of a sensor's replies to identify it and follow
// its work: a shell function's value line (ROV's versions), the conversion
// status "{status-done-total}", the MAC address in ifShow's reply and the boot
// information file. The input is given to each reader as its reply.
#include <cctype>
#include <cstdio>
#include <string>

#include "FuzzHarness.h"
#include "engine/FWProgrammer.h"

namespace {

// The engine's readers are its own; a harness reaches them as a derived class.
struct ReplyReaders : flashlane::FWProgrammer {
    using FWProgrammer::BootupValues;
    using FWProgrammer::ConversionCounts;
    using FWProgrammer::LeadingInteger;
    using FWProgrammer::MacOfIfShow;
    using FWProgrammer::MacReply;
    using FWProgrammer::ReadBootupValues;
    using FWProgrammer::ValueLine;
};

bool isMacText(const std::string& mac)
{
    if (mac.size() != 17) {
        return false;
    }
    for (size_t at = 0; at < mac.size(); ++at) {
        const auto c = static_cast<unsigned char>(mac[at]);
        if (at % 3 == 2 ? c != ':' : !(std::isdigit(c) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return mac != "00:00:00:00:00:00";
}

void checkBootValue(const std::optional<std::string>& value, const std::string& file)
{
    fuzz::check(!value || value->size() <= file.size(), "a boot value comes from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply = fuzz::bytesOf(data, size);

    const std::string value = ReplyReaders::ValueLine(reply);
    fuzz::check(value.find('\r') == std::string::npos, "a value line ends before a carriage return");
    fuzz::check(value.empty() || reply.compare(reply.find('\n') + 1, value.size(), value) == 0,
                "a value line follows the reply's first line feed");
    ReplyReaders::LeadingInteger(value);

    int status = -1, done = -1, total = -1;
    if (ReplyReaders::ConversionCounts(reply, status, done, total)) {
        fuzz::check(reply.find('{') != std::string::npos, "counts come after an opening brace");
    }

    std::string mac = "stale";
    if (ReplyReaders::MacOfIfShow(reply, mac) == ReplyReaders::MacReply::kMacValid) {
        fuzz::check(isMacText(mac), "a MAC address is six upper-case hexadecimal pairs, not all zero");
    } else {
        fuzz::check(mac == "stale", "a refused reply leaves the address alone");
    }

    // The reader closes the stream.
    const ReplyReaders::BootupValues boot = ReplyReaders::ReadBootupValues(fuzz::openBytes(reply));
    checkBootValue(boot.product, reply);
    checkBootValue(boot.firmware, reply);
    checkBootValue(boot.mac, reply);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::string valueZero = "value = 0 = 0x0\r\n-> ";
    seeds.add("rov-firmware", "ROV(\"FirmwareVersion\")\r\n1.5.2\r\n" + valueZero);
    seeds.add("rov-protocol-large", "ROV(\"ProtocolVersion\")\r\n99999999999999999999\r\n" + valueZero);
    seeds.add("status-running", "get_conversion_status()\r\n{2-12-40}\r\n" + valueZero);
    seeds.add("status-negative", "get_conversion_status()\r\n{3--1-2147483648}\r\n" + valueZero);
    seeds.add("ifshow", "ifShow\r\nfec (unit number 0):\r\n     Flags: (0x8063) UP BROADCAST MULTICAST ARP RUNNING\r\n"
                        "     Internet address: 127.0.0.2\r\n     Ethernet address is 00:1a:2b:3c:4d:5e\r\n"
                        "value = 29 = 0x1d\r\n-> ");
    seeds.add("ifshow-zero", "Ethernet address is 00:00:00:00:00:00\r\nvalue = 29 = 0x1d\r\n");
    seeds.add("ifshow-cut", "value = 29 = 0x1d\r\nEthernet address is 00:1a:2b:3c:4d:5");
    // The boot information file as the sensor's start-up writes it.
    seeds.add("bootup.txt", "[SensorInfo]\nResource.ProductID=R8 TARN\nResource.FirmwareVersion=1.5.2\n"
                            "Resource.MACAddress=00:1A:2B:3C:4D:5E\n");
    seeds.add("bootup-crlf.txt", "[SensorInfo]\r\nResource.ProductID=R8 TARN\r\n");
}
