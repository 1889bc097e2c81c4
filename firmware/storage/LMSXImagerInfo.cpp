// The imager descriptor table.
#include "storage/LMSXImagerInfo.h"

#include <cassert>

namespace lmsx {

// Holds one constant descriptor per chip geometry and the lookup that maps an imager type to it.
// Corners are inclusive: 0..639 by 0..479 gives 640 x 480 pixels. Types that differ in product
// line or colour share a descriptor, so GetImagerType on the result may name another type than the
// one passed to Imager. The lookup hands out references to these objects, so static initialisers
// in other files cannot count on them being constructed.
const LMSXImagerInfo LMSXImagerInfo::InvalidImager(LMSX_INVALID_IMAGER, 0, 0, 0, 0, 0);
const LMSXImagerInfo LMSXImagerInfo::SonyImager640x480(SONY_CCD_640_480_IMAGER, 0, 0, 639, 479, 2);
const LMSXImagerInfo LMSXImagerInfo::NationalImager128x100(NATIONAL_CMOS_128_100_IMAGER, 0, 0, 127,
                                                           99, 2);
const LMSXImagerInfo LMSXImagerInfo::FillFactoryImager1280x1024(FILLFACTORY_CMOS_1280_1024_IMAGER,
                                                                0, 0, 1279, 1023, 4);
const LMSXImagerInfo LMSXImagerInfo::MicronImager752x480(MICRON_CMOS_752_480_COLOR_IMAGER, 0, 0,
                                                         751, 479, 4);

LMSXImagerInfo::LMSXImagerInfo(LMSX_IMAGER_TYPE type, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int32_t fovAtomicSize)
    : m_imagerType(type),
      m_fullRect(InitConstRECT(left, top, right, bottom)),
      m_fovAtomicSize(fovAtomicSize)
{
}

const LMSXImagerInfo& LMSXImagerInfo::Imager(LMSX_IMAGER_TYPE type)
{
    switch (type) {
        case SONY_CCD_640_480_IMAGER:
        case Kestrel_640_480_CCD_SONY_IMAGER:
            return SonyImager640x480;
        case NATIONAL_CMOS_128_100_IMAGER:
            return NationalImager128x100;
        case FILLFACTORY_CMOS_1280_1024_IMAGER:
        case Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER:
        case FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
        case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
            return FillFactoryImager1280x1024;
        case MICRON_CMOS_752_480_COLOR_IMAGER:
        case Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER:
        case MICRON_CMOS_752_480_IMAGER:
        case Kestrel_MICRON_CMOS_752_480_IMAGER:
            return MicronImager752x480;
        default:
            // With NDEBUG defined the assertion disappears and the caller goes on with
            // InvalidImager, whose step of 0 must not be used as a divisor.
            assert(false && "LMSXImagerInfo::Imager: unknown imager type");
            return InvalidImager;
    }
}

}  // namespace lmsx
