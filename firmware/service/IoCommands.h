#pragma once
// Shell commands that drive the video output and the digital outputs.
#include <cstdint>

extern "C" {
// Sets the NTSC video output's zoom (0, 1 or 2).
int32_t zoom_ntsc(int32_t factor);
// Toggles digital output `output` (1-based) at random intervals, without end.
int32_t iogrdo(int32_t output);
}
