#pragma once
// The board's boot ROM: a flash holding the boot program and, beside it, the
// recorded version text of that program. Both live under the data root's
// "nvram/" folder: "bootrom.bin" (always the board's flash size; an image
// shorter than its area is followed by erased bytes, 0xFF) and
// "bootrom.version" (the text alone). A boot ROM image carries its own
// version text after the marker kBootRomVersionMarker, ended by a zero byte
// or a line feed.
//
// The flash's place and size, and the area in it that a boot program image
// fills, are the board's (board/boardModel.h): the PowerPC 405 board's image
// fills its whole 384 KiB flash; the PowerPC 860 board's flash is 256 KiB, of
// which the image area leaves out the first 256 bytes and the last byte.
//
// A data root without a boot ROM flash gets the default one on first use:
// an image that starts with the marker followed by kDefaultBootRomVersion and
// a zero byte, and, unless a version is recorded already, that version.
// Writes replace a file whole (vxworks/ReplaceTemporary.h). Callable from any task.
#include <cstdint>

#include "vxworks/vxTypes.h"

// The PowerPC 405 board's boot ROM flash: its size, and where it lies in the
// processor's address space.
constexpr int BOOT_ROM_SIZE = 384 * 1024;
constexpr uint32_t BOOT_ROM_ADRS = 0xFFFA0000;

// Where a board's boot ROM flash lies, and the area of it that a boot program
// image fills (offsets from the flash's first byte).
struct BootRomLayout {
    uint32_t flashAddress;
    int flashSize;
    int imageOffset;
    int imageSize;
};
constexpr BootRomLayout kPpc405BootRom{BOOT_ROM_ADRS, BOOT_ROM_SIZE, 0, BOOT_ROM_SIZE};
// 0xFF800000 .. 0xFF83FFFF; the image from 0xFF800100 up to and including 0xFF83FFFE.
constexpr BootRomLayout kPpc860BootRom{0xFF800000, 256 * 1024, 0x100, 0xFF83FFFE - 0xFF800100 + 1};
// The layout of the data root's board.
const BootRomLayout& bootRomLayout();
constexpr char kBootRomVersionMarker[] = "LMSX-BOOTROM-VERSION:";
constexpr char kDefaultBootRomVersion[] = "1.0.0";
// Where a boot-ROM image waits on flash to be installed at the next start.
constexpr char kPendingBootRomPath[] = "/Tffs0/bootrom.bin";
// Characters of an image's version text that count.
constexpr int kBootRomVersionChars = 25;

// The recorded version text of the running boot ROM, at most length - 1
// characters, terminated. ERROR when none is recorded or length < 1.
STATUS sysBootRomVerGet(char* buffer, int length);
// Reads bytes of the boot ROM flash from a processor address, as the
// processor reads the flash it is mapped to. ERROR when the range does not
// lie wholly within the board's flash, or the flash cannot be read.
STATUS sysBootRomRead(uint32_t address, void* buffer, int bytes);
// Records the version text of the boot ROM. ERROR when it cannot be stored.
STATUS sysBootRomVerSet(const char* version);
// Writes the image file (a volume path) into the image area of the boot ROM
// flash, replacing the area's whole content at once; the flash's bytes outside
// the area stay. ERROR when the file cannot be read, is empty or is larger
// than the area, or the flash cannot be written.
STATUS sysBootRomSet(const char* path);
// The version text of the boot-ROM image waiting at kPendingBootRomPath (the
// text after the marker within as many of the image's first bytes as the
// board's image area holds, at most
// kBootRomVersionChars characters), at most length - 1 characters. With no
// image waiting there is nothing to install: the running boot ROM's version
// is given. ERROR when an image is waiting that carries no version, or
// nothing can be read.
STATUS sysGetBootRomFileVersion(char* buffer, int length);
