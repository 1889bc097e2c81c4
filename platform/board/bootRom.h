#pragma once
// The board's boot ROM: a 384 KiB flash holding the boot program and, beside
// it, the recorded version text of that program. Both live under the data
// root's "nvram/" folder. A boot ROM image carries its own version text after
// the marker kBootRomVersionMarker, ended by a zero byte or a line feed.
#include "vxworks/vxTypes.h"

constexpr int BOOT_ROM_SIZE = 384 * 1024;
constexpr char kBootRomVersionMarker[] = "LMSX-BOOTROM-VERSION:";
// Where a boot-ROM image waits on flash to be installed at the next start.
constexpr char kPendingBootRomPath[] = "/Tffs0/bootrom.bin";

// The recorded version text of the running boot ROM, at most length - 1
// characters, terminated. ERROR when none is recorded or length < 1.
STATUS sysBootRomVerGet(char* buffer, int length);
// Records the version text of the boot ROM. ERROR when it cannot be stored.
STATUS sysBootRomVerSet(const char* version);
// Writes the image file (a volume path) into the boot ROM flash, replacing the
// whole content at once. ERROR when the file cannot be read, is empty or is
// larger than BOOT_ROM_SIZE, or the flash cannot be written.
STATUS sysBootRomSet(const char* path);
// The version text of the boot-ROM image waiting at kPendingBootRomPath, at
// most length - 1 characters. With no image waiting there is nothing to
// install: the running boot ROM's version is given. ERROR when an image is
// waiting that carries no version, or nothing can be read.
STATUS sysGetBootRomFileVersion(char* buffer, int length);
