#pragma once
// Shell commands of the stored-inspection converter. The updater starts a
// conversion and then polls its status until it ends. The module exports
// these by name.
#include <cstdint>

extern "C" {
// Start the up conversion (to containers) or the down conversion to a target
// count of inspections (1 to 150) as the task "UpConversion" or
// "DownConversion" and return 0 at once; 1, starting nothing, when the task
// cannot be spawned or the target count is outside 1 to 150. The calling
// task's priority is raised while it spawns and then restored.
int run_up_conversion();
int run_down_conversion(int32_t target);
// Prints "{status-converted-total}" and returns 0.
int get_conversion_status();
}
