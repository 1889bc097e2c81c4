#pragma once
// Board support: NVRAM with the boot line, the Ethernet address, reboot.
// The board's non-volatile state lives in files under the data root's
// "nvram/" folder (volumeDataRoot(), vxworks/ioLib.h).
#include "board/bootLib.h"
#include "vxworks/vxTypes.h"

// Bytes of NVRAM; the boot line occupies its start.
constexpr int NV_RAM_SIZE = 512;
constexpr int NV_BOOT_OFFSET = 0;

constexpr int BOOT_NORMAL = 0;  // startType of sysToMonitor()

// The running boot line (BOOT_LINE_SIZE + 1 bytes), which firmware reads and
// rewrites in place, and the parameters the system booted with.
extern char* sysBootLine;
extern BOOT_PARAMS sysBootParams;

// Power-up: loads the boot line from NVRAM into sysBootLine and parses it into
// sysBootParams, as the boot ROM does. An NVRAM that was never written first
// gets the default boot line, whose start-up script field ("s=/tffs0/startup")
// makes the sensor boot from flash. Temporary files left behind by board
// writes that a crash cut short are removed. Call after volumeSetDataRoot().
// ERROR when NVRAM cannot be read or written (sysBootLine is then empty) or
// when the boot line does not parse (sysBootParams is then cleared).
STATUS boardInit();

// Reads strLen bytes of NVRAM from offset into string and terminates it
// (string holds strLen + 1 bytes). Bytes never written read as 0.
// ERROR when the range lies outside NVRAM or the NVRAM file cannot be read.
STATUS sysNvRamGet(char* string, int strLen, int offset);
// Writes strLen bytes at offset; the NVRAM file is replaced as a whole, so a
// failed write leaves the old content. ERROR for a range outside NVRAM or a
// failed write.
STATUS sysNvRamSet(const char* string, int strLen, int offset);

// The six-byte Ethernet address of interface unit 0 (the only one).
// ERROR for another unit, or a stored address that does not read back.
STATUS sysEnetAddrGet(int unit, unsigned char* address);
STATUS sysEnetAddrSet(int unit, const unsigned char* address);

// Reboots: flushes the C library's streams and ends the process with
// LMSX_REBOOT_EXIT_CODE, on which the launcher starts it again.
[[noreturn]] STATUS sysToMonitor(int startType);
