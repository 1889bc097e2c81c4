#pragma once
// Exit code of the sensor process when the sensor reboots (sysToMonitor): the
// lmsx-sensor launcher then starts it again, with an emptied RAM disk and the
// flash volume kept. Any other exit code ends the launcher too. 75 is
// EX_TEMPFAIL of <sysexits.h>: "try again".
constexpr int LMSX_REBOOT_EXIT_CODE = 75;
