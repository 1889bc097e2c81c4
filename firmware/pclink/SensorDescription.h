#pragma once
// The sensor description that the PC program reads (message 1213): versions
// of the firmware, the hardware and the boot ROM, the platform, the imager,
// the tools available and the product's abilities, as 38 words.
#include <array>
#include <cstdint>

namespace lmsx {

constexpr int kSensorDescriptionWords = 38;
using SensorDescription = std::array<uint32_t, kSensorDescriptionWords>;

// The description of the running sensor. A boot ROM without a recorded
// version reads as version 0.0.0 with an empty suffix.
SensorDescription describeSensor();

// Ability bits of the description's word 35.
constexpr uint32_t kAbilityFirstMemory = 1;
constexpr uint32_t kAbilitySecondMemory = 2;
constexpr uint32_t kAbilityHardwareAssist = 4;
constexpr uint32_t kAbilityNtscOverlay = 8;
constexpr uint32_t kAbilityNtscZoom = 16;

}  // namespace lmsx
