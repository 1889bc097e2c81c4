#pragma once
// The notice texts of the engine's error codes.
#include <string>

namespace flashlane {

// "(ErrorCode=n)", a blank line, then the code's lines and recommended
// actions. False (with the generic content) for a code the table does not
// know, 0 included.
bool GetErrorText(int code, std::string& out);

// The notice of a connect that finds the sensor's flash lacking files of its
// firmware: the incomplete firmware's code (105), for a sensor that is
// running, whether or not it restarted since its update was interrupted.
std::string IncompleteFirmwareNotice();

}  // namespace flashlane
