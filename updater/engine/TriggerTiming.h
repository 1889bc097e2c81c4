#pragma once
// Inspections made for the oldest product adapted to a Kestrel sensor: the
// trigger width and delay and the fail hold time are limited to 5000. An
// inspection is a stored-inspection container (.ins) or a script (.tcl).
#include <string>

namespace flashlane {

constexpr int kTriggerTimingLimit = 5000;

// True when the file (local path) is no inspection, needed no change or was
// adapted; false when it could not be read, lacks one of the three values or
// could not be written. A rebuilt container keeps all its other members.
bool LimitTriggerTiming(const std::string& path);

}  // namespace flashlane
