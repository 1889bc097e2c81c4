#pragma once
// The sensor C library's atoi, without its undefined behaviour on overflow:
// leading blanks and a sign allowed, it stops at the first non-digit, gives 0
// without digits, and a value beyond the sensor's 32-bit long stops at its
// limits instead of wrapping.
#include <cstdint>
#include <cstdlib>

inline int32_t sensorAtoi(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}
