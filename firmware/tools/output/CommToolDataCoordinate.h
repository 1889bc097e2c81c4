#pragma once
// The result item of a coordinate tool, in the plain walk: result and
// statistic directives alike (and parameters too in the PLC store), values
// whatever the tool's success, and a console line for every id or type it
// does not know. The text of x and y comes from the item's converter; the
// angle and the PLC values from the tool's own.
#include "tools/inspection/CoordinateTool.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataCoordinate : public CommToolData {
public:
    // The tool must outlive the item.
    explicit CommToolDataCoordinate(const CoordinateTool* tool);

    // Always true.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    // Directives go to the table as they are: it refuses bad locations with
    // its own message.
    void StorePlcData() override;

private:
    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     TY_COMM_TOOL_TOOL_DATA_ID id) const;
    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive) const;

    const CoordinateTool* m_tool;
};

}  // namespace lmsx
