// Shared parts of the Kestrel drivers.
#include "hal/KestrelSupport.h"

#include "hal/KestrelImagers.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"

namespace lmsx::kestrel {

int setFocusLed(Reg<unsigned int>& reg, unsigned int frequency, uint32_t& stored)
{
    stored = frequency > 255 ? 255 : frequency;
    reg.Write(255 - stored);
    return frequency > 255 ? 1 : 0;
}

void reportMissingHead(int firstInit, const char* message)
{
    // The facade reports a head missing at start-up itself.
    if (firstInit == 0) {
        SystemError::Instance()->set_system_error(kErrorNoCameraHead);
        conPrintf("%s", message);
    }
}

}  // namespace lmsx::kestrel
