#pragma once
// Manufacturing commands that measure the last acquired image and run the
// auto exposure: statistics of the active image manager's grey and Bayer
// images, and a run of the idle task's auto exposure polled until it ends.
#include <cstdint>

extern "C" {
// Each prints its figures (or why it cannot) and returns 0.
int32_t ComputeRgbAverages();
int32_t ComputeRgbStdDev();
int32_t ComputeGrayscaleAverage();
int32_t ComputeGrayscaleStdDev();

// Starts the auto exposure of message 1011 (grey) or 1293 (colour, colour
// imagers only) and polls its state for up to about ten seconds. 0 when it
// finished, -1 otherwise; prints the last state read.
int32_t RunAutoExposure(uint32_t message);
int32_t RunAutoExposureGrayscale();
int32_t RunAutoExposureColor();
}
