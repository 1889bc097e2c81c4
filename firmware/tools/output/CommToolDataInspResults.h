#pragma once
// The inspection-result item: results of the inspection itself rather than
// of a tool, given directives like a tool item (tool type 4). Its one
// result is the frame number of the current image (`frame_count`).
#include <cstdint>

#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataInspResults : public CommToolData {
public:
    CommToolDataInspResults();

    // For each directive of id 137, whatever its type: "Frame Number = "
    // (labels on), the frame number, the delimiter. Every other directive
    // writes nothing, an end of line included. True while the buffer has
    // not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    // The frame number as a 32-bit integer at each id-137 directive's
    // location, always valid.
    void StorePlcData() override;

    // The camera task's current frame number.
    static uint32_t GetFrameCount();
    // Appends a directive that carries only the id; id 0 adds nothing.
    void add_tool_data_id(TY_COMM_TOOL_TOOL_DATA_ID id);
};

}  // namespace lmsx
