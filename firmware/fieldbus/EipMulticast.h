#pragma once
// The multicast address of T->O data by the CIP default allocation:
// 239.192.1.0 + 32 x ((host id - 1) mod 1024), host id = address AND NOT
// mask. A mask of 0 takes the class default of the address (255.0.0.0 for a
// first octet below 128, 255.255.0.0 up to 191, 255.255.255.0 above).
// Addresses are host-order numbers, first octet most significant.
#include <cstdint>

namespace lmsx {

uint32_t eipMulticastAddress(uint32_t address, uint32_t mask);

}  // namespace lmsx
