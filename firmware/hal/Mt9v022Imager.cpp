#include "hal/Mt9v022Imager.h"

#include "hal/Mt9v022.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

int Mt9v022Imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    loadRegister(mt9v022::kGain, mt9v022::gainCode(m_gain));
    flushWindow();
    return gain > m_maxGain ? 1 : 0;
}

int Mt9v022Imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    bool clamped = false;
    const unsigned int rows = mt9v022::exposureRows(us, m_rowTime, m_exposureOffset, clamped);
    m_exposure = mt9v022::exposureOfRows(rows, m_rowTime, m_exposureOffset);
    loadRegister(mt9v022::kExposureRows, rows);
    flushWindow();
    return clamped ? 1 : 0;
}

}  // namespace lmsx
