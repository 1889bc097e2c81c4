// The Sony 640 x 480 CCD driver: the FPGA drives the CCD; gain, exposure,
// window, control and clamp go through the FPGA controller.
#include "hal/CpApex.h"
#include "hal/R8Imagers.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

namespace {

// Turns gain in percent, exposure in microseconds and a field of view into the codes and the
// shifted window that the FPGA controller takes. The setters for gain and exposure clamp the
// request, keep the clamped value in the object and write its code. reinitImager() later writes
// gain, exposure and window again from the kept values. The control and clamp values are written
// in the constructor and not repeated there.
constexpr unsigned int kSonyMinExposure = 54;
constexpr unsigned int kSonyMaxExposure = 2831165;
constexpr int32_t kWindowColumns = 138;
constexpr int32_t kWindowRows = 16;

// Integer arithmetic rounds down: 50 gives 511 and 100 gives 1023.
unsigned int gainCode(unsigned int gain) { return gain * 1023 / 100; }

}  // namespace

R8_640_480_CCD_SONY_imager::R8_640_480_CCD_SONY_imager()
{
    m_kind = KIND_SONY_MONO;
    m_exposure = kSonyMinExposure;
    m_minExposure = kSonyMinExposure;
    m_maxExposure = kSonyMaxExposure;
    m_exposureResolution = 43;
    m_cpApex->setImagerControl(2);
    m_cpApex->setImagerClamp(64);
    setGain(0);
    setExposureTime(kSonyMinExposure);
    // setCurrentFov() takes a non-const reference, so it gets a copy and cannot alter m_maxFov
    // through it.
    tagRECT full = m_maxFov;
    setCurrentFov(full);
}

unsigned int R8_640_480_CCD_SONY_imager::exposureCode(unsigned int us)
{
    if (us <= 53) {
        return 0;
    }
    if (us > kSonyMaxExposure) {
        return 0xFFFF;
    }
    // 54 us gives 0.04 / 43.2, cut to 0, and 2831165 us gives 65534, which leaves 0xFFFF for
    // longer requests. The early return for 53 and below keeps a negative quotient out of the
    // unsigned cast.
    return static_cast<unsigned int>((us - 53.96) / 43.2);
}

int R8_640_480_CCD_SONY_imager::setGain(unsigned int gain)
{
    MutexHold hold(m_sync_imager);
    m_gain = gain > m_maxGain ? m_maxGain : gain;
    m_cpApex->setImagerGain(gainCode(m_gain));
    return gain > m_maxGain ? 1 : 0;
}

int R8_640_480_CCD_SONY_imager::setExposureTime(unsigned int us)
{
    MutexHold hold(m_sync_imager);
    const bool clamped = us <= 53 || us > kSonyMaxExposure;
    m_exposure = us <= 53 ? kSonyMinExposure : us > kSonyMaxExposure ? kSonyMaxExposure : us;
    m_cpApex->setImagerExposure(exposureCode(us));
    return clamped ? 1 : 0;
}

void R8_640_480_CCD_SONY_imager::loadImagerWindow()
{
    tagRECT window{m_currentFov.left + kWindowColumns, m_currentFov.top + kWindowRows,
                   m_currentFov.right + kWindowColumns, m_currentFov.bottom + kWindowRows};
    m_cpApex->setImagerFOV(window);
}

int R8_640_480_CCD_SONY_imager::setCurrentFov(tagRECT& fov)
{
    return setFovWith(fov, 2, 640, 2, 480, 2, [this] {
        loadImagerWindow();
        loadCentredNtscWindow();
    });
}

int R8_640_480_CCD_SONY_imager::reinitImager()
{
    MutexHold hold(m_sync_imager);
    m_cpApex->setImagerGain(gainCode(m_gain));
    m_cpApex->setImagerExposure(exposureCode(m_exposure));
    loadImagerWindow();
    return 0;
}

}  // namespace lmsx
