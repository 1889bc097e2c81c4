// One discovery cycle of the updater: the datagrams that arrived, each with
// its sender. The input is a sequence of records: the sender (4 bytes, big
// endian), a length byte pair and that many bytes. The cycle keeps replies
// only, one per MAC, addressed by their senders and sorted by address.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/DiscoverClientThreaded.h"

using flashlane::ReceivedDatagram;

// Splits the input into datagrams, runs one cycle over them and checks the result against the
// senders that went in. Input with no whole record header gives an empty cycle, which must pass as
// well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ReceivedDatagram> received;
    std::vector<uint32_t> senders;
    size_t at = 0;
    // at never exceeds size, so the subtraction cannot wrap. Each pass advances by at least the 6
    // header bytes, which ends the loop, and a tail shorter than that is ignored.
    while (size - at >= 6) {
        ReceivedDatagram datagram;
        // The top byte is widened before the shift because 0x80 or more moved up by 24 would not
        // fit a signed int. The bytes 7F 00 00 05 give 0x7F000005.
        datagram.sender = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
                          data[at + 3];
        // A length beyond the input is cut to what is left: a record claiming 0x0200 bytes with 10
        // remaining gets 10. Zero is allowed and gives an empty datagram.
        const size_t length = std::min<size_t>(size_t(data[at + 4]) << 8 | data[at + 5], size - at - 6);
        datagram.bytes.assign(data + at + 6, data + at + 6 + length);
        senders.push_back(datagram.sender);
        received.push_back(std::move(datagram));
        at += 6 + length;
    }
    const std::vector<lmsx::DiscoverPacket> cycle = flashlane::DiscoverClientThreaded::CycleReplies(received);
    fuzz::check(cycle.size() <= received.size(), "no more replies than datagrams");
    for (size_t i = 0; i < cycle.size(); ++i) {
        fuzz::check(cycle[i].getMessageType() == lmsx::DiscoverPacket::RPLY, "replies only");
        // This asks only that the address belongs to some sender of the cycle, not which one sent
        // the reply.
        fuzz::check(std::find(senders.begin(), senders.end(), cycle[i].ip) != senders.end(),
                    "the address is a sender's");
        for (size_t j = i + 1; j < cycle.size(); ++j) {
            fuzz::check(!cycle[i].SharesMac(cycle[j]), "one entry per MAC");
            // Written as "not less" so that two MACs sharing one address may stand in either
            // order.
            fuzz::check(!(cycle[j] < cycle[i]), "sorted by address");
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // Writes the layout the loop above reads. The cast keeps the low 8 bits, so shifts of 24, 16,
    // 8 and 0 emit the sender from its highest byte down.
    const auto record = [](uint32_t sender, lmsx::DiscoverPacket& packet) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>(sender >> shift);
        }
        bytes += static_cast<char>(lmsx::DiscoverPacket::kPacketSize >> 8);
        bytes += static_cast<char>(lmsx::DiscoverPacket::kPacketSize & 0xFF);
        return bytes + std::string(reinterpret_cast<const char*>(packet.getSerialized()),
                                   lmsx::DiscoverPacket::kPacketSize);
    };
    lmsx::DiscoverPacket first(lmsx::DiscoverPacket::RPLY);
    std::strcpy(first.name, "line-1");
    const uint8_t macA[6] = {0x00, 0x0D, 0x0E, 0x01, 0x02, 0xA1};
    std::memcpy(first.mac, macA, sizeof macA);
    first.ip = 0x0A000099;  // a spoofed field: the sender counts
    lmsx::DiscoverPacket second(lmsx::DiscoverPacket::RPLY);
    std::strcpy(second.name, "line-2");
    const uint8_t macB[6] = {0x00, 0x0D, 0x0E, 0x01, 0x02, 0xB2};
    std::memcpy(second.mac, macB, sizeof macB);
    lmsx::DiscoverPacket request(lmsx::DiscoverPacket::DISC);
    // The higher sender comes first, so the cycle has to reorder the two replies.
    seeds.add("two-sensors", record(0x7F000005, second) + record(0x7F000003, first));
    // One MAC arrives from two senders, followed by a request, so a single reply should remain.
    seeds.add("duplicate", record(0x7F000003, first) + record(0x7F000004, first) + record(0x7F000002, request));
}
