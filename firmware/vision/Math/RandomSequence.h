#pragma once
// The pseudo-random sequence of the RANSAC fits. Each fit makes its own
// sequence from seed 0, so equal inputs give equal results and concurrent
// fits in different tasks never disturb each other (the process-wide rand
// state would be shared by every task).
#include <cstdint>

namespace lmsx {

class RandomSequence {
public:
    static constexpr int32_t MAX_VALUE = 32767;

    explicit RandomSequence(uint32_t seed = 0) : myState(seed) {}

    // Next value in 0 .. MAX_VALUE: the linear congruential generator that
    // the C standard gives as its sample rand.
    int32_t next()
    {
        myState = myState * 1103515245u + 12345u;
        return static_cast<int32_t>((myState / 65536u) % 32768u);
    }

    // A value in 0 .. n - 1, taken as next() % n; n must be positive.
    int32_t nextBelow(int32_t n) { return next() % n; }

private:
    uint32_t myState;
};

}  // namespace lmsx
