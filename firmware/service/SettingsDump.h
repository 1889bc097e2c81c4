#pragma once
// Manufacturing commands that print the inspection manager's and the camera's
// settings. Each returns 0.
#include <cstdint>

extern "C" {
// Modes, counts and the inspection log's figures, then the per-inspection
// pass and fail counts.
int32_t raim();
int32_t PrintInspectionSettings();
// Trigger, exposure, field of view, buffers, strobe and the PC connection.
int32_t raiam();
int32_t PrintSystemSettings();
}
