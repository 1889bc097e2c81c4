#pragma once
// Manufacturing commands that set one camera or inspection mode or setting.
// They run in the calling task and hand commands to the camera task and the
// inspection manager (which act on them later); the strobe, white-balance
// and line settings are also stored in the camera file. Each returns 0, or
// -1 after printing why it refused an argument (nothing is sent then).
// Queue failures are not reported.
#include <cstdint>

namespace lmsx {
class CamTask;

// After a gain or exposure (setting: "Gain", "Exposure") was sent to the
// camera task: while a capture is armed or running the task holds the value
// until the capture ends, so tell the operator it applies at the next one.
// Prints nothing when the camera is idle or there is none.
void reportSettingHeldForCapture(const CamTask* camera, const char* setting, uint32_t value);
}  // namespace lmsx

extern "C" {
int32_t SetIterationModeAuto();
int32_t SetSnapModeAuto();
int32_t SetSnapModeManual();
int32_t SetCapModeNone();
int32_t SetImageBufferStateEnabled();
int32_t SetProcBufferStateEnabled();
int32_t SetInspectionModeIdle();
int32_t SetTriggerModeImmediate();
int32_t SetTriggerModeTriggered();
// Post one shared long-lived command: call them one after the other, never
// concurrently, since an earlier post may still wait in the queue.
int32_t EnableBlockProductChange();
int32_t DisableBlockProductChange();
int32_t SnapImage();
int32_t ResetIterationCount();
int32_t ResetPassFailCount();

// Levels 0 to 4.
int32_t SetDecimationLevel(uint32_t level);
// Microseconds; says when a capture holds it (reportSettingHeldForCapture).
int32_t SetExposureTime(uint32_t time);
// 0 to 100; says when a capture holds it.
int32_t SetGain(uint32_t gain);
int32_t SetMaxIterations(uint32_t num);
// Milliseconds, not negative.
int32_t SetTriggerDelay(int32_t delay);
// 0 or 1.
int32_t SoftwareOverride(uint32_t state);
// Nonzero: positive.
int32_t SetTriggerPolarity(int32_t state);
// Milliseconds, up to 1000000.
int32_t SetTriggerWidth(uint32_t width);
int32_t SetTriggerDivide(uint32_t divide);
// 0 disabled, 1 always on, 2 image dependent, 3 user defined; stored in the camera file.
int32_t SetStrobeMode(uint32_t mode);
// 0 active low, 1 active high; only in idle mode; stored in the camera file.
int32_t SetStrobePolarity(int32_t state);
int32_t ChangeEnabledInspection(uint32_t inspNum);
// Each 0 to 255; stored in the camera file.
int32_t ManualWhiteBalance(uint32_t r, uint32_t g, uint32_t b);
// 0 to 2.
int32_t ZoomNtsc(uint32_t factor);
}
