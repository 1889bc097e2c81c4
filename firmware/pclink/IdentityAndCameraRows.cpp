// Rows of the sensor's identity, camera mode and image transfer, exposure,
// gain and white balance, field of view, focus and the NTSC video output.
#include "pclink/CommsMgr.h"

namespace lmsx {

std::span<const PcMessageRow> identityAndCameraRows() { return {}; }

}  // namespace lmsx
