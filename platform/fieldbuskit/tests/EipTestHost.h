#pragma once
// The EtherNet/IP adapter's tests: a host that records what the adapter
// sends and writes, over the program's assembly layout, and builders and
// readers of the frames a scanner exchanges with it (little-endian, as the
// encapsulation and CIP carry them).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fieldbuskit/EipAdapter.h"
#include "fieldbuskit/EipHost.h"

namespace eiptest {

using Bytes = std::vector<uint8_t>;

struct Sent {
    int socket = -1;
    uint32_t ip = 0;
    uint16_t port = 0;
    Bytes data;
};

// The program's assembly layout over an input area of 1000 words and an
// output area of 960, answered as eips_userobj_getAsmPtr answers.
uint16_t* programAssembly(uint16_t instance, uint16_t* words, uint16_t* input, uint16_t* output);

class RecordingHost : public EipHost {
public:
    static constexpr uint32_t kOurIp = 0xC0A8000A;        // 192.168.0.10
    static constexpr uint32_t kMulticastIp = 0xEFC00220;  // 239.192.2.32

    uint16_t* assembly(uint16_t instance, uint16_t* words) override;
    void assemblyWritten(uint16_t instance, uint16_t words) override { written.emplace_back(instance, words); }
    void lockData() override { ++locks; }
    void unlockData() override { ++unlocks; }
    uint8_t vendorService(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) override;
    uint8_t vendorObject(EIPS_USER_MSGRTR_REQ_FMT& request, EIPS_USER_MSGRTR_RSP_FMT& response) override;
    void pcccReading() override { ++pcccReads; }
    void pcccWritten(uint16_t first, uint16_t count) override { pcccWrites.emplace_back(first, count); }
    void sendTcp(int socket, const uint8_t* data, size_t size) override
    {
        tcp.push_back({socket, 0, 0, Bytes(data, data + size)});
    }
    void sendUdp(uint32_t ip, uint16_t port, const uint8_t* data, size_t size) override
    {
        udp.push_back({-1, ip, port, Bytes(data, data + size)});
    }
    void sendIo(uint32_t ip, const uint8_t* data, size_t size) override
    {
        io.push_back({-1, ip, 0, Bytes(data, data + size)});
    }
    void closeTcp(int socket) override { closed.push_back(socket); }
    uint32_t peerAddress(int) override { return peerIp; }
    uint32_t ourAddress() override { return kOurIp; }
    uint32_t multicastAddress() override { return kMulticastIp; }

    uint16_t input[1000] = {};
    uint16_t output[960] = {};
    uint32_t peerIp = 0x7F000002;
    uint16_t refusedInstance = 0;  // getAsmPtr answers null for it
    bool vendorAnswers = false;    // the vendor hooks answer (0) instead of refusing
    std::vector<std::pair<uint16_t, uint16_t>> written;
    std::vector<std::pair<uint16_t, uint16_t>> pcccWrites;
    int pcccReads = 0;
    int locks = 0;
    int unlocks = 0;
    std::vector<Sent> tcp;
    std::vector<Sent> udp;
    std::vector<Sent> io;
    std::vector<int> closed;
};

// The facts the program's hooks report on a sensor with Ethernet address
// 00:11:22:33:44:55 at 192.168.0.10/24 named "lumisight".
EipDeviceFacts sampleFacts();

// Little-endian byte builders.
void put16(Bytes& out, uint16_t value);
void put32(Bytes& out, uint32_t value);
uint16_t get16(const Bytes& in, size_t at);
uint32_t get32(const Bytes& in, size_t at);

// An encapsulation frame.
Bytes encap(uint16_t command, uint32_t session, const Bytes& data, uint64_t context = 0x1122334455667788);
// A Message Router request; attribute -1 leaves the attribute segment out.
Bytes cipRequest(uint8_t service, uint16_t classId, uint16_t instance, int attribute = -1, const Bytes& data = {});
// SendRRData data carrying one unconnected request.
Bytes rrData(const Bytes& request);

// The fields of a Forward_Open; the defaults open an exclusive-owner
// class-1 connection consuming 112 (240 words) and producing 101 (240 words).
struct OpenFields {
    uint32_t toId = 0x7000;
    uint16_t serial = 0x0042;
    uint16_t vendor = 0x1234;
    uint32_t originatorSerial = 0xCAFE0001;
    uint8_t multiplier = 0;
    uint32_t otRpiUs = 10000;
    uint32_t toRpiUs = 10000;
    uint8_t otType = 2;  // point-to-point
    uint8_t toType = 2;  // 1: multicast
    uint16_t otSize = 486;
    uint16_t toSize = 482;
    uint8_t trigger = 0x01;
    Bytes path = {0x20, 0x04, 0x24, 0x80, 0x2C, 0x70, 0x2C, 0x65};
};
Bytes forwardOpen(const OpenFields& fields);
Bytes forwardClose(const OpenFields& fields);
// A connection path to config 128, consuming o2t and producing t2o.
Bytes ioPath(uint16_t o2t, uint16_t t2o);

// A class-1 packet: sequenced address and connected data items.
Bytes ioPacket(uint32_t id, uint32_t count, uint16_t sequence, const Bytes& payload);

// A parsed encapsulation answer.
struct EncapAnswer {
    uint16_t command = 0;
    uint32_t session = 0;
    uint32_t status = 0;
    uint64_t context = 0;
    Bytes data;
};
EncapAnswer parseEncap(const Bytes& frame);

// A parsed Message Router answer.
struct CipAnswer {
    uint8_t service = 0;
    uint8_t status = 0xFF;
    std::vector<uint16_t> extended;
    Bytes data;
};
CipAnswer parseCip(const uint8_t* bytes, size_t size);
// The Message Router answer inside a SendRRData answer's data; items
// receives the CPF item count.
CipAnswer cipOfRRData(const Bytes& data, uint16_t* items = nullptr);

// An adapter over a recording host with the sample facts, one accepted
// connection (socket 7) and a registered session.
class AdapterRig {
public:
    static constexpr int kSocket = 7;

    AdapterRig();
    // Feeds the bytes on the rig's connection; returns what the adapter
    // answered (empty when nothing) and clears the host's TCP record.
    Bytes exchange(const Bytes& bytes, int socket = kSocket);
    // One request in a SendRRData of the rig's session.
    CipAnswer call(const Bytes& request);

    RecordingHost host;
    EipAdapter adapter{host};
    uint32_t session = 0;
};

}  // namespace eiptest
