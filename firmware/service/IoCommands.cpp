#include "service/IoCommands.h"

#include <cstdlib>

#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

constexpr int32_t kLargestIoZoom = 2;
// Longest pause between two output changes, in milliseconds.
constexpr int kLongestPauseMs = 1000;

}  // namespace

int32_t zoom_ntsc(int32_t factor)
{
    if (factor < 0 || factor > kLargestIoZoom) {
        conPrintf("Wrong zoom factor (should be 0, 1 or 2).\n");
        return 0;
    }
    // Through the imager: it refuses a zoom the shown level does not fit
    // and records the one it sets, which a capture restart applies again.
    CamHal::Instance()->zoomNtsc(static_cast<TY_NTSC_ZOOM>(factor));
    return 0;
}

int32_t iogrdo(int32_t output)
{
    CamHal* hal = CamHal::Instance();
    for (bool on = true;; on = !on) {
        hal->setDigOut(on, output - 1);
        int pause = std::rand() % kLongestPauseMs;
        CpApex::sleep_ms(static_cast<unsigned>(pause == 0 ? kLongestPauseMs : pause));
    }
}
