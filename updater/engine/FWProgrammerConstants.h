#pragma once
// What several of the engine's operation sources share: the sensor's
// folders, the shell's reply size and the lost-link report.
#include <cstddef>
#include <string>

namespace flashlane {

inline const std::string kFlashFolder = "/Tffs0/";
inline const std::string kConfigFolder = "/Tffs0/Config/";
inline const std::string kLost = "Connection to sensor has been lost";
// Shell replies are read into a buffer of this size, as the operations specify.
inline constexpr size_t kReplyBuffer = 5000;
// The serial control console's prompt, which runSerCtrl starts.
inline const std::string kSerialConsolePrompt = " >";

}  // namespace flashlane
