// The imager base class: shared state, the field-of-view rule, the Bayer
// start colour and the NTSC zoom.
#include "hal/Imager.h"

#include "hal/CpApex.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

SEM_ID Imager::m_sync_imager = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

Imager::Imager() : m_cpApex(CpApex::Instance()) {}

unsigned int Imager::getGain()
{
    MutexHold hold(m_sync_imager);
    return m_gain;
}

int Imager::getOffset()
{
    MutexHold hold(m_sync_imager);
    return m_offset;
}

unsigned int Imager::getDacRaw()
{
    MutexHold hold(m_sync_imager);
    return m_dacRaw;
}

unsigned int Imager::getDacFine()
{
    MutexHold hold(m_sync_imager);
    return m_dacFine;
}

unsigned int Imager::getPower()
{
    MutexHold hold(m_sync_imager);
    return m_power;
}

unsigned int Imager::getExposureTime()
{
    MutexHold hold(m_sync_imager);
    return m_exposure;
}

void Imager::getMaxFov(uint32_t& width, uint32_t& height) const
{
    width = m_maxWidth;
    height = m_maxHeight;
}

void Imager::getMinFov(uint32_t& width, uint32_t& height) const
{
    width = m_minWidth;
    height = m_minHeight;
}

void Imager::getCurrentFov(tagRECT& fov)
{
    MutexHold hold(m_sync_imager);
    fov = m_currentFov;
}

void Imager::getCurrentFov(uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_imager);
    width = m_currentWidth;
    height = m_currentHeight;
}

BayerStartColor Imager::getBayerStartColorForCurrentFOV() const
{
    MutexHold hold(m_sync_imager);
    return m_currentStartColor;
}

namespace {

// Steps 1-4 of the rule for one axis (top/bottom or left/right).
bool adjustAxis(int32_t& low, int32_t& high, int size, int step)
{
    bool changed = false;
    if (low < 0) {
        low = 0;
        changed = true;
    } else if (low >= size) {
        low = size - 2;
        changed = true;
    }
    if (high < 0) {
        high = 1;
        changed = true;
    } else if (high >= size) {
        high = size - 1;
        changed = true;
    }
    if (step != 0 && low % step != 0) {
        low -= low % step;
        changed = true;
    }
    if (step != 0 && (high - low + 1) % step != 0) {
        high -= (high - low + 1) % step;
        changed = true;
    }
    return changed;
}

}  // namespace

int Imager::adjustFov(tagRECT& fov, int minWidth, int width, int minHeight, int height, int step)
{
    bool changed = adjustAxis(fov.top, fov.bottom, height, step);
    if (fov.top >= fov.bottom || fov.bottom - fov.top + 1 < minHeight) {
        return 2;
    }
    changed = adjustAxis(fov.left, fov.right, width, step) || changed;
    if (fov.left >= fov.right || fov.right - fov.left + 1 < minWidth) {
        return 2;
    }
    return changed ? 1 : 0;
}

BayerStartColor Imager::startColorAt(BayerStartColor base, int32_t left, int32_t top)
{
    return computeBayerColorOffset(base, left, top);
}

void Imager::storeCurrentFov(const tagRECT& fov)
{
    m_currentFov = fov;
    m_currentWidth = static_cast<uint32_t>(fov.right - fov.left + 1);
    m_currentHeight = static_cast<uint32_t>(fov.bottom - fov.top + 1);
    m_currentStartColor = startColorAt(m_baseStartColor, fov.left, fov.top);
}

void Imager::setPixelArray(uint32_t width, uint32_t height, uint32_t minWidth, uint32_t minHeight,
                           BayerStartColor startColor)
{
    m_maxFov = {0, 0, static_cast<int32_t>(width) - 1, static_cast<int32_t>(height) - 1};
    m_maxWidth = width;
    m_maxHeight = height;
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    m_baseStartColor = startColor;
    storeCurrentFov(m_maxFov);
}

void Imager::loadCentredNtscWindow()
{
    tagRECT window;
    window.left = (m_ntscRefWidth - static_cast<int32_t>(m_currentWidth)) / 2;
    window.top = (m_ntscRefHeight - static_cast<int32_t>(m_currentHeight)) / 2;
    window.right = window.left + static_cast<int32_t>(m_currentWidth) - 1;
    window.bottom = window.top + static_cast<int32_t>(m_currentHeight) - 1;
    m_cpApex->ldNtscConfig(window);
}

int Imager::zoomNtsc(TY_NTSC_ZOOM zoom, int width, int height)
{
    MutexHold hold(m_sync_imager);
    if (width > m_ntscRefWidth || height > m_ntscRefHeight) {
        return 1;
    }
    int result = 0;
    if (zoom < 0) {
        zoom = 0;
        result = 1;
    }
    // Shifts stay far below 31 bits: the window fits the reference at zoom 0.
    while (zoom > 0 && (zoom > 16 || (static_cast<int64_t>(width) << zoom) > m_ntscRefWidth ||
                        (static_cast<int64_t>(height) << zoom) > m_ntscRefHeight)) {
        --zoom;
        result = 1;
    }
    tagRECT window;
    window.left = (m_ntscRefWidth - (width << zoom)) / 2;
    window.top = (m_ntscRefHeight - (height << zoom)) / 2;
    window.right = window.left + width - 1;
    window.bottom = window.top + height - 1;
    m_cpApex->ldNtscConfig(window);
    m_ntscZoom = zoom;
    m_cpApex->zoomNtsc(zoom);
    return result;
}

void Imager::getZoomFactor(TY_NTSC_ZOOM& zoom)
{
    MutexHold hold(m_sync_imager);
    zoom = m_ntscZoom;
}

void Imager::printImager()
{
    static const char* const kNames[] = {
        "IMAGER_UNKNOWN",      "IMAGER_NATIONAL_MONO", "IMAGER_SONY_MONO",    "IMAGER_IBIS_MONO_A",
        "IMAGER_IBIS_MONO_B",  "IMAGER_IBIS_COLOR_A",  "IMAGER_IBIS_COLOR_B", "IMAGER_MICRON_MONO",
        "IMAGER_MICRON_COLOR",
    };
    const int kind = m_kind;
    conPrintf("%s\n", kind >= 1 && kind <= 8 ? kNames[kind] : kNames[0]);
}

}  // namespace lmsx
