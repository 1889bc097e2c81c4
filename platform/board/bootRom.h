#pragma once
// The board's boot ROM: a 384 KiB flash holding the boot program and, beside
// it, the recorded version text of that program. Both live under the data
// root's "nvram/" folder: "bootrom.bin" (always BOOT_ROM_SIZE bytes; an image
// shorter than the flash is followed by erased bytes, 0xFF) and
// "bootrom.version" (the text alone). A boot ROM image carries its own
// version text after the marker kBootRomVersionMarker, ended by a zero byte
// or a line feed.
//
// A data root without a boot ROM flash gets the default one on first use:
// an image that starts with the marker followed by kDefaultBootRomVersion and
// a zero byte, and, unless a version is recorded already, that version.
// Writes replace a file whole (board/atomicReplace.h). Callable from any task.
#include <cstdint>

#include "vxworks/vxTypes.h"

constexpr int BOOT_ROM_SIZE = 384 * 1024;
// Where the boot ROM flash lies in the processor's address space.
constexpr uint32_t BOOT_ROM_ADRS = 0xFFFA0000;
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
// lie wholly within BOOT_ROM_ADRS .. BOOT_ROM_ADRS + BOOT_ROM_SIZE - 1, or the
// flash cannot be read.
STATUS sysBootRomRead(uint32_t address, void* buffer, int bytes);
// Records the version text of the boot ROM. ERROR when it cannot be stored.
STATUS sysBootRomVerSet(const char* version);
// Writes the image file (a volume path) into the boot ROM flash, replacing the
// whole content at once. ERROR when the file cannot be read, is empty or is
// larger than BOOT_ROM_SIZE, or the flash cannot be written.
STATUS sysBootRomSet(const char* path);
// The version text of the boot-ROM image waiting at kPendingBootRomPath (the
// text after the marker within the image's first BOOT_ROM_SIZE bytes, at most
// kBootRomVersionChars characters), at most length - 1 characters. With no
// image waiting there is nothing to install: the running boot ROM's version
// is given. ERROR when an image is waiting that carries no version, or
// nothing can be read.
STATUS sysGetBootRomFileVersion(char* buffer, int length);
