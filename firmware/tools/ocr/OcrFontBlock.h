#pragma once
// The font block of a stored inspection: version word (0 or 1), count word
// (record bytes that follow), then count / 344 records, all big-endian. The
// block comes from outside the sensor, so it is checked before the engine
// sees it: version, total size and count.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lmsx {

class InspectionContainer;
class VessaOcr;

namespace OcrFontBlock {

constexpr uint32_t CURRENT_VERSION = 1;
constexpr size_t MAX_SIZE = 0x100000;

enum class Status { Ok, NotFound, TooLarge, ReadFailed, TooNew, CountMismatch };

// Checks a whole block of size bytes.
Status check(const unsigned char* block, size_t size);
// Empties the engine's font and loads the checked block into it.
Status load(const unsigned char* block, size_t size, VessaOcr& engine);
// Reads the named member (stored or gzip-compressed) of an open container
// and loads it; prints the reason of a refusal on the console.
Status load(InspectionContainer& container, const char* name, const char* containerPath, VessaOcr& engine);
// The engine's font as a block of the current version.
std::vector<unsigned char> make(VessaOcr& engine);

}  // namespace OcrFontBlock

}  // namespace lmsx
