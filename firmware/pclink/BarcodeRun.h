#pragma once
// One-shot run of the barcode tool inside a search rectangle with the
// symbologies and decoder options the PC chose, answered with every symbol
// read: its type, data, corners, 2-D dimensions, print-quality record,
// symbol type and read status.
#include "pclink/CommsMgr.h"

namespace lmsx::pclink {

// 1234: 18 words of settings, then N symbology codes; answers a 6-word head
// and per symbol 14 + ceil(D/4) words plus 17 (DataMatrix) or 19 (PDF417,
// linear) print-quality words.
void run_barcode_tool(CommsMgr& comms);

}  // namespace lmsx::pclink
