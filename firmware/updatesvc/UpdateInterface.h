#pragma once
// The update service's shell interface: what the updater calls by name from
// the target shell once it has loaded the service with `ld`. Each function
// runs in the calling shell task, prints its reply on that session's console
// and returns the integer the shell prints as "value = N = 0xN"; the updater
// parses both. The printed texts are part of that contract and must not
// change.
#include <cstdint>

// The module exports these by name (Flashserve.map); everything else in it,
// its own copies of firmware code included, stays private to it.
extern "C" {

// The interface version the updater checks for: 2.
int32_t UIGetInterfaceVersion();

// Prints "{<32 lower-case hex digits>}\n", the file's keyed digest, and
// returns 0; 1 and nothing printed when the file cannot be opened.
int32_t UIGenerateFileKey(const char* path);

// Prints "{<version>}\n" of the running boot ROM and returns 0; 1 after
// "UI_ERROR_GET_BOOTROM_VERSION_READBACK_FAILED\n".
int32_t UIGetBOOTROMVersion();

// Records the boot ROM's version text and verifies it by reading it back:
// 0 without printing, or 1 after UI_ERROR_SET_BOOTROM_VERSION_FAILED,
// UI_ERROR_SET_BOOTROM_VERSION_READBACK_FAILED or
// UI_ERROR_VERIFY_NEW_BOOTROM_VERSION_FAILED (the text was recorded but
// reads back otherwise, e.g. longer than the 99 characters kept).
int32_t UISetBOOTROMVersion(const char* version);

// Writes the image file into the boot ROM flash, trying twice a second
// apart: 0, or 1 after UI_ERROR_FILE_NOT_FOUND or UI_ERROR_INSTALL_BOOTROM_FAILED.
int32_t UIInstallBOOTROMFromFile(const char* path);

// Compares the image file with this build's boot ROM area (BootRomArea.h):
// prints BOOTROMS_IDENTICAL or BOOTROMS_DIFFERENT and returns 0, or returns 1
// after UI_ERROR_FILE_NOT_FOUND, UI_ERROR_FILE_READ_FAILED (the file is
// shorter than the current boards' area, or cannot be read) or
// UI_ERROR_BOOTROM_READ_FAILED. On the oldest boards a shorter file is
// compared as far as it goes. A file longer than the area is different: the
// flash cannot hold it.
int32_t UICompareBOOTROMToFile(const char* path);

// Writes the boot ROM area into a new file (replacing one there) and verifies
// it with the compare above, which prints its text. 0 only when the copy
// compares identical; 1 after UI_ERROR_FILE_CREATE_FAILED,
// UI_ERROR_FILE_WRITE_FAILED, a failed compare or BOOTROMS_DIFFERENT. A copy
// that was begun but is not whole is removed.
int32_t UIExtractBOOTROMToFile(const char* path);

// Raises the calling shell task to priority 56, starts the task
// "RebootSensorDelayed" (priority 57), prints "\nUILogoutAndReboot:  Started.\n",
// waits a tenth of a second and ends the calling shell session. 0; 1 when the
// task could not be started; 2 when the handshake could not be printed whole.
// The sensor reboots about milliseconds after the call.
int32_t UILogoutAndReboot(int32_t milliseconds);

// Task body: waits, then reboots through the shell command "rbc" (the
// service commands' orderly reboot) or, when no module defines it, through
// the boot monitor. Does not return when the reboot happens.
int32_t RebootSensorDelayed(int32_t milliseconds);
}
