#pragma once
// Geometry of each kind of imager: the full pixel rectangle and the step in
// which a field of view may be placed and sized.
#include <cstdint>

#include "messaging/TagRect.h"

namespace lmsx {

// Imager kinds; the camera file stores them by these names.
enum LMSX_IMAGER_TYPE : int32_t {
    LMSX_INVALID_IMAGER = 0,
    SONY_CCD_640_480_IMAGER = 1,
    NATIONAL_CMOS_128_100_IMAGER = 2,
    FILLFACTORY_CMOS_1280_1024_IMAGER = 3,
    Kestrel_640_480_CCD_SONY_IMAGER = 4,
    Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER = 5,
    MICRON_CMOS_752_480_COLOR_IMAGER = 6,
    FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER = 7,
    Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER = 8,
    Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER = 9,
    MICRON_CMOS_752_480_IMAGER = 10,
    Kestrel_MICRON_CMOS_752_480_IMAGER = 11,
};

constexpr tagRECT InitConstRECT(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return tagRECT{left, top, right, bottom};
}

class LMSXImagerInfo {
public:
    LMSXImagerInfo(LMSX_IMAGER_TYPE type, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t fovAtomicSize);

    LMSX_IMAGER_TYPE GetImagerType() const { return m_imagerType; }
    const tagRECT& GetFullRect() const { return m_fullRect; }
    int32_t GetMaximumWidth() const { return m_fullRect.right - m_fullRect.left + 1; }
    int32_t GetMaximumHeight() const { return m_fullRect.bottom - m_fullRect.top + 1; }
    int32_t GetMaximumNumberPixels() const { return GetMaximumWidth() * GetMaximumHeight(); }
    // Field-of-view offsets and sizes are multiples of this step.
    int32_t GetFovAtomicSize() const { return m_fovAtomicSize; }

    // The descriptor of the chip behind an imager type, whatever the product
    // line or colour. A type outside the table is a programming error: it is
    // reported through an assertion and gives InvalidImager (1 x 1 pixel).
    static const LMSXImagerInfo& Imager(LMSX_IMAGER_TYPE type);

    static const LMSXImagerInfo InvalidImager;
    static const LMSXImagerInfo SonyImager640x480;
    static const LMSXImagerInfo NationalImager128x100;
    static const LMSXImagerInfo FillFactoryImager1280x1024;
    static const LMSXImagerInfo MicronImager752x480;

private:
    LMSX_IMAGER_TYPE m_imagerType;
    tagRECT m_fullRect;
    int32_t m_fovAtomicSize;
};

}  // namespace lmsx
