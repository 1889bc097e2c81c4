#pragma once
// An output item that is only an end of line: the format's EOL string.
// Never stored in the PLC table.
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataEOL : public CommToolData {
public:
    CommToolDataEOL() = default;

    // True while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
};

}  // namespace lmsx
