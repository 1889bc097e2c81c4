#pragma once
// A stand-in for an owner's buffer pool: counts the callback traffic and can
// be told to refuse.
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace lmsx::test {

struct PoolStub {
    static inline std::vector<size_t> requests;
    static inline int outstanding = 0;
    static inline int released = 0;
    // Requests from this one on (0-based) are refused.
    static inline int refuseFrom = -1;

    static void reset()
    {
        requests.clear();
        outstanding = 0;
        released = 0;
        refuseFrom = -1;
    }
    static void* allocate(size_t bytes)
    {
        const int index = static_cast<int>(requests.size());
        requests.push_back(bytes);
        if (refuseFrom >= 0 && index >= refuseFrom)
            return nullptr;
        ++outstanding;
        return std::malloc(bytes);
    }
    static bool release(void* memory)
    {
        --outstanding;
        ++released;
        std::free(memory);
        return true;
    }
};

}  // namespace lmsx::test
