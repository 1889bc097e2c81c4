#pragma once
// One string operation on two operands (and a mask for the masked compare):
// compare, masked compare, find, extract a data field, remove, keep or drop
// characters, replace control characters, append. An operand is another
// tool's text result (barcode, OCR, string tool) or a constant, typed into
// the script or written into a fieldbus string region at run time.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "tools/inspection/BaseTool.h"

namespace lmsx {

enum StringOperation : int32_t {
    STRING_OP_NONE = -1,
    STRING_COMPARE = 0,
    STRING_MASKED_COMPARE = 1,
    STRING_FIND_SUBSTRING = 2,
    STRING_EXTRACT_ADC_ID = 3,
    STRING_REMOVE_SUBSTRING = 4,
    STRING_REMOVE_FIRST_N = 5,
    STRING_REMOVE_LAST_N = 6,
    STRING_KEEP_FIRST_N = 7,
    STRING_KEEP_LAST_N = 8,
    STRING_REPLACE_CONTROL = 9,
    STRING_APPEND = 10,
};

// One input of the string tool, filled by the script binding.
struct StringInput {
    BaseTool* tool = nullptr;  // null for a constant
    TOOLTYPE toolType = TT_END;
    char toolName[80] = {};
    char resultName[80] = {};
    int32_t index = 0;  // barcode symbol, 1 = the first
    TY_COMM_TOOL_TOOL_DATA_ID resultId = TR_NONE;
    int32_t kind = 0;  // 5 typed, 20 typed mask, 7-12 fieldbus regions, 21-26 fieldbus masks
    bool hasText = false;
    std::string text;  // the constant

    // Replaces the constant; null is ignored.
    void SetUserConstStr(const char* value);
    const char* GetUserConstStr() const { return hasText ? text.c_str() : nullptr; }
};

struct StringToolResults {
    static constexpr unsigned BUFFER_SIZE = 8192;

    char operationText[80] = {};
    int32_t operationTextLength = 0;
    int32_t testFlag = 0;
    int32_t success = 0;
    float executionTime = 0.0f;  // ms
    int32_t operationResult = 0;
    char string1[BUFFER_SIZE] = {};
    int32_t string1Length = 0;
    char string2[BUFFER_SIZE] = {};
    int32_t string2Length = 0;
    char mismatchMask[BUFFER_SIZE] = {};
    int32_t mismatchMaskLength = 0;
    char outputString[BUFFER_SIZE] = {};
    int32_t outputStringLength = 0;
    int32_t operation = STRING_OP_NONE;
    int32_t substringPosition = -1;

    // The last fieldbus operand text, and the last fieldbus or typed mask:
    // owned copies, null until one is set. Setting null changes nothing.
    const char* GetEipString() const { return m_hasEipString ? m_eipString.c_str() : nullptr; }
    void SetEipString(const char* text) { setOwned(m_eipString, m_hasEipString, text); }
    const char* GetEipMask() const { return m_hasEipMask ? m_eipMask.c_str() : nullptr; }
    void SetEipMask(const char* text) { setOwned(m_eipMask, m_hasEipMask, text); }

private:
    static void setOwned(std::string& copy, bool& owned, const char* text)
    {
        if (text != nullptr) {
            copy = text;
            owned = true;
        }
    }

    std::string m_eipString;
    bool m_hasEipString = false;
    std::string m_eipMask;
    bool m_hasEipMask = false;
};

// Minimum and maximum execution time, milliseconds.
using StringToolStats = TY_TOOL_STATS;

class StringTool : public BaseTool {
public:
    enum StringInputId { OPERAND_1 = 0, OPERAND_2 = 1, MASK = 2 };
    // Longest text the fieldbus may write.
    static constexpr size_t MAX_FIELDBUS_TEXT = 400;

    explicit StringTool(const char* name);
    ~StringTool() override;

    void StoreInput(const StringInput& input, int id);
    // An unknown name prints an error and changes nothing.
    void StoreOperation(const char* name);
    void StoreParamQualifier(uint32_t bits) { m_qualifiers |= bits; }
    static int GetOpType(const char* name);
    static const char* GetOpTypeString(int code);
    static const char* StringOperationToString(int code);

    void ResetResults();
    void Execute();
    void Execute1Input() {}
    int GetNumInputs() const { return m_inputCount; }
    bool EvaluateTest(const std::list<TestCondition>*) const
    {
        return m_results->operationResult != 0;
    }
    static bool GetCondition(const std::list<TestCondition>* conditions, const char* name,
                             TestCondition& out)
    {
        return GetSpecificCondition(conditions, name, out);
    }
    void UpdateStats();

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, char*& value, int index) override;
    using BaseTool::GetParam;
    using BaseTool::SetParam;
    // The typed constant of operand `index` (0 or 1). Texts from the remote
    // command channel are cut to what an operand holds.
    bool SetParam(const char* word, const char* value, int index) override;
    bool GetParam(const char* word, int index, char*& value) override;
    bool IsEthernetUpdatable(int& region, bool& masked) override;
    // A new fieldbus text (1 to 400 characters, or the count for the n-char
    // operations) and mask; true when the tool has a fieldbus operand.
    bool UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven, int count,
                                int value) override;

    struct Snapshot {
        unsigned char parameters = 0;
        StringToolResults results;
        TY_TOOL_STATS stats;
    };
    Snapshot* TakeToolSnapshot() const;

    void SetSuccessFlag(bool success) { m_results->success = success ? 1 : 0; }
    bool GetSuccessFlag() const { return m_results->success != 0; }
    bool GetTestResultFlag() const { return m_results->testFlag != 0; }
    const char* GetToolName() const { return m_toolName; }
    float GetExecTime() const { return m_results->executionTime; }
    float GetExecTimeMin() const { return static_cast<float>(m_stats.exec_time_min); }
    float GetExecTimeMax() const { return static_cast<float>(m_stats.exec_time_max); }
    int GetOperation() const { return m_opCode; }
    const char* GetFilteredOperand1() const { return m_results->string1; }
    const char* GetFilteredOperand2() const { return m_results->string2; }
    const StringToolResults* GetResultsPtr() const { return m_results.get(); }
    const TY_TOOL_STATS* GetStatsPtr() const { return &m_stats; }

private:
    bool GetResultData(const StringInput& input, char* buffer, unsigned capacity);
    void clearResults();
    void setOperationText();
    void twoInputs();
    StringInput* fieldbusOperand();

    char m_toolName[80] = {};
    char m_opName[80] = {};
    int m_opCode = STRING_OP_NONE;
    StringInput m_inputs[3];
    uint32_t m_qualifiers = 0;
    int m_inputCount = 0;
    SystemTimer* m_timer;
    std::unique_ptr<StringToolResults> m_results;
    TY_TOOL_STATS m_stats;
    bool m_statsValid = false;
    std::unique_ptr<char[]> m_operand1;
    std::unique_ptr<char[]> m_operand2;
    bool m_eipUpdatable = false;
    int m_eipRegion = 0;
};

}  // namespace lmsx
