// The EtherNet/IP adapter fed as a scanner's packets reach it: the input is
// a list of records (kind, 16-bit length, bytes) of TCP stream bytes on one
// connection (cut in pieces of a size taken from the first byte),
// unconnected datagrams, I/O datagrams and elapsed milliseconds. The
// assemblies have exactly the program's sizes (the sanitizers see any access
// past them). Every TCP answer must be one whole frame, every produced I/O
// packet must carry its connection's data item whole, and the data lock is
// always given back.
#include <algorithm>
#include <memory>

#include "FuzzHarness.h"
#include "fieldbuskit/EipFramer.h"
#include "EipTestHost.h"

namespace {

using namespace eiptest;

enum RecordKind : uint8_t { kTcpBytes, kDatagram, kIoDatagram, kElapse };

void checkAnswers(RecordingHost& host)
{
    fuzz::check(host.locks == host.unlocks, "data lock given back");
    for (const Sent& sent : host.tcp) {
        fuzz::check(sent.data.size() >= EipFramer::kHeaderSize &&
                        sent.data.size() == EipFramer::kHeaderSize + get16(sent.data, 2),
                    "a TCP answer is one whole frame");
    }
    for (const Sent& sent : host.io) {
        fuzz::check(sent.data.size() >= 18 && get16(sent.data, 0) == 2 && get16(sent.data, 2) == 0x8002 &&
                        sent.data.size() == 18 + size_t(get16(sent.data, 16)),
                    "an I/O packet carries its data item whole");
    }
    for (const auto& [instance, words] : host.written) {
        fuzz::check(instance == 112 && words > 0 && words <= 240, "writes only the consumed assembly");
    }
    host.tcp.clear();
    host.io.clear();
    host.udp.clear();
    host.written.clear();
}

std::string record(RecordKind kind, const Bytes& bytes)
{
    std::string out = {char(kind), char(bytes.size() & 0xFF), char(bytes.size() >> 8)};
    out.append(bytes.begin(), bytes.end());
    return out;
}

// A seed: the flags byte, then the records in order (appended one by one).
std::string seedOf(char flags, std::initializer_list<std::string> records)
{
    std::string seed(1, flags);
    for (const std::string& part : records) {
        seed.append(part);
    }
    return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t piece = std::max<size_t>(1, data[0]);
    auto host = std::make_unique<RecordingHost>();
    auto adapter = std::make_unique<EipAdapter>(*host);
    uint16_t refused = 0;
    adapter->bind(refused);
    adapter->setFacts(sampleFacts());
    adapter->accept(AdapterRig::kSocket);
    for (size_t at = 1; at + 3 <= size;) {
        const uint8_t kind = data[at] % 4;
        const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        const uint8_t* bytes = data + at + 3;
        at += 3 + length;
        switch (kind) {
        case kTcpBytes:
            for (size_t used = 0; used < length; used += piece) {
                adapter->tcpData(AdapterRig::kSocket, bytes + used, std::min(piece, length - used));
            }
            break;
        case kDatagram: adapter->udpData(0x7F000002, 2222, bytes, length); break;
        case kIoDatagram: adapter->ioData(host->peerIp, bytes, length); break;
        default: adapter->elapse(static_cast<uint32_t>(length)); break;
        }
        checkAnswers(*host);
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const Bytes registered = encap(0x65, 0, {1, 0, 0, 0});
    // The rig's first session handle and first O->T connection id.
    const uint32_t session = (1u << 5) | 1;
    const uint32_t otId = 0x10001;
    Bytes opened = registered;
    const Bytes open = encap(0x6F, session, rrData(forwardOpen(OpenFields())));
    opened.insert(opened.end(), open.begin(), open.end());
    // The run/idle header (run bit set), then 240 words.
    Bytes payload(4 + 480, 0x11);
    payload[0] = 1;
    payload[1] = payload[2] = payload[3] = 0;

    seeds.add("lists", seedOf('\x05', {record(kDatagram, encap(0x63, 0, {})), record(kTcpBytes, encap(0x04, 0, {})),
                                     record(kDatagram, encap(0x64, 0, {}))}));
    const Bytes pcccRead = {7, 0, 0, 0, 0, 0, 0, 0x0F, 0, 1, 0, 0xA2, 4, 7, 0x89, 0, 0};
    seeds.add("explicit",
              seedOf('\x07', {record(kTcpBytes, registered),
                              record(kTcpBytes, encap(0x6F, session, rrData(cipRequest(0x0E, 0x04, 101, 3)))),
                              record(kTcpBytes, encap(0x6F, session, rrData(cipRequest(0x10, 0x04, 112, 3, Bytes(480, 2))))),
                              record(kTcpBytes, encap(0x6F, session, rrData(cipRequest(0x4B, 0x67, 1, -1, pcccRead))))}));
    seeds.add("io", seedOf('\x40', {record(kTcpBytes, opened), record(kElapse, Bytes(10)),
                                    record(kIoDatagram, ioPacket(otId, 1, 1, payload)), record(kElapse, Bytes(50))}));
    // A Multiple Service Packet of two reads, and an unconnected send around one.
    const Bytes two = {2, 0, 6, 0, 12, 0, 0x0E, 2, 0x20, 0x01, 0x24, 0x01, 0x0E, 3, 0x20, 0x04, 0x24, 0x65, 0x30, 0x04};
    Bytes routed = {0x0A, 0x0E, 8, 0, 0x0E, 3, 0x20, 0x01, 0x24, 0x01, 0x30, 0x07, 1, 0, 1, 0};
    seeds.add("routed",
              seedOf('\x09', {record(kTcpBytes, registered),
                              record(kTcpBytes, encap(0x6F, session, rrData(cipRequest(0x0A, 0x02, 1, -1, two)))),
                              record(kTcpBytes, encap(0x6F, session, rrData(cipRequest(0x52, 0x06, 1, -1, routed))))}));
    seeds.add("bad-length", seedOf('\x01', {record(kTcpBytes, {0x65, 0, 0xFF, 0xFF, 0, 0, 0, 0})}));
}
