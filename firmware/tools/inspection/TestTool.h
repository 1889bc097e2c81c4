#pragma once
// The tool-side half of a test: holds the conditions on a barcode tool's
// results so that the fieldbus can change the expected barcode text and its
// mask at the start of an iteration. The test logic runs in the binding.
#include <cstdint>
#include <list>
#include <string>

#include "tools/inspection/BaseTool.h"

namespace lmsx {

// The test binding's records. The parameters hold the condition lists of
// logical inputs 1 to 4 (whose texts belong to the binding, see TestCondition).
struct TY_TEST_TOOL_PARAMS {
    int32_t boolean_operation = 0;  // 0 AND, 1 OR, 2 NAND, 3 NOR, 4 XOR, 5 NXOR
    int32_t output = -1;            // the digital output driven, -1 none
    int32_t input_source[4] = {-1, -1, -1, -1};
    int32_t input_invert[4] = {};
    std::list<TestCondition> conditions[4];
};

struct TY_TEST_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;  // 100 us units
    int32_t logical_output = 0;
    int32_t logical_input[4] = {-1, -1, -1, -1};  // -1: the input is not in use
};

// Minimum and maximum execution time, 100 us units.
using TY_TEST_TOOL_STATS = TY_TOOL_STATS;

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
