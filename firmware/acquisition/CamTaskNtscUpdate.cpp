// The oldest platform's video freeze: the FPGA reloads the video output by
// itself, so a failed image is held by stopping the reload, not by leaving
// the output on the other buffer.
#include "acquisition/CamTask.h"

#include "hal/CamHal.h"

namespace lmsx {

void CamTask::enableNtscUpdate()
{
    m_ntscUpdate = 1;
    if (m_hal != nullptr) {
        m_hal->enableNtscAutoload();
    }
}

void CamTask::disableNtscUpdate(int32_t ms)
{
    if (m_hal == nullptr || ms <= MINIMUM_NTSC_HOLD_TIME || m_hal->getNtscAutoloadInhibit() || m_videoFrameNumber != m_frameNumber) {
        return;
    }
    m_hal->disableNtscAutoload();
    m_ntscUpdate = 0;
    startFailHold(ms);
}

}  // namespace lmsx
