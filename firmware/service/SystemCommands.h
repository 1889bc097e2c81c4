#pragma once
// Shell commands of the system: reboot, the Ethernet address and task priorities.
#include <cstdint>

extern "C" {
// Reboot the sensor in order through the background monitor; do not return.
int32_t reboot_camera();
int32_t rbc();
// Sets the priority of the named task after a delay in milliseconds.
int32_t change_task_priority(const char* name, int32_t priority, int32_t delayMs);
// Print, and let the operator change the last two bytes of, unit 0's Ethernet address.
int32_t read_mac();
int32_t modify_mac();
}
