#pragma once
// The tool-side half of a test: holds the conditions on a barcode tool's
// results so that the fieldbus can change the expected barcode text and its
// mask at the start of an iteration. The test logic runs in the binding.
#include <list>
#include <string>

#include "tools/inspection/BaseTool.h"

namespace lmsx {

class TestTool : public BaseTool {
public:
    // Fieldbus region of the barcode compare text.
    static constexpr int BARCODE_COMPARE_REGION = 19;
    // Longest text the fieldbus may write.
    static constexpr size_t MAX_FIELDBUS_TEXT = 400;

    explicit TestTool(const char* name) : BaseTool(name) {}

    // The binding's list; the tool never frees it.
    void SetBcrCondition(std::list<TestCondition>* conditions) { m_conditions = conditions; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, int&, int) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) override { return false; }
    // Region 19, no mask region; true when a condition list is present.
    bool IsEthernetUpdatable(int& region, bool& masked) override;
    // Replaces the expected text of the first "result_data_read_from_barcode"
    // condition (1 to 400 characters), and its mask when a mask of the same
    // length is given; a stored mask of another length is dropped. The tool
    // keeps the copies.
    bool UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven, int count,
                                int value) override;

private:
    std::list<TestCondition>* m_conditions = nullptr;
    std::string m_text;
    std::string m_mask;
};

}  // namespace lmsx
