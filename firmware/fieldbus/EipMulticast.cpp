// The CIP default multicast allocation.
#include "fieldbus/EipMulticast.h"

namespace lmsx {

namespace {

constexpr uint32_t kMulticastBase = 0xEFC00100;  // 239.192.1.0
// Neighbouring hosts start 32 addresses apart, so their blocks do not overlap.
constexpr uint32_t kStride = 32;
constexpr uint32_t kBlocks = 1024;

// Used when no mask is known: the network part then follows from the first octet, split at 128 and
// 192.
uint32_t classMask(uint32_t address)
{
    const uint32_t first = address >> 24;
    return first < 128 ? 0xFF000000u : first < 192 ? 0xFFFF0000u : 0xFFFFFF00u;
}

}  // namespace

uint32_t eipMulticastAddress(uint32_t address, uint32_t mask)
{
    const uint32_t host = address & ~(mask != 0 ? mask : classMask(address));
    // Host 10 gives 9 * 32 = 288, so 0xEFC00220. Host numbers 1024 apart share a block; host 0
    // wraps in unsigned arithmetic to the last block, 1023.
    return kMulticastBase + kStride * ((host - 1) % kBlocks);
}

}  // namespace lmsx
