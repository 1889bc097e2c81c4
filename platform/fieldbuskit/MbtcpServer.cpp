/*
 * Turns one complete request frame into one reply frame. The function code selects a handler,
 * which checks the request's size and counts, then its address range, and only then touches the
 * data areas. Handlers write the reply PDU and return its size, from which the header's length
 * field is filled in at the end. Writes go straight into the caller's areas and are reported
 * through the events object afterwards, so a handler there sees the new values.
 */
#include "fieldbuskit/MbtcpServer.h"

#include <cstring>

namespace {

// Counts a request may carry (Modbus Application Protocol 1.1b, 6.1 to 6.17).
constexpr uint16_t kMaxReadBits = 2000;
// The largest read makes a reply of 7 + 2 + 250 = 259 bytes, which fits the 260-byte reply buffer.
constexpr uint16_t kMaxReadRegisters = 125;
constexpr uint16_t kMaxWriteBits = 1968;
// 123 registers are 246 data bytes; with the function code and five bytes of range and byte count
// that is a 252-byte PDU, within the 253 allowed.
constexpr uint16_t kMaxWriteRegisters = 123;
constexpr uint16_t kCoilOn = 0xFF00;
constexpr uint16_t kCoilOff = 0x0000;

void writeBig16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

// Item 17 is bit 1 of word 1: 17 / 16 = 1 and 17 % 16 = 1.
bool bitOf(const uint16_t* area, uint32_t item) { return (area[item / 16] >> (item % 16)) & 1u; }

void setBit(uint16_t* area, uint32_t item, bool on)
{
    const uint16_t mask = static_cast<uint16_t>(1u << (item % 16));
    area[item / 16] = static_cast<uint16_t>(on ? (area[item / 16] | mask) : (area[item / 16] & ~mask));
}

size_t exception(uint8_t function, uint8_t code, uint8_t* out)
{
    // The high bit marks the answer as an exception: a refused function 3 comes back as 0x83.
    out[0] = static_cast<uint8_t>(function | 0x80);
    out[1] = code;
    return 2;
}

// The sum is formed in 32 bits, so it cannot wrap. With a limit of 1000, first 998 and count 2
// pass, while first 999 and count 2 give 1001 and are refused.
bool pastLimit(uint16_t first, uint16_t count, uint16_t limit) { return uint32_t(first) + count > limit; }

// First item and count of a read or a multiple write.
struct Range {
    uint16_t first;
    uint16_t count;
};

Range rangeOf(const uint8_t* data) { return {mbtcpReadBig16(data), mbtcpReadBig16(data + 2)}; }

}  // namespace

MbtcpServer::MbtcpServer(const MbtcpAreas& areas, const MbtcpLimits& limits, MbtcpEvents& events)
    : areas_(areas), limits_(limits), events_(events)
{
}

size_t MbtcpServer::serve(const uint8_t* frame, size_t size, uint8_t* reply)
{
    // The function code is byte 7, right after the header. The frame must have at least 8 bytes,
    // or the unsigned size of the remaining data would wrap; the framer's minimum length of 2
    // ensures that.
    const Pdu request{frame[MbtcpFramer::kHeaderSize], frame + MbtcpFramer::kHeaderSize + 1,
                      size - MbtcpFramer::kHeaderSize - 1};
    // The answer keeps the transaction id, protocol id and unit id.
    std::memcpy(reply, frame, MbtcpFramer::kHeaderSize);
    const size_t pduSize = dispatch(request, reply + MbtcpFramer::kHeaderSize);
    // The copied header still holds the request's length. The new one counts the unit id as well,
    // so a 2-byte exception PDU gives 3 and a 9-byte frame.
    writeBig16(reply + 4, static_cast<uint16_t>(pduSize + 1));
    return MbtcpFramer::kHeaderSize + pduSize;
}

size_t MbtcpServer::dispatch(const Pdu& request, uint8_t* out)
{
    switch (request.function) {
    case 1: return readBits(request, areas_.coils, limits_.coils, out);
    case 2: return readBits(request, areas_.discreteInputs, limits_.discreteInputs, out);
    case 3: return readRegisters(request, areas_.holdingRegisters, limits_.holdingRegisters, out);
    case 4: return readRegisters(request, areas_.inputRegisters, limits_.inputRegisters, out);
    case 5: return writeCoil(request, out);
    case 6: return writeRegister(request, out);
    case 7: return exceptionStatus(request, out);
    case 15: return writeCoils(request, out);
    case 16: return writeRegisters(request, out);
    default: return exception(request.function, kMbtcpIllegalFunction, out);
    }
}

