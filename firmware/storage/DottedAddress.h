#pragma once
// IPv4 addresses held as one word, first dotted part in the top byte, as the
// camera file, the comm ports and the boot line keep them.
#include <cstddef>
#include <cstdint>

namespace lmsx {

// Longest text plus terminator: "255.255.255.255".
constexpr size_t DOTTED_ADDRESS_SIZE = 16;

// Writes the word as "a.b.c.d" into text (DOTTED_ADDRESS_SIZE bytes suffice).
void formatDottedAddress(uint32_t word, char* text, size_t size);

}  // namespace lmsx
