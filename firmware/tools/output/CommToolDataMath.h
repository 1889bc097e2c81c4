#pragma once
// The math tool's output item: success, execution times with three
// decimals and the computed output in the shortest form. Its PLC values are
// stored as they are, even for a failed tool.
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class MathTool;

class CommToolDataMath : public CommToolDataPlain {
public:
    // The tool is not owned and must outlive the item.
    explicit CommToolDataMath(MathTool* tool);

protected:
    bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const override;
    bool plcValid() const override { return true; }

private:
    MathTool* m_tool;
};

}  // namespace lmsx
