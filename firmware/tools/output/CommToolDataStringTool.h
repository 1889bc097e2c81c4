#pragma once
// The output item of one string tool: its operation, operands, output text
// and result. Every directive is written and stored whether or not the tool
// succeeded; ids and types the item does not know are reported on the
// console. On the remote command channel the texts go out quoted, in their
// escaped form; other ports get their bytes unchanged.
#include "tools/inspection/StringTool.h"
#include "tools/output/CommToolDataPlainItem.h"

namespace lmsx {

class CommToolDataStringTool : public CommToolDataPlainItem {
public:
    // The tool is borrowed and outlives the item.
    explicit CommToolDataStringTool(StringTool* tool);

protected:
    void writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                    TY_COMM_TOOL_TOOL_DATA_ID id) override;
    // Every store is valid; locations are checked by the table.
    bool storeValue(const TY_COMM_TOOL_TOOL_DATA& directive) override;

private:
    // False for an id the item does not know.
    bool writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     TY_COMM_TOOL_TOOL_DATA_ID id) const;
    // Label, the text (quoted on the remote command channel), delimiter.
    void writeText(CommToolBuffer* buffer, const CommToolDataFormat* format,
                   const char* label, const char* text) const;

    StringTool* m_tool;
};

}  // namespace lmsx
