#include "storage/DottedAddress.h"

#include <cstdio>

namespace lmsx {

void formatDottedAddress(uint32_t word, char* text, size_t size)
{
    std::snprintf(text, size, "%u.%u.%u.%u", static_cast<unsigned>(word >> 24), static_cast<unsigned>((word >> 16) & 0xFF),
                  static_cast<unsigned>((word >> 8) & 0xFF), static_cast<unsigned>(word & 0xFF));
}

}  // namespace lmsx
