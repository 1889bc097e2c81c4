/*
 * Gives the message numbers one shared definition, so that the service commands posting to the
 * camera and inspection tasks agree on them. A number only works if the receiving task expects the
 * same one, so change both ends together.
 */
#pragma once
// Ids of the camera and inspection tasks' messages that several service
// commands send, and the strobe's output id.
#include <cstdint>

namespace lmsx {

inline constexpr uint32_t kSetTriggerMode = 76;
inline constexpr uint32_t kSetSnapMode = 77;
inline constexpr uint32_t kSetTriggerDivide = 78;
inline constexpr uint32_t kSetTriggerDelay = 79;
inline constexpr uint32_t kSetTriggerPolarity = 80;
inline constexpr uint32_t kSetExposure = 81;
inline constexpr uint32_t kSetProcBufferState = 84;
inline constexpr uint32_t kSetImageBufferState = 85;
inline constexpr uint32_t kSetTriggerWidth = 89;
inline constexpr uint32_t kSnap = 1003;
inline constexpr uint32_t kSetGain = 1007;
inline constexpr uint32_t kGreyAutoExposure = 1011;
inline constexpr uint32_t kSetOverrideInspection = 1060;
inline constexpr uint32_t kSetMaxIterations = 1085;
inline constexpr uint32_t kSetIterationMode = 1122;
inline constexpr uint32_t kResetIterationCount = 1125;
inline constexpr uint32_t kSetInspectionMode = 1126;
inline constexpr uint32_t kSetWhiteBalance = 1289;
inline constexpr uint32_t kColourAutoExposure = 1293;

// SetStrobePolarity uses this one number for the stored output settings and for the hardware
// output, so both must count outputs alike.
inline constexpr uint16_t kStrobeOutput = 11;

}  // namespace lmsx
