#pragma once
// Cuts one Modbus/TCP connection's byte stream into whole frames by the
// length field of each frame's MBAP header; TCP may split a frame or join
// several in one receive.
#include <cstddef>
#include <cstdint>

// A 16-bit field of a frame: high byte first.
inline uint16_t mbtcpReadBig16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

enum class MbtcpFrameStatus {
    kPartial,   // more bytes are needed
    kComplete,  // frame() holds one whole frame
    kBadHeader  // protocol id not 0 or a length no frame can have: the stream cannot be resynchronised
};

class MbtcpFramer {
public:
    // MBAP header: transaction id, protocol id, length, unit id (Modbus
    // Messaging on TCP/IP, 3.1.3). The length counts the unit id and the PDU.
    static constexpr size_t kHeaderSize = 7;
    static constexpr size_t kMinLength = 2;    // unit id and function code
    static constexpr size_t kMaxLength = 254;  // unit id and a 253-byte PDU
    static constexpr size_t kMaxFrameSize = 6 + kMaxLength;

    // Takes bytes of the stream up to the end of the current frame and
    // returns how many it took (less than count once a frame completes or
    // the header is bad). After kComplete or kBadHeader, call reset() before
    // taking more.
    size_t take(const uint8_t* data, size_t count);
    MbtcpFrameStatus status() const { return status_; }
    const uint8_t* frame() const { return buffer_; }
    size_t frameSize() const { return filled_; }
    void reset();

private:
    size_t expectedSize() const;

    uint8_t buffer_[kMaxFrameSize] = {};
    size_t filled_ = 0;
    MbtcpFrameStatus status_ = MbtcpFrameStatus::kPartial;
};
