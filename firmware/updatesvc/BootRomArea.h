#pragma once
// The boot-ROM area that the update service compares image files with and
// extracts into them. The two builds of the service differ only here:
// Flashserve serves the current boards' area, Flashserve7 the oldest boards'
// (built with LMSX_OLDEST_BOOT_ROM_AREA, ServedBootRomArea.cpp).
#include <cstddef>
#include <cstdint>

struct BootRomArea {
    uint32_t address;  // the area's first byte in the processor's address space
    size_t bytes;
    // An image file must hold the whole area: a compare fails on a shorter
    // file and does not examine bytes past the area. Otherwise a compare
    // stops where the file ends, and a longer file is different.
    bool wholeFile;
};

// Current boards (R8, Kestrel): 384 blocks of 1024 bytes from 0xFFFA0000.
constexpr BootRomArea kCurrentBoardsBootRom{0xFFFA0000, 384 * 1024, true};
// Oldest boards (R7): from 0xFF800100 up to and including 0xFF83FFFE; the
// byte at 0xFF83FFFF is not part of it.
constexpr BootRomArea kOldestBoardsBootRom{0xFF800100, 0xFF83FFFE - 0xFF800100 + 1, false};

// The area of this build.
const BootRomArea& servedBootRomArea();

// UICompareBOOTROMToFile and UIExtractBOOTROMToFile over a given area: the
// same texts and results (UpdateInterface.h).
int32_t compareBootRomAreaToFile(const BootRomArea& area, const char* path);
int32_t extractBootRomAreaToFile(const BootRomArea& area, const char* path);