size_t MbtcpServer::readBits(const Pdu& request, const uint16_t* area, uint16_t limit, uint8_t* out) const
{
    if (request.size != 4) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const Range range = rangeOf(request.data);
    // The count is judged before the address, so a request wrong in both ways gets exception 3,
    // not 2.
    if (range.count == 0 || range.count > kMaxReadBits) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    if (pastLimit(range.first, range.count, limit)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    // Rounded up to whole bytes: 10 bits take (10 + 7) / 8 = 2 bytes, with the unused high bits of
    // the last one left 0.
    const size_t bytes = (range.count + 7u) / 8u;
    out[0] = request.function;
    out[1] = static_cast<uint8_t>(bytes);
    // The loop only ever sets bits, and the reply buffer arrives uninitialised, so it has to be
    // cleared first.
    std::memset(out + 2, 0, bytes);
    for (uint32_t i = 0; i < range.count; ++i) {
        if (bitOf(area, range.first + i)) {
            out[2 + i / 8] = static_cast<uint8_t>(out[2 + i / 8] | (1u << (i % 8)));
        }
    }
    return 2 + bytes;
}

size_t MbtcpServer::readRegisters(const Pdu& request, const uint16_t* area, uint16_t limit, uint8_t* out) const
{
    if (request.size != 4) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const Range range = rangeOf(request.data);
    if (range.count == 0 || range.count > kMaxReadRegisters) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    if (pastLimit(range.first, range.count, limit)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    out[0] = request.function;
    // At most 125 * 2 = 250, so the byte count fits its single byte.
    out[1] = static_cast<uint8_t>(range.count * 2);
    for (uint16_t i = 0; i < range.count; ++i) {
        writeBig16(out + 2 + 2 * i, area[range.first + i]);
    }
    return 2 + range.count * 2u;
}

size_t MbtcpServer::writeCoil(const Pdu& request, uint8_t* out)
{
    if (request.size != 4) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const uint16_t item = mbtcpReadBig16(request.data);
    const uint16_t value = mbtcpReadBig16(request.data + 2);
    if (pastLimit(item, 1, limits_.coils)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    // Any other value is answered as a success and changes nothing.
    if (value == kCoilOn || value == kCoilOff) {
        setBit(areas_.coils, item, value == kCoilOn);
        events_.coilsWritten(item, 1);
    }
    out[0] = request.function;
    // A successful single write is answered with the request's own address and value.
    std::memcpy(out + 1, request.data, 4);
    return 5;
}

size_t MbtcpServer::writeRegister(const Pdu& request, uint8_t* out)
{
    if (request.size != 4) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const uint16_t item = mbtcpReadBig16(request.data);
    if (pastLimit(item, 1, limits_.holdingRegisters)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    areas_.holdingRegisters[item] = mbtcpReadBig16(request.data + 2);
    events_.registersWritten(item, 1);
    out[0] = request.function;
    std::memcpy(out + 1, request.data, 4);
    return 5;
}

size_t MbtcpServer::writeCoils(const Pdu& request, uint8_t* out)
{
    // The byte count at data[4] may only be read once five bytes are known to be there.
    if (request.size < 5) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const Range range = rangeOf(request.data);
    const uint8_t bytes = request.data[4];
    // The count, the byte count and the real size must all agree: 10 coils need a byte count of 2
    // and a request size of 7. Every check comes before the first write, so a refused request
    // changes no coil.
    if (range.count == 0 || range.count > kMaxWriteBits || bytes != (range.count + 7u) / 8u ||
        request.size != 5u + bytes) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    if (pastLimit(range.first, range.count, limits_.coils)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    const uint8_t* bits = request.data + 5;
    for (uint32_t i = 0; i < range.count; ++i) {
        // The first coil is the lowest bit of the first data byte; coil offset 9 is bit 1 of the
        // second byte.
        setBit(areas_.coils, range.first + i, (bits[i / 8] >> (i % 8)) & 1u);
    }
    events_.coilsWritten(range.first, range.count);
    out[0] = request.function;
    std::memcpy(out + 1, request.data, 4);
    return 5;
}

size_t MbtcpServer::writeRegisters(const Pdu& request, uint8_t* out)
{
    if (request.size < 5) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    const Range range = rangeOf(request.data);
    const uint8_t bytes = request.data[4];
    // Three registers need a byte count of 6 and a request size of 11. This agreement keeps the
    // copy loop below inside the received data.
    if (range.count == 0 || range.count > kMaxWriteRegisters || bytes != range.count * 2u ||
        request.size != 5u + bytes) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    if (pastLimit(range.first, range.count, limits_.holdingRegisters)) {
        return exception(request.function, kMbtcpIllegalDataAddress, out);
    }
    for (uint16_t i = 0; i < range.count; ++i) {
        areas_.holdingRegisters[range.first + i] = mbtcpReadBig16(request.data + 5 + 2 * i);
    }
    events_.registersWritten(range.first, range.count);
    out[0] = request.function;
    // The answer repeats only the first address and the count, not the values written.
    std::memcpy(out + 1, request.data, 4);
    return 5;
}

size_t MbtcpServer::exceptionStatus(const Pdu& request, uint8_t* out)
{
    // This function takes no data, so any byte after the function code is refused.
    if (request.size != 0) {
        return exception(request.function, kMbtcpIllegalDataValue, out);
    }
    out[0] = request.function;
    out[1] = events_.exceptionStatus();
    return 2;
}
