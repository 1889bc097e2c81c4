#pragma once
// The camera start-up's helpers that service creation uses too: the factory
// white balance of the hardware configuration file, and the field of view of a
// Kestrel sensor whose imager was exchanged. Internal to the start-up module.
#include "messaging/TagRect.h"

namespace lmsx {

class INIFile;

namespace startline {

// Longest "WhiteBalanceValues" text accepted, in characters.
constexpr int kMaxWhiteBalanceText = 160;

// Reads "WhiteBalanceValues" of section "FactoryDefaults": three decimal
// values 0..255 separated by commas (pieces after the third are ignored).
// Absent: the factory white balance keeps its state. Refused (console line):
// none is held until a valid one is read.
void GetFactoryDefaults(INIFile& iniFile);
// Hands the factory white balance read last to the camera-file object, when
// one is held; a console line when the object does not exist.
void StoreFactoryDefaults();
// A full 640x480 field of view becomes the full 752x480 one (and back) when
// the Kestrel head found now differs from the one recorded at the previous
// start, as the two imagers replace each other; any other rectangle stays.
void keep_max_fov_on_kestrel(tagRECT& fov);

}  // namespace startline
}  // namespace lmsx
