#pragma once
// What the Kestrel drivers share: the focus LED register and the report of
// a head that did not come up.
#include <cstdint>

#include "hal/RegIO.h"

namespace lmsx::kestrel {

// The head's boot design on the RAM disk, and the HeadRegs handles every
// head driver opens first.
inline constexpr const char* kBootDesign = "/RamDisk0/HeadBoot.rbf";
inline constexpr int kFocusLedHandle = 0;
inline constexpr int kExposureHandle = 1;

// frequency clamped to 255 into stored; the register gets 255 - frequency.
// 1 when clamped, else 0.
int setFocusLed(Reg<unsigned int>& reg, unsigned int frequency, uint32_t& stored);
// System error 913 and the message, unless this was the first initialisation.
void reportMissingHead(int firstInit, const char* message);

}  // namespace lmsx::kestrel
