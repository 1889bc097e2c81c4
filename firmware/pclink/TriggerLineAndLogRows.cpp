// Rows of the triggers, strobe, discrete lines, inspection choice and the
// capture and inspection logs.
#include "pclink/CommsMgr.h"

namespace lmsx {

std::span<const PcMessageRow> triggerLineAndLogRows() { return {}; }

}  // namespace lmsx
