// The Modbus/TCP server's frames as one connection's stream brings them: the
// input is cut into frames by their MBAP headers, in pieces of a size taken
// from the first byte, and every whole frame is served over areas of exactly
// the kit's sizes (the sanitizers see any access past them). Each answer
// must keep its request's header and carry a length that matches its size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzHarness.h"
#include "fieldbuskit/MbtcpFramer.h"
#include "fieldbuskit/MbtcpServer.h"

namespace {

struct FuzzMbtcpEvents : MbtcpEvents {
    MbtcpLimits limits;
    uint8_t status = 1;
    void coilsWritten(uint16_t first, uint16_t count) override
    {
        fuzz::check(count > 0 && first + count <= limits.coils, "written coils within the limit");
    }
    void registersWritten(uint16_t first, uint16_t count) override
    {
        fuzz::check(count > 0 && first + count <= limits.holdingRegisters, "written registers within the limit");
    }
    uint8_t exceptionStatus() override { return ++status; }
};

void checkAnswer(const uint8_t* frame, const uint8_t* reply, size_t size)
{
    fuzz::check(size >= MbtcpFramer::kHeaderSize + 2 && size <= MbtcpServer::kMaxReplySize, "answer size");
    fuzz::check(std::memcmp(reply, frame, 4) == 0 && reply[6] == frame[6], "header kept");
    fuzz::check(mbtcpReadBig16(reply + 4) == size - 6, "length field matches");
    // Codes of 0x80 and above are not functions: their exception keeps the byte.
    const bool refused = reply[7] == (frame[7] | 0x80);
    fuzz::check(reply[7] == frame[7] || refused, "function code kept");
    if (refused) {
        fuzz::check(size == 9 && reply[8] >= 1 && reply[8] <= 3, "exception answer");
    }
}

std::string frameOf(uint16_t transaction, const std::vector<uint8_t>& pdu)
{
    std::string bytes = {char(transaction >> 8), char(transaction), 0, 0, 0, char(pdu.size() + 1), 1};
    bytes.append(pdu.begin(), pdu.end());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t piece = std::max<size_t>(1, data[0]);
    ++data;
    --size;
    std::vector<uint16_t> coils(1), discreteInputs(2), holding(1000), input(960);
    FuzzMbtcpEvents events;
    MbtcpServer server({coils.data(), discreteInputs.data(), holding.data(), input.data()}, events.limits, events);
    MbtcpFramer framer;
    uint8_t reply[MbtcpServer::kMaxReplySize];
    for (size_t at = 0; at < size; at += piece) {
        const size_t count = std::min(piece, size - at);
        size_t used = 0;
        while (used < count) {
            const size_t took = framer.take(data + at + used, count - used);
            used += took;
            if (framer.status() == MbtcpFrameStatus::kBadHeader) {
                return 0;
            }
            if (framer.status() == MbtcpFrameStatus::kComplete) {
                fuzz::check(framer.frameSize() == size_t(6) + mbtcpReadBig16(framer.frame() + 4), "frame size");
                checkAnswer(framer.frame(), reply, server.serve(framer.frame(), framer.frameSize(), reply));
                framer.reset();
            } else {
                fuzz::check(took > 0, "a partial frame takes bytes");
            }
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("reads", std::string("\x07", 1) + frameOf(1, {3, 0, 0, 0, 2}) + frameOf(2, {4, 0x03, 0xBA, 0, 6}) +
                           frameOf(3, {1, 0, 0, 0, 16}) + frameOf(4, {2, 0, 0, 0, 32}));
    seeds.add("writes", std::string("\x40", 1) + frameOf(1, {5, 0, 1, 0xFF, 0}) + frameOf(2, {5, 0, 1, 0x12, 0x34}) +
                            frameOf(3, {6, 0x03, 0xE7, 0, 1}) + frameOf(4, {15, 0, 0, 0, 10, 2, 0xFF, 0x03}) +
                            frameOf(5, {16, 0, 0, 0, 2, 4, 1, 2, 3, 4}));
    seeds.add("status-and-unknown", std::string("\x01", 1) + frameOf(1, {7}) + frameOf(2, {0x11}) + frameOf(3, {7, 0}));
    seeds.add("bad-length", std::string("\x03", 1) + frameOf(1, {7}) + std::string("\0\1\0\0\1\0\1\3", 8));
}
