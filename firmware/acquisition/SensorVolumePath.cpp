// The check of outside file names against the sensor's volumes.
#include "acquisition/SensorVolumePath.h"

#include "vxworks/ioLib.h"

namespace lmsx {

bool isSensorVolumePath(const char* name)
{
    // The volume map refuses every name that leaves a volume folder.
    return volumeResolve(name).has_value();
}

}  // namespace lmsx
