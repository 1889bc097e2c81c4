#pragma once
// A time base the test sets by hand. While a FakeTimeBase lives, every
// vxTimeBaseGet in the process reads its value; otherwise the kernel layer's.
#include <cstdint>

// Time-base counts per second, millisecond and microsecond (33,333,333 Hz).
inline constexpr uint64_t S = 33333333;
inline constexpr uint64_t MS = 33333;
inline constexpr uint64_t US = 33;

class FakeTimeBase {
public:
    explicit FakeTimeBase(uint64_t ticks = 0);
    ~FakeTimeBase();
    FakeTimeBase(const FakeTimeBase&) = delete;
    FakeTimeBase& operator=(const FakeTimeBase&) = delete;

    void set(uint64_t ticks);
    void advance(uint64_t ticks);
    // Calls hook in the reading thread at every read of the time base while
    // this fake lives (nullptr: none), so that a test can act at the moment
    // code under test reads the clock.
    void onRead(void (*hook)());
};
