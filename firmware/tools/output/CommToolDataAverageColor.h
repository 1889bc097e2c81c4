#pragma once
// The average colour tool's output item: its success, execution times and
// the average and standard deviation of each colour channel. A failed tool
// stores zeros in the PLC table, its success flag excepted.
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class AverageColorTool;
class CommToolDataFormat;

// The label and " = " (labels on), the value, the delimiter.
void writeAverageColorInt(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label,
                          int value);
void writeAverageColorFloat(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label,
                            float value);

class CommToolDataAverageColor : public CommToolDataPlain {
public:
    // The tool is not owned and must outlive the item.
    explicit CommToolDataAverageColor(AverageColorTool* tool);

protected:
    bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const override;
    bool plcValid() const override;

private:
    // The hue average turned into the real-world orientation, rounded.
    int hueAverage() const;

    AverageColorTool* m_tool;
};

}  // namespace lmsx
