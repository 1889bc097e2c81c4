#pragma once
// Cuts one EtherNet/IP TCP connection's byte stream into whole
// encapsulation frames by the length field of each 24-byte header; TCP may
// split a frame or join several in one receive.
#include <cstddef>
#include <cstdint>

enum class EipFrameStatus {
    kPartial,   // more bytes are needed
    kComplete,  // frame() holds one whole frame
    kTooLong    // the header announces more data than any frame the adapter serves
};

class EipFramer {
public:
    // Encapsulation header: command, length, session handle, status, sender
    // context (8 bytes), options (EtherNet/IP adaptation of CIP, 2-3.1).
    static constexpr size_t kHeaderSize = 24;
    // Room for the largest request served (an assembly set inside an
    // unconnected send), within one 1500-byte receive.
    static constexpr size_t kMaxDataSize = 1500 - kHeaderSize;

    // Takes bytes of the stream up to the end of the current frame and
    // returns how many it took. After kComplete or kTooLong, call reset()
    // before taking more.
    size_t take(const uint8_t* data, size_t count);
    EipFrameStatus status() const { return status_; }
    const uint8_t* frame() const { return buffer_; }
    size_t frameSize() const { return filled_; }
    void reset();

private:
    size_t expectedSize() const;

    uint8_t buffer_[kHeaderSize + kMaxDataSize] = {};
    size_t filled_ = 0;
    EipFrameStatus status_ = EipFrameStatus::kPartial;
};
