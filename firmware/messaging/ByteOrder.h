#pragma once
// Network byte order (big-endian) for frames and variants.
// Wire buffers are written and read byte by byte with storeBE*/loadBE*; the
// to*Short/to*Long conversions exist for code that handles numbers already
// taken apart from a wire buffer.
#include <bit>
#include <cstdint>

namespace lmsx {

inline uint16_t toNetShort(uint16_t value)
{
    if constexpr (std::endian::native == std::endian::big) {
        return value;
    }
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

inline uint16_t toHostShort(uint16_t value) { return toNetShort(value); }

inline uint32_t toNetLong(uint32_t value)
{
    if constexpr (std::endian::native == std::endian::big) {
        return value;
    }
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

inline uint32_t toHostLong(uint32_t value) { return toNetLong(value); }

inline void storeBE16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

inline void storeBE32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

inline uint16_t loadBE16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

inline uint32_t loadBE32(const uint8_t* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

}  // namespace lmsx
