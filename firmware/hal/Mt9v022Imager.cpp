/*
 * Turns gain and exposure time into imager register values and writes them through the head's
 * loadRegister. Both setters clamp the request, store what was applied, write it and call
 * flushWindow. loadSetUp writes the stored values after the fixed sequence and does not flush.
 */
#include "hal/Mt9v022Imager.h"

#include "hal/Mt9v022.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

Mt9v022Imager::Mt9v022Imager(float rowTime, float exposureOffset)
    : m_rowTime(rowTime), m_exposureOffset(exposureOffset)
{
    setPixelArray(752, 480, 4, 4, BAYER_B);
    // Starts at the shortest exposure, three rows, so loadSetUp has a valid time before any setter
    // is called.
    m_exposure = mt9v022::exposureOfRows(mt9v022::kMinRows, rowTime, exposureOffset);
    m_minExposure = m_exposure;
    m_maxExposure = mt9v022::exposureOfRows(mt9v022::kMaxRows, rowTime, exposureOffset);
    m_exposureResolution = static_cast<uint32_t>(rowTime);
    m_ntscRefWidth = 752;
    m_ntscRefHeight = 480;
}

void Mt9v022Imager::loadSetUp()
{
    for (const mt9v022::RegisterValue& entry : mt9v022::kInitialisation) {
        loadRegister(entry.reg, entry.value);
    }
    // The code runs from 16 at gain 0 to 64 at gain 100.
    loadRegister(mt9v022::kGain, mt9v022::gainCode(m_gain));
    bool clamped = false;
    loadRegister(mt9v022::kExposureRows, mt9v022::exposureRows(m_exposure, m_rowTime, m_exposureOffset, clamped));
}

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
    // Stores the time the whole rows really give, so a reader of m_exposure may see a value other
    // than the one requested.
    m_exposure = mt9v022::exposureOfRows(rows, m_rowTime, m_exposureOffset);
    loadRegister(mt9v022::kExposureRows, rows);
    flushWindow();
    return clamped ? 1 : 0;
}

}  // namespace lmsx
