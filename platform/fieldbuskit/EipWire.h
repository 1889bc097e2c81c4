#pragma once
// Little-endian fields of EtherNet/IP and CIP messages, read and written with
// bounds: a reader that runs past its end, or a writer past its room, turns
// bad and stays bad, so a parser checks once after a step instead of before every field.
#include <cstddef>
#include <cstdint>
#include <cstring>

class EipReader {
public:
    EipReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return fits(1) ? data_[at_++] : 0; }
    uint16_t u16()
    {
        if (!fits(2)) {
            return 0;
        }
        const uint16_t value = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | (uint32_t(u16()) << 16);
    }
    // The next count bytes, or null (and bad) when fewer remain.
    const uint8_t* bytes(size_t count)
    {
        if (!fits(count)) {
            return nullptr;
        }
        const uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }
    void skip(size_t count) { bytes(count); }

    const uint8_t* here() const { return data_ + at_; }
    size_t remaining() const { return size_ - at_; }
    bool good() const { return good_; }

private:
    bool fits(size_t count)
    {
        if (!good_ || count > size_ - at_) {
            good_ = false;
            return false;
        }
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool good_ = true;
};

class EipWriter {
public:
    EipWriter(uint8_t* data, size_t room) : data_(data), room_(room) {}

    void u8(uint8_t value)
    {
        if (fits(1)) {
            data_[size_++] = value;
        }
    }
    void u16(uint16_t value)
    {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value)
    {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    void bytes(const void* source, size_t count)
    {
        if (count > 0 && fits(count)) {
            std::memcpy(data_ + size_, source, count);
            size_ += count;
        }
    }
    void zeros(size_t count)
    {
        if (fits(count)) {
            std::memset(data_ + size_, 0, count);
            size_ += count;
        }
    }
    // Leaves room for a 16-bit field filled in later (a length); returns where.
    size_t reserve16()
    {
        const size_t at = size_;
        u16(0);
        return at;
    }
    void put16(size_t at, uint16_t value)
    {
        if (good_ && at + 2 <= size_) {
            data_[at] = static_cast<uint8_t>(value);
            data_[at + 1] = static_cast<uint8_t>(value >> 8);
        }
    }

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    size_t room() const { return room_ - size_; }
    bool good() const { return good_; }

private:
    bool fits(size_t count)
    {
        if (!good_ || count > room_ - size_) {
            good_ = false;
            return false;
        }
        return true;
    }

    uint8_t* data_;
    size_t room_;
    size_t size_ = 0;
    bool good_ = true;
};

// A socket address as the encapsulation carries it (ListIdentity, the
// sockaddr items): sockaddr_in in network byte order, 16 bytes.
inline void eipWriteSocketAddress(uint32_t ip, uint16_t port, EipWriter& out)
{
    const uint8_t address[8] = {
        0, 2, uint8_t(port >> 8), uint8_t(port), uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)};
    out.bytes(address, sizeof address);
    out.zeros(8);
}
