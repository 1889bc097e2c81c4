#pragma once
// Shell commands that start, stop and watch the inspection, and print the
// software modes. They run in the calling task and reach the camera task and
// the inspection manager through their queues and getters.
#include <cstdint>

extern "C" {
// Starts inspecting that inspection when the manager is idle; the result of
// the last queue call, 0 when nothing was sent.
int32_t start_inspection(int32_t inspection);
// Stops the inspection from any mode; the result of the last queue call.
int32_t stop_inspection();
// Waits (up to 2.5 s) for an inspection to start, then until it is idle again.
int32_t wait_for_inspection();
// Writes the RAM disk's script and image as inspection 0's container.
int32_t generateRegressionInspContainer();
// Writes that container, starts inspecting and waits as wait_for_inspection; 0.
int32_t InspectBlock();
// Prints the iteration, inspection, capture, snap and trigger modes.
int32_t modes();
}
