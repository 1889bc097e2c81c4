#pragma once
// The colour match tool's output item: success, execution times, the
// verdict, the match percentage and its threshold, the brightness and its
// lower limit. Its PLC values are stored as they are, even for a failed
// tool.
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class ColorMatchTool;

class CommToolDataColorMatch : public CommToolDataPlain {
public:
    // The tool is not owned and must outlive the item.
    explicit CommToolDataColorMatch(ColorMatchTool* tool);

protected:
    bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const override;
    bool plcValid() const override { return true; }

private:
    ColorMatchTool* m_tool;
};

}  // namespace lmsx
