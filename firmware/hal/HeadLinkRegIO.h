#pragma once
// Registers of the Kestrel camera head, written as four-byte frames on the
// serial head link (the descriptor HeadRegs opens). Write(v) keeps all 32
// bits of v in the shadow and sends its low 16 bits:
//
//   FpgaRegIO    0x05  index  v[15:8]  v[7:0]   then waits for UART "holding register empty"
//   ImagerRegIO  0x15  index  v[15:8]  v[7:0]   then waits for "transmitter empty", then 200 us
//   HbRegIO      index 0x00   v[15:8]  v[7:0]   then waits for "transmitter empty", then 200 us
//
// The UART waits are bounded (kLinkWaitMicroseconds): a write whose frame is
// not taken whole, or whose wait runs out, answers 2. Read() is the shadow.
// Users hold the imager mutex around every call.
#include <cstddef>
#include <cstdint>

#include "hal/RegIO.h"

namespace lmsx {

namespace headlink {

// Line status of the head link's UART (the second UART).
constexpr uint32_t kLineStatusAddress = 0xEF600405;
constexpr uint8_t kHoldingRegisterEmpty = 0x20;
constexpr uint8_t kTransmitterEmpty = 0x40;
// Four bytes at the link's slowest rate take well under 10 ms.
constexpr uint32_t kLinkWaitMicroseconds = 10000;
constexpr uint32_t kSettleMicroseconds = 200;

// Sends one frame on fd and waits for the line status bit; then settles
// when asked. 0 on success, 2 on a short write or a time-out.
int sendFrame(int fd, const uint8_t (&frame)[4], uint8_t lineStatusBit, bool settle, const char* who);
// The same for a frame of any length (the head's queries and table start).
int sendBytes(int fd, const uint8_t* bytes, size_t count, uint8_t lineStatusBit, bool settle, const char* who);
// Waits at most kLinkWaitMicroseconds for the line status bit: 0, or 2.
int waitLineStatus(uint8_t lineStatusBit, const char* who);

}  // namespace headlink

template <typename T>
class HeadLinkRegIO : public RegIO<T> {
public:
    HeadLinkRegIO(uint32_t index, int fd) : RegIO<T>(index), index(index), fd(fd) {}
    T Read() override { return shadow; }

    T shadow = 0;
    uint32_t index;
    int fd;

protected:
    static uint8_t high(const T& value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8); }
    static uint8_t low(const T& value) { return static_cast<uint8_t>(static_cast<uint32_t>(value)); }
};

template <typename T>
class FpgaRegIO : public HeadLinkRegIO<T> {
public:
    using HeadLinkRegIO<T>::HeadLinkRegIO;
    int Write(const T& value) override
    {
        this->shadow = value;
        const uint8_t frame[4] = {0x05, static_cast<uint8_t>(this->index), this->high(value), this->low(value)};
        return headlink::sendFrame(this->fd, frame, headlink::kHoldingRegisterEmpty, false, "FpgaRegIO");
    }
};

template <typename T>
class ImagerRegIO : public HeadLinkRegIO<T> {
public:
    using HeadLinkRegIO<T>::HeadLinkRegIO;
    int Write(const T& value) override
    {
        this->shadow = value;
        const uint8_t frame[4] = {0x15, static_cast<uint8_t>(this->index), this->high(value), this->low(value)};
        return headlink::sendFrame(this->fd, frame, headlink::kTransmitterEmpty, true, "ImagerRegIO");
    }
};

template <typename T>
class HbRegIO : public HeadLinkRegIO<T> {
public:
    using HeadLinkRegIO<T>::HeadLinkRegIO;
    int Write(const T& value) override
    {
        this->shadow = value;
        const uint8_t frame[4] = {static_cast<uint8_t>(this->index), 0x00, this->high(value), this->low(value)};
        return headlink::sendFrame(this->fd, frame, headlink::kTransmitterEmpty, true, "HbRegIO");
    }
};

}  // namespace lmsx
