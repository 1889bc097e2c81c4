/*
 * Plays both sides of the adapter: RecordingHost sits beneath it and keeps what it sends and
 * writes, while the builders and parsers speak for a scanner. A request is wrapped by cipRequest,
 * rrData and encap in turn, and its answer is unwrapped by parseEncap, cipOfRRData and parseCip.
 * AdapterRig joins the two through exchange, which feeds bytes in and gathers what the host
 * recorded. The parsers turn short input into zeros or default answers instead of failing.
 */
#include "EipTestHost.h"

#include <algorithm>
#include <cstring>

namespace eiptest {

// On entry words holds the size asked for, on success the size the assembly has: asking for 8
// words of 101 comes back as 240. Null means an unknown instance or too large a request, and words
// is then left unchanged.
uint16_t* programAssembly(uint16_t instance, uint16_t* words, uint16_t* input, uint16_t* output)
{
    struct Layout {
        uint16_t instance;
        uint16_t words;
        uint16_t* data;
    };
    // 101 to 104 tile the 960 output words in blocks of 240, the last starting at 720. 100 is a
    // window on the first 16 words of 101, so a change in one shows in the other.
    const Layout layouts[] = {{100, 16, output},        {101, 240, output},       {102, 240, output + 240},
                              {103, 240, output + 480}, {104, 240, output + 720}, {112, 240, input}};
    for (const Layout& layout : layouts) {
        if (layout.instance == instance) {
            if (*words > layout.words) {
                return nullptr;
            }
            *words = layout.words;
            return layout.data;
        }
    }
    return nullptr;
}

uint16_t* RecordingHost::assembly(uint16_t instance, uint16_t* words)
{
    return instance == refusedInstance ? nullptr : programAssembly(instance, words, input, output);
}

uint8_t RecordingHost::vendorService(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response)
{
    if (!vendorAnswers) {
        return 1;
    }
    response.generalStatus = 0;
    response.data[0] = request.service;
    response.dataSize = 1;
    return 0;
}

uint8_t RecordingHost::vendorObject(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response)
{
    if (!vendorAnswers) {
        return 1;
    }
    response.generalStatus = 0x1F;  // vendor specific error, with one extended word
    response.extendedStatusSize = 1;
    response.extendedStatus[0] = request.classId;
    response.dataSize = 0;
    return 0;
}

EipDeviceFacts sampleFacts()
{
    EipDeviceFacts facts;
    facts.serialNumber = 0x00112233;
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(facts.mac, mac, 6);
    facts.interfaceConfig.ipAddress = RecordingHost::kOurIp;
    facts.interfaceConfig.netMask = 0xFFFFFF00;
    facts.hostName = "lumisight";
    facts.linkSpeed = 100;
    facts.linkUp = true;
    facts.fullDuplex = true;
    return facts;
}

void put16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(Bytes& out, uint32_t value)
{
    put16(out, uint16_t(value));
    put16(out, uint16_t(value >> 16));
}

// Reading past the end yields 0, so a truncated frame shows up as zero fields.
uint16_t get16(const Bytes& in, size_t at)
{
    return at + 2 <= in.size() ? uint16_t(in[at] | (in[at + 1] << 8)) : 0;
}

uint32_t get32(const Bytes& in, size_t at)
{
    return get16(in, at) | (uint32_t(get16(in, at + 2)) << 16);
}

Bytes encap(uint16_t command, uint32_t session, const Bytes& data, uint64_t context)
{
    Bytes frame;
    put16(frame, command);
    put16(frame, uint16_t(data.size()));
    put32(frame, session);
    put32(frame, 0);
    put32(frame, uint32_t(context));
    put32(frame, uint32_t(context >> 32));
    put32(frame, 0);
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

Bytes cipRequest(uint8_t service, uint16_t classId, uint16_t instance, int attribute, const Bytes& data)
{
    // Numbers up to 0xFF take a two-byte segment, larger ones four bytes with a pad after the
    // type: class 0x0123 becomes 21 00 23 01. Segments thus stay even in length, as the path size
    // in 16-bit words requires.
    Bytes path = {0x20, uint8_t(classId)};
    if (classId > 0xFF) {
        path = {0x21, 0, uint8_t(classId), uint8_t(classId >> 8)};
    }
    if (instance > 0xFF) {
        path.insert(path.end(), {0x25, 0, uint8_t(instance), uint8_t(instance >> 8)});
    } else {
        path.insert(path.end(), {0x24, uint8_t(instance)});
    }
    if (attribute >= 0) {
        path.insert(path.end(), {0x30, uint8_t(attribute)});
    }
    Bytes request;
    request.reserve(2 + path.size() + data.size());
    request.push_back(service);
    request.push_back(uint8_t(path.size() / 2));
    request.insert(request.end(), path.begin(), path.end());
    request.insert(request.end(), data.begin(), data.end());
    return request;
}

// Exactly 16 bytes precede the request: handle, time-out, item count, an empty address item, then
// the data item's type and length. cipOfRRData counts on the same offsets in the answer.
Bytes rrData(const Bytes& request)
{
    Bytes data;
    put32(data, 0);  // interface handle
    put16(data, 5);  // time-out
    put16(data, 2);
    put16(data, 0x0000);
    put16(data, 0);
    put16(data, 0x00B2);
    put16(data, uint16_t(request.size()));
    data.insert(data.end(), request.begin(), request.end());
    return data;
}

Bytes ioPath(uint16_t o2t, uint16_t t2o)
{
    return {0x20, 0x04, 0x24, 0x80, 0x2C, uint8_t(o2t), 0x2C, uint8_t(t2o)};
}

Bytes forwardOpen(const OpenFields& f)
{
    Bytes data = {0x0A, 0x0E};  // priority/time tick, time-out ticks
    put32(data, 0);             // O->T id: the target chooses
    put32(data, f.toId);
    put16(data, f.serial);
    put16(data, f.vendor);
    put32(data, f.originatorSerial);
    data.insert(data.end(), {f.multiplier, 0, 0, 0});
    put32(data, f.otRpiUs);
    // The connection type starts at bit 13, above the size: type 2 with 486 bytes gives 0x4000 |
    // 0x01E6 = 0x41E6.
    put16(data, uint16_t((f.otType << 13) | f.otSize));
    put32(data, f.toRpiUs);
    put16(data, uint16_t((f.toType << 13) | f.toSize));
    data.push_back(f.trigger);
    data.push_back(uint8_t(f.path.size() / 2));
    data.insert(data.end(), f.path.begin(), f.path.end());
    return cipRequest(0x54, 0x06, 1, -1, data);
}

// Serial, vendor and originator serial name the connection, so pass the fields that opened it.
// Unlike in the open, a pad byte follows the path size.
Bytes forwardClose(const OpenFields& f)
{
    Bytes data = {0x0A, 0x0E};
    put16(data, f.serial);
    put16(data, f.vendor);
    put32(data, f.originatorSerial);
    data.push_back(uint8_t(f.path.size() / 2));
    data.push_back(0);
    data.insert(data.end(), f.path.begin(), f.path.end());
    return cipRequest(0x4E, 0x06, 1, -1, data);
}

Bytes ioPacket(uint32_t id, uint32_t count, uint16_t sequence, const Bytes& payload)
{
    Bytes packet;
    put16(packet, 2);
    put16(packet, 0x8002);
    put16(packet, 8);
    put32(packet, id);
    put32(packet, count);
    put16(packet, 0x00B1);
    // The item length includes the 2-byte sequence: a payload of 484 bytes gives 486.
    put16(packet, uint16_t(2 + payload.size()));
    put16(packet, sequence);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

EncapAnswer parseEncap(const Bytes& frame)
{
    EncapAnswer answer;
    if (frame.size() < 24) {
        return answer;
    }
    answer.command = get16(frame, 0);
    answer.session = get32(frame, 4);
    answer.status = get32(frame, 8);
    answer.context = get32(frame, 12) | (uint64_t(get32(frame, 16)) << 32);
    // The length field is capped by the bytes present: a cut frame yields what arrived, and
    // anything behind the first frame is dropped.
    answer.data.assign(frame.begin() + 24, frame.begin() + std::min<size_t>(frame.size(), 24 + get16(frame, 2)));
    return answer;
}

// Input shorter than the 4-byte header keeps the default status 0xFF, so a missing answer does not
// read as success.
CipAnswer parseCip(const uint8_t* bytes, size_t size)
{
    CipAnswer answer;
    if (size < 4) {
        return answer;
    }
    answer.service = bytes[0];
    answer.status = bytes[2];
    size_t at = 4;
    for (uint8_t i = 0; i < bytes[3] && at + 2 <= size; ++i, at += 2) {
        answer.extended.push_back(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
    }
    answer.data.assign(bytes + std::min(at, size), bytes + size);
    return answer;
}

CipAnswer cipOfRRData(const Bytes& data, uint16_t* items)
{
    // Interface handle, time-out, item count, the null address item, then
    // the unconnected data item.
    if (items != nullptr) {
        *items = get16(data, 6);
    }
    const size_t size = get16(data, 14);
    if (data.size() < 16 + size) {
        return {};
    }
    return parseCip(data.data() + 16, size);
}

// The connection is accepted before any bytes are fed on it, and the session handle is taken from
// the registration answer's header. It stays 0 if no answer comes.
AdapterRig::AdapterRig()
{
    uint16_t refused = 0;
    adapter.bind(refused);
    adapter.setFacts(sampleFacts());
    adapter.accept(kSocket);
    const Bytes registered = exchange(encap(0x65, 0, {1, 0, 0, 0}));
    session = parseEncap(registered).session;
}

// Earlier records are discarded first, so the result holds just the sends made during this tcpData
// call, joined in order whichever socket they went to.
Bytes AdapterRig::exchange(const Bytes& bytes, int socket)
{
    host.tcp.clear();
    adapter.tcpData(socket, bytes.data(), bytes.size());
    Bytes answer;
    for (const Sent& sent : host.tcp) {
        answer.insert(answer.end(), sent.data.begin(), sent.data.end());
    }
    host.tcp.clear();
    return answer;
}

CipAnswer AdapterRig::call(const Bytes& request)
{
    return cipOfRRData(parseEncap(exchange(encap(0x6F, session, rrData(request)))).data);
}

}  // namespace eiptest
