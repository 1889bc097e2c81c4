/*
 * Carries out the manufacturing shell commands by calling straight into the singletons that hold
 * the state: the system error object, the version record and the camera's hardware facade.
 * Commands that come in on and off pairs share one helper, so both directions take the same path.
 * The returned 0 is a constant, not a result handed up from those calls.
 */
#include "service/SystemStateCommands.h"

#include "boot/product/VersionManager.h"
#include "hal/CamHal.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// setAllLeds walks this table, so an LED left out of it would keep its state under ClearLeds and
// SetLeds.
constexpr CpApex::ledId kLeds[] = {CpApex::LED_PASS, CpApex::LED_FAIL, CpApex::LED_ERROR, CpApex::LED_TRIGGER,
                                   CpApex::LED_READY};

int32_t setAllLeds(bool on)
{
    CpApex* apex = CamHal::Instance()->getCpApex();
    for (CpApex::ledId led : kLeds) {
        apex->setLed(on, led);
    }
    return 0;
}

int32_t filterBadPixels(bool enable)
{
    CamHal* hal = CamHal::Instance();
    enable ? hal->enableFilterBadPixels() : hal->disableFilterBadPixels();
    return 0;
}

}  // namespace

int32_t ClearErrorAndLog()
{
    SystemError* errors = SystemError::Instance();
    errors->clear_system_error_flag();
    errors->clear_system_error_log();
    return 0;
}

int32_t DisplayErrorLog()
{
    SystemError::Instance()->display_info();
    return 0;
}

int32_t PrintVersion()
{
    conPrintf("%s\n", VersionManager::CAMERA_SW_VERSION.GetVersionText());
    return 0;
}

int32_t EnableFilterBadPixels() { return filterBadPixels(true); }
int32_t DisableFilterBadPixels() { return filterBadPixels(false); }
int32_t ClearLeds() { return setAllLeds(false); }
int32_t SetLeds() { return setAllLeds(true); }

int32_t SetLed(int32_t lednum, int32_t state)
{
    CamHal::Instance()->getCpApex()->setLed(state != 0, static_cast<CpApex::ledId>(lednum));
    return 0;
}
