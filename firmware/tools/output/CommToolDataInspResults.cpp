// The inspection-result item: the frame number.
#include "tools/output/CommToolDataInspResults.h"

#include "acquisition/FrameNumber.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx {

CommToolDataInspResults::CommToolDataInspResults() { m_toolType = TT_CAMERA; }

// Only the id decides here, so a directive of another type with this id is written too, and an id
// listed twice writes the number twice.
bool CommToolDataInspResults::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (directive.id == TR_FRAME_COUNT) {
            addLabel(buffer, format, "Frame Number");
            buffer->add_ascii_int(static_cast<int>(GetFrameCount()));
            addDelimiter(buffer, format);
        }
    }
    return !buffer->is_overflowed();
}

void CommToolDataInspResults::StorePlcData()
{
    // Each matching directive reads the counter afresh; nothing is latched when the store starts.
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (directive.id == TR_FRAME_COUNT) {
            // The cast to unsigned long picks the numeric form of PutPlcData, which other items
            // also call with a text.
            PutPlcData(directive.location, static_cast<unsigned long>(GetFrameCount()), true);
        }
    }
}

uint32_t CommToolDataInspResults::GetFrameCount()
{
    // Read without the camera task's lock, as the pyramid reads it.
    return static_cast<uint32_t>(currentFrameNumber());
}

void CommToolDataInspResults::add_tool_data_id(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    // Members not named in the initializer, such as location and count, keep their defaults.
    if (id != TR_NONE) {
        m_directives.push_back(TY_COMM_TOOL_TOOL_DATA{.id = id});
    }
}

}  // namespace lmsx
