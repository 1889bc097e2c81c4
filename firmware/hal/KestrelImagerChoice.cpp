// Which Kestrel driver serves which imager type.
#include "hal/CpApex.h"
#include "hal/KestrelImagers.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

namespace {

// control_1 bit 24: the main FPGA takes a Micron head.
constexpr uint32_t kMicronHead = 0x01000000;

void micronHead(CpApex* apex, bool on)
{
    MutexHold hold(CpApex::m_sync_cpapex);
    const unsigned int value = apex->control_1.Read();
    apex->control_1.Write(on ? value | kMicronHead : value & ~kMicronHead);
}

}  // namespace

Imager* createKestrelImager(LMSX_IMAGER_TYPE& type, CpApex* apex)
{
    Imager* imager = nullptr;
    switch (type) {
    case Kestrel_640_480_CCD_SONY_IMAGER:
        // A Micron head answers for the CCD line too: it is probed first.
        micronHead(apex, true);
        imager = new Kestrel_752_480_CMOS_MICRON_imager(IMAGE_PATTERN_GREY);
        if (imager->getImagerStatus() == 0) {
            type = Kestrel_MICRON_CMOS_752_480_IMAGER;
            break;
        }
        delete imager;
        micronHead(apex, false);
        imager = new Kestrel_640_480_CCD_SONY_imager();
        break;
    case Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER:
        imager = new Kestrel_1280_1024_CMOS_FILLFACTORY_imager(IMAGE_PATTERN_GREY);
        imager->enableFilterBadPixels();
        break;
    case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
        imager = new Kestrel_1280_1024_CMOS_FILLFACTORY_imager(IMAGE_PATTERN_BAYER);
        break;
    case Kestrel_MICRON_CMOS_752_480_IMAGER:
        micronHead(apex, true);
        imager = new Kestrel_752_480_CMOS_MICRON_imager(IMAGE_PATTERN_GREY);
        break;
    case Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER:
        micronHead(apex, true);
        imager = new Kestrel_752_480_CMOS_MICRON_imager(IMAGE_PATTERN_BAYER);
        break;
    default:
        break;
    }
    return imager;
}

}  // namespace lmsx
