#include "engine/EngineWaits.h"

#include <algorithm>

namespace flashlane {

namespace {

// The fields, so that dividing misses none: a field added to the struct
// must be added here too, which the size check below enforces.
constexpr int EngineWaits::*kFields[] = {
    &EngineWaits::shellPollMs,     &EngineWaits::loginPromptMs,      &EngineWaits::passwordPromptMs,
    &EngineWaits::shellPromptMs,   &EngineWaits::connectConfirmMs,   &EngineWaits::logoutMs,
    &EngineWaits::replyMs,         &EngineWaits::bootRomReplyMs,     &EngineWaits::mkdirReplyMs,
    &EngineWaits::fileKeyReplyMs,  &EngineWaits::taskListReplyMs,    &EngineWaits::longReplyMs,
    &EngineWaits::secondMs,        &EngineWaits::rebootAnswerMs,     &EngineWaits::afterRebootMs,
    &EngineWaits::uploadRetryMs,   &EngineWaits::conversionPollMs,   &EngineWaits::downloadPauseMs,
    &EngineWaits::slowDownloadPauseMs,
};
static_assert(sizeof(EngineWaits) == sizeof kFields / sizeof kFields[0] * sizeof(int),
              "every wait is listed in kFields");

}  // namespace

EngineWaits EngineWaits::DividedBy(int divisor) const
{
    EngineWaits divided = *this;
    for (int EngineWaits::*field : kFields) {
        divided.*field = std::max(1, this->*field / std::max(1, divisor));
    }
    return divided;
}

}  // namespace flashlane
