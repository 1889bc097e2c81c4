/*
 * Reads the time base in one call and joins its 32-bit halves into one count.
 */
#include "vision/Utility/Timer.h"

#include "vxworks/timeBase.h"

namespace lmsx {

uint64_t Timer::getCurrentTick()
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    return (static_cast<uint64_t>(upper) << 32) | lower;
}

}  // namespace lmsx
