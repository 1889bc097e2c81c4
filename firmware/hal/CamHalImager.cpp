// The imager settings the facade passes through to the imager driver, and
// the few that the FPGA controller shares.
#include "hal/CamHal.h"
#include "vxworks/console.h"

namespace lmsx {

// Forwards imager settings and queries to the imager driver, m_imager, and hands its results back
// unchanged. A few calls do more: the bad-pixel filter goes to either the imager driver or the
// FPGA driver, the LVDS test switches both, and zoomNtsc adds the size of the current NTSC level.
// No lock is taken at this level. Apart from isHeadLowSpeed, the calls that use m_imager need it
// set beforehand.
void CamHal::printImager() { m_imager->printImager(); }

int CamHal::setGain(unsigned int gain) { return m_imager->setGain(gain); }

unsigned int CamHal::getGain() { return m_imager->getGain(); }

unsigned int CamHal::get_min_gain() const { return m_imager->getMinGain(); }

unsigned int CamHal::get_max_gain() const { return m_imager->getMaxGain(); }

int CamHal::setOffset(int offset) { return m_imager->setOffset(offset); }

int CamHal::getOffset() { return m_imager->getOffset(); }

int CamHal::setImagerPower(unsigned int power) { return m_imager->setPower(power); }

unsigned int CamHal::getImagerPower() { return m_imager->getPower(); }

int CamHal::setFocusLedFrequency(unsigned int frequency) { return m_imager->setFocusLedFrequency(frequency); }

int CamHal::setExposureTime(unsigned int us) { return m_imager->setExposureTime(us); }

unsigned int CamHal::getExposureTime() { return m_imager->getExposureTime(); }

unsigned int CamHal::get_min_exposure_microsec() const { return m_imager->getMinExposureMicrosec(); }

unsigned int CamHal::get_max_exposure_microsec() const { return m_imager->getMaxExposureMicrosec(); }

unsigned int CamHal::get_exposure_time_resolution() const { return m_imager->getExposureTimeResolution(); }

void CamHal::loadImagerRegister(unsigned int reg, unsigned int value) { m_imager->loadRegister(reg, value); }

void CamHal::printImagerRegs() { m_imager->printRegs(); }

// One driver does the filtering: the imager's on Kestrel, the FPGA's on the other platforms.
// m_PreInitPlatformType must hold the platform before the call.
void CamHal::enableFilterBadPixels()
{
    if (m_PreInitPlatformType == LMSX_KESTREL_PLATFORM) {
        m_imager->enableFilterBadPixels();
    } else {
        m_cpApex->enableFilterBadPixels();
    }
}

void CamHal::disableFilterBadPixels()
{
    // Must choose the same driver as enableFilterBadPixels, or the filter would stay on in the
    // other one.
    if (m_PreInitPlatformType == LMSX_KESTREL_PLATFORM) {
        m_imager->disableFilterBadPixels();
    } else {
        m_cpApex->disableFilterBadPixels();
    }
}

void CamHal::enableSmoothPixels() { m_imager->enableSmoothPixels(); }

void CamHal::disableSmoothPixels() { m_imager->disableSmoothPixels(); }

void CamHal::enableLvdsTest()
{
    // The test involves both ends of the link: the imager gets its fixed pattern first, then the
    // FPGA enters its test mode.
    m_imager->enableFixedPattern();
    m_cpApex->enableLvdsTest();
}

void CamHal::disableLvdsTest()
{
    m_imager->disableFixedPattern();
    m_cpApex->disableLvdsTest();
}

int CamHal::reprogramLattice(const char* fileName) { return m_imager->reprogramLattice(fileName); }

bool CamHal::isHeadLowSpeed() const
{
    // Callable before an imager driver exists; the answer is then false, the same as for a head
    // that is not low speed.
    if (m_imager == nullptr) {
        conPrintf("CamHal::isHeadLowSpeed - Warning, imager unavailable.\n");
        return false;
    }
    return m_imager->isHeadLowSpeed();
}

int CamHal::zoomNtsc(TY_NTSC_ZOOM zoom)
{
    // The size comes from the level that m_ntscLevel selects, so that entry must exist before the
    // zoom is set.
    return m_imager->zoomNtsc(zoom, static_cast<int>(m_level[m_ntscLevel]->width),
                              static_cast<int>(m_level[m_ntscLevel]->height));
}

void CamHal::getZoomFactor(TY_NTSC_ZOOM& zoom) { m_imager->getZoomFactor(zoom); }

}  // namespace lmsx
