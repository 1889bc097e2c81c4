// Rows of the sensor as a whole, the communication settings and the one-shot
// tool runs.
#include "pclink/CommsMgr.h"

namespace lmsx {

std::span<const PcMessageRow> systemAndCommunicationRows() { return {}; }

}  // namespace lmsx
