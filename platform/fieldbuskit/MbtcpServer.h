#pragma once
// The Modbus/TCP request handler of the server kit: one whole frame in, the
// answer frame out. It serves function codes 1 to 7, 15 and 16 over four
// word areas; everything else is answered with an exception.
#include <cstddef>
#include <cstdint>

#include "fieldbuskit/MbtcpFramer.h"

// Where the server's data lives. Coils and discrete inputs are bits of their
// area: item a is bit a % 16 of word a / 16. Registers are the area's words,
// sent high byte first.
struct MbtcpAreas {
    uint16_t* coils = nullptr;           // writable bits
    uint16_t* discreteInputs = nullptr;  // read-only bits
    uint16_t* holdingRegisters = nullptr;
    uint16_t* inputRegisters = nullptr;
};

// Items in each area; an access whose first item plus count passes its
// limit is answered with exception 2.
struct MbtcpLimits {
    uint16_t coils = 16;
    uint16_t discreteInputs = 32;
    uint16_t holdingRegisters = 1000;
    uint16_t inputRegisters = 960;
};

// What the server tells its owner while it serves a request; called on the
// serving task.
class MbtcpEvents {
public:
    virtual ~MbtcpEvents() = default;
    // Items first (0-based address) to first + count - 1 were written.
    virtual void coilsWritten(uint16_t first, uint16_t count) = 0;
    virtual void registersWritten(uint16_t first, uint16_t count) = 0;
    // The data byte of a read-exception-status answer.
    virtual uint8_t exceptionStatus() = 0;
};

enum MbtcpException : uint8_t {
    kMbtcpIllegalFunction = 1,
    kMbtcpIllegalDataAddress = 2,
    kMbtcpIllegalDataValue = 3,
};

class MbtcpServer {
public:
    // The longest answer: a 125-register read.
    static constexpr size_t kMaxReplySize = MbtcpFramer::kMaxFrameSize;

    MbtcpServer(const MbtcpAreas& areas, const MbtcpLimits& limits, MbtcpEvents& events);

    // Serves one whole frame (as MbtcpFramer completes it: a valid MBAP
    // header and size bytes in all) and writes the answer frame into reply
    // (kMaxReplySize bytes). Returns the answer's size; every request gets
    // one, a malformed PDU an exception.
    size_t serve(const uint8_t* frame, size_t size, uint8_t* reply);

private:
    struct Pdu {
        uint8_t function;
        const uint8_t* data;
        size_t size;
    };

    size_t readBits(const Pdu& request, const uint16_t* area, uint16_t limit, uint8_t* out) const;
    size_t readRegisters(const Pdu& request, const uint16_t* area, uint16_t limit, uint8_t* out) const;
    size_t writeCoil(const Pdu& request, uint8_t* out);
    size_t writeRegister(const Pdu& request, uint8_t* out);
    size_t writeCoils(const Pdu& request, uint8_t* out);
    size_t writeRegisters(const Pdu& request, uint8_t* out);
    size_t exceptionStatus(const Pdu& request, uint8_t* out);
    size_t dispatch(const Pdu& request, uint8_t* out);

    MbtcpAreas areas_;
    MbtcpLimits limits_;
    MbtcpEvents& events_;
};
