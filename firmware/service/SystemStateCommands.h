#pragma once
// Manufacturing commands for the error log, the firmware version, bad-pixel
// filtering and the LEDs of the control box. Each returns 0.
#include <cstdint>

extern "C" {
// Clears the system error flag, then the error log.
int32_t ClearErrorAndLog();
int32_t DisplayErrorLog();
int32_t PrintVersion();
int32_t EnableFilterBadPixels();
int32_t DisableFilterBadPixels();
int32_t ClearLeds();
int32_t SetLeds();
// lednum: 0 pass, 1 fail, 2 error, 3 trigger, 4 ready; a nonzero state lights it.
int32_t SetLed(int32_t lednum, int32_t state);
}
