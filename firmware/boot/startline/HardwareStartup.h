#pragma once
// The pending boot-ROM install's limits and its one way out: the reboot.
// Internal to the start-up module.

namespace lmsx::startline {

// Boots on which an install of one pending image is tried; the next boot that
// still finds it different stops with the error LED instead of another try.
constexpr int kMaxInstallAttempts = 3;
// Where the attempts are counted across boots: NVRAM just past the boot line,
// one count byte and the pending image's version text.
constexpr int kInstallRecordOffset = 256;
constexpr int kInstallVersionSize = 26;  // 25 characters compared, and a NUL

// How handle_install reboots: the background monitor's Kill_Task when one is
// registered, otherwise the boot monitor. Tests install one that returns;
// handle_install then returns 0. Null restores the default.
using RebootRoutine = void (*)();
void setRebootRoutine(RebootRoutine routine);

// The error LED on, through the facade or, without it, through the I/O driver
// (made here when no object made it) by the bits of the sensor's board; the
// other LEDs are then dark.
void lightErrorLed();

}  // namespace lmsx::startline
