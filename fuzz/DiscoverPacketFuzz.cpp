// Discovery datagrams from the network. The input is parsed as a received
// datagram; its fields must stay within their buffers, and what it writes
// must read back: the MAC and addresses always, everything else once a
// written text has been read (a text too long to write again is cut once).
#include <cstring>

#include "FuzzHarness.h"
#include "messaging/DiscoverPacket.h"

using namespace lmsx;

namespace {

// Runs on the packet parsed from raw input and again on the re-read one. strnlen returns the full
// array size when it finds no zero, so the strict comparison demands a terminator inside each
// array and never reads past it.
void checkFields(const DiscoverPacket& p)
{
    fuzz::check(strnlen(p.name, sizeof p.name) < sizeof p.name, "name terminated");
    fuzz::check(strnlen(p.productId, sizeof p.productId) < sizeof p.productId, "product id terminated");
    fuzz::check(strnlen(p.version, sizeof p.version) < sizeof p.version, "version terminated");
    fuzz::check(strnlen(p.inspection, sizeof p.inspection) < sizeof p.inspection, "inspection terminated");
    fuzz::check(p.inUse == 0 || p.inUse == 1, "in use is a flag");
    fuzz::check(p.systemError == 0 || p.systemError == 1, "system error is a flag");
    // The mode is compared with the four named values, so a mode the input gets wrong must already
    // have been replaced by one of them during parsing.
    fuzz::check(p.mode == DiscoverPacket::MODE_IDLE || p.mode == DiscoverPacket::MODE_INSPECT ||
                    p.mode == DiscoverPacket::MODE_TEACH || p.mode == DiscoverPacket::MODE_EVALUATE,
                "mode is one of the four");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size is whatever the input has, zero included, so the constructor has to cope with
    // empty, short and overlong datagrams.
    DiscoverPacket received(data, size);
    checkFields(received);

    DiscoverPacket written(received.getSerialized(), DiscoverPacket::kPacketSize);
    checkFields(written);
    // Index kPacketSize - 1 is the last byte of the datagram. A zero there means that text
    // reaching the very end is still terminated.
    fuzz::check(received.packet[DiscoverPacket::kPacketSize - 1] == 0, "written text ends inside the datagram");
    fuzz::check(written.getMessageType() == received.getMessageType(), "type kept");
    fuzz::check(written.SharesMac(received), "MAC kept");
    fuzz::check(written.ip == received.ip && written.netMask == received.netMask && written.gateway == received.gateway,
                "addresses kept");

    // Full equality is asked only of this second round trip. The texts in written have been
    // through one write already, so nothing is left to cut, while comparing received with written
    // would fail on a text that was shortened.
    DiscoverPacket again(written.getSerialized(), DiscoverPacket::kPacketSize);
    fuzz::check(again.IsEqual(written), "a written packet reads back the same");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The length is passed explicitly because the image contains zero bytes, and a string built
    // from the pointer alone would end at the first one.
    const auto add = [&](const char* name, DiscoverPacket& packet) {
        const auto* image = reinterpret_cast<const char*>(packet.getSerialized());
        seeds.add(name, std::string(image, DiscoverPacket::kPacketSize));
    };
    DiscoverPacket request(DiscoverPacket::DISC);
    request.setRequestWord(7);
    add("disc", request);

    DiscoverPacket reply(DiscoverPacket::RPLY);
    std::strcpy(reply.productId, "LS-R8C");
    std::strcpy(reply.version, "4.2.1 build 17");
    reply.inUse = 1;
    // The literal holds one backslash and a comma, so the corpus starts with punctuation inside
    // text fields. The strcpy calls check no length: a longer literal must still fit its array
    // with the terminator.
    std::strcpy(reply.inspection, "Caps\\Lids, 2");
    reply.mode = DiscoverPacket::MODE_EVALUATE;
    reply.systemError = 1;
    std::strcpy(reply.name, "line,3");
    const uint8_t mac[6] = {0x00, 0x0D, 0x0E, 0x01, 0x02, 0xF3};
    std::memcpy(reply.mac, mac, sizeof mac);
    reply.ip = 0xC0A8000A;
    // The mask keeps the upper 24 bits, in which ip and gateway agree (0xC0A800), so the two lie
    // on one network.
    reply.netMask = 0xFFFFFF00;
    reply.gateway = 0xC0A80001;
    add("rply", reply);

    DiscoverPacket set(DiscoverPacket::SETY);
    std::strcpy(set.name, "cam1");
    std::memcpy(set.mac, mac, sizeof mac);
    set.ip = 0x0A000001;
    set.netMask = 0xFF000000;
    add("sety", set);

    DiscoverPacket find(DiscoverPacket::FDIP);
    std::memcpy(find.mac, mac, sizeof mac);
    add("fdip", find);

    DiscoverPacket found(DiscoverPacket::GTIP);
    std::memcpy(found.mac, mac, sizeof mac);
    found.ip = 0xA9FE0102;
    add("gtip", found);
}
