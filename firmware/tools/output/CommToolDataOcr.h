#pragma once
// The output item of one OCR/OCV tool: the string read with its length and
// per-character scores, the verification result and expected string, the
// tool's status. Every directive is written and stored whether or not the
// tool succeeded; ids and types the item does not know are reported on the
// console. On the remote command channel the texts go out quoted, in their
// escaped form; other ports get their bytes unchanged.
#include <string>

#include "tools/ocr/OcrTool.h"
#include "tools/output/CommToolDataPlainItem.h"

namespace lmsx {

class CommToolDataOcr : public CommToolDataPlainItem {
public:
    // The tool is borrowed and outlives the item.
    explicit CommToolDataOcr(OcrTool* tool);

    // One directive of types 0 to 2 as text: the label (labels on), the value
    // (texts quoted with rcc on), the delimiter. An id the item does not know
    // writes nothing and is reported.
    void StoreEthSerData(TY_COMM_TOOL_TOOL_DATA_ID id, bool labels, bool rcc, const char* delimiter,
                         CommToolBuffer* buffer);

protected:
    void writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                    TY_COMM_TOOL_TOOL_DATA_ID id) override;
    // Every store is valid; locations are checked by the table.
    bool storeValue(const TY_COMM_TOOL_TOOL_DATA& directive) override;
    // Only the tool name.
    bool textAccepted(TY_COMM_TOOL_TOOL_DATA_ID id) const override { return id == TR_PARAM_TOOL_NAME; }

private:
    // "(score)" of each character read, back to back.
    std::string scoresText();
    void storeScores(int location, int count);

    OcrTool* m_tool;
};

}  // namespace lmsx
