#pragma once
// The result item of a coordinate tool, in the plain walk: values whatever
// the tool's success and stored as valid, execution times in three decimals
// as the tool keeps them. The text of x and y comes from the item's
// converter; the angle and the PLC x and y from the tool's own.
#include "messaging/RwcConverter.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class CommToolDataCoordinate : public CommToolDataPlain {
public:
    // The tool must outlive the item.
    explicit CommToolDataCoordinate(const CoordinateTool* tool);

protected:
    bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const override;
    bool plcValid() const override { return true; }
    // Text output reports parameters as an invalid type; the PLC store
    // stores them.
    bool rendersParameters() const override { return false; }

private:
    const CoordinateTool* m_tool;
    // The x or y text of the value being written.
    mutable char m_text[RwcConverter::BUFF_SIZE] = {};
};

}  // namespace lmsx
