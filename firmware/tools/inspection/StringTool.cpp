/*
 * Runs one string operation on two operands and keeps the verdict, the texts and their lengths for
 * other tools and the fieldbus. Setup stores the operation and the inputs; Execute then clears the
 * old results, fetches both operands as text and lets StringFunctions do the work. An operand is
 * either a constant held in its StringInput or a result read from another tool at that moment, so
 * the source tool has to run first. Constants and the mask can be replaced between runs, and the
 * GetResult overloads hand out what the last run left in m_results.
 */
#include "tools/inspection/StringTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/StringFunctions.h"
#include "tools/inspection/BarcodeResultsSource.h"

namespace lmsx {

namespace {

struct StringOpEntry {
    const char* name;
    int code;
};

// Serves lookups in both directions. The entry with the null name ends both search loops, so it
// must stay last.
const StringOpEntry stringOpTypeTable[] = {
    {"string_compare", STRING_COMPARE},
    {"masked_string_compare", STRING_MASKED_COMPARE},
    {"find_substring", STRING_FIND_SUBSTRING},
    {"extract_adc_id", STRING_EXTRACT_ADC_ID},
    {"remove_substring", STRING_REMOVE_SUBSTRING},
    {"remove_first_n_chars", STRING_REMOVE_FIRST_N},
    {"remove_last_n_chars", STRING_REMOVE_LAST_N},
    {"keep_first_n_chars", STRING_KEEP_FIRST_N},
    {"keep_last_n_chars", STRING_KEEP_LAST_N},
    {"replace_control_chars", STRING_REPLACE_CONTROL},
    {"append_string", STRING_APPEND},
    {nullptr, STRING_OP_NONE},
};

// One size for the operand buffers and the result texts, so a full operand fits into string1 or
// string2 with its terminator.
constexpr unsigned kBuffer = StringToolResults::BUFFER_SIZE;

// n of the n-character operations: the operand read as a decimal integer.
unsigned countOf(const char* text)
{
    // strtol stops at the first character that does not belong to the number, so "12x" gives 12,
    // and text without a number gives 0.
    return static_cast<unsigned>(std::strtol(text, nullptr, 10));
}

// At most `limit` characters of a text that comes from outside.
std::string boundedText(const char* text, size_t limit)
{
    return std::string(text, strnlen(text, limit));
}

}  // namespace

// Null keeps the earlier text and flag. Longer text is cut to BUFFER_SIZE - 1 characters, which
// leaves room for the terminator in an operand buffer.
void StringInput::SetUserConstStr(const char* value)
{
    if (value == nullptr) {
        return;
    }
    text = boundedText(value, StringToolResults::BUFFER_SIZE - 1);
    hasText = true;
}

// The results and both operand buffers are allocated once and reused by later runs; the empty
// parentheses zero the buffers. ResetResults can be called in the body because m_results is
// already built.
StringTool::StringTool(const char* name)
    : BaseTool(name),
      m_results(std::make_unique<StringToolResults>()),
      m_operand1(new char[kBuffer]()),
      m_operand2(new char[kBuffer]())
{
    m_timer = systemTimerInstance();
    if (m_timer == nullptr) {
        std::printf("Error StringTool - Unable to retrieve SystemTimer pointer \n");
    }
    copyBounded(m_toolName, sizeof m_toolName, name);
    ResetResults();
}

StringTool::~StringTool() = default;

// A null name ends the loop before the first comparison and gives STRING_OP_NONE, as an unknown
// name does. Case matters in the match.
int StringTool::GetOpType(const char* name)
{
    for (const StringOpEntry* e = stringOpTypeTable; name != nullptr && e->name != nullptr; ++e) {
        if (std::strcmp(e->name, name) == 0) {
            return e->code;
        }
    }
    return STRING_OP_NONE;
}

// STRING_OP_NONE also gives null, since the loop stops at the closing entry before comparing its
// code.
const char* StringTool::GetOpTypeString(int code)
{
    for (const StringOpEntry* e = stringOpTypeTable; e->name != nullptr; ++e) {
        if (e->code == code) {
            return e->name;
        }
    }
    return nullptr;
}

const char* StringTool::StringOperationToString(int code)
{
    const char* name = GetOpTypeString(code);
    return name ? name : "Unknown";
}

// An unknown name leaves the previously stored operation in force; name and code change only
// together.
void StringTool::StoreOperation(const char* name)
{
    const int code = GetOpType(name);
    if (code == STRING_OP_NONE) {
        std::printf("ERROR: StringTool::StoreOperation() - Invalid string operation %s \n",
                    name ? name : "");
        return;
    }
    copyBounded(m_opName, sizeof m_opName, name);
    m_opCode = code;
}

void StringTool::StoreInput(const StringInput& input, int id)
{
    ++m_inputCount;
    if (id < OPERAND_1 || id > MASK) {
        std::printf("StringTool::StoreInput -- Invalid input id, %d\r\n", id);
        return;
    }
    StringInput& slot = m_inputs[id];
    slot = input;
    // Setting the text again through SetUserConstStr applies its length limit, which the plain
    // copy of the struct does not.
    if (input.hasText) {
        slot.SetUserConstStr(input.text.c_str());
    }
    if (id == MASK) {
        if (slot.hasText) {
            m_results->SetEipMask(slot.text.c_str());
        }
    } else if (!m_eipUpdatable && slot.resultId == TR_FIELDBUS_CONSTANT) {
        // Only the first operand stored as a fieldbus constant sets the region; a later one finds
        // the flag set and changes neither region nor fieldbus text.
        m_eipUpdatable = true;
        m_eipRegion = slot.kind;
        m_results->SetEipString(slot.text.c_str());
    }
}

// The "true" written here is provisional: Execute and ResetResults both go on to setOperationText,
// which makes it "false" while operationResult is 0. The fieldbus text and mask are left alone.
void StringTool::clearResults()
{
    StringToolResults& r = *m_results;
    r.string1Length = r.string2Length = r.mismatchMaskLength = r.outputStringLength = 0;
    r.string1[0] = r.string2[0] = r.mismatchMask[0] = r.outputString[0] = '\0';
    std::memset(r.operationText, 0, sizeof r.operationText);
    std::snprintf(r.operationText, sizeof r.operationText, "true");
    r.operationTextLength = 4;
    r.testFlag = 0;
    r.success = 0;
    r.executionTime = 0.0f;
    r.operationResult = 0;
    r.operation = STRING_OP_NONE;
    r.substringPosition = -1;
}

// Derives text, length and testFlag from operationResult, so it must run after that field is set:
// 1 gives "true", length 4 and flag 1; 0 gives "false", length 5 and flag 0.
void StringTool::setOperationText()
{
    StringToolResults& r = *m_results;
    std::memset(r.operationText, 0, sizeof r.operationText);
    const bool positive = r.operationResult > 0;
    std::snprintf(r.operationText, sizeof r.operationText, "%s", positive ? "true" : "false");
    r.testFlag = positive ? 1 : 0;
    r.operationTextLength = static_cast<int32_t>(std::strlen(r.operationText));
}

void StringTool::ResetResults()
{
    clearResults();
    m_results->operationResult = 0;
    setOperationText();
}

// The time is written last because clearResults, which twoInputs can also reach through
// ResetResults, sets it to 0. An invalid code leaves success at 0 and the text at "false".
void StringTool::Execute()
{
    const uint32_t start = m_timer->getTimeStamp();
    clearResults();
    if (m_opCode < STRING_COMPARE || m_opCode > STRING_APPEND) {
        std::printf("Error in StringTool::Execute() - Invalid String operation (%d) \n", m_opCode);
    } else {
        twoInputs();
    }
    setOperationText();
    m_results->executionTime = floatStampMilliseconds(start, m_timer->getTimeStamp());
}

bool StringTool::GetResultData(const StringInput& input, char* buffer, unsigned capacity)
{
    const bool constant =
        input.resultId == TR_USER_CONSTANT || input.resultId == TR_FIELDBUS_CONSTANT;
    if (!constant && input.tool == nullptr) {
        return false;
    }
    switch (input.toolType) {
    case TT_BARCODE: {
        const auto* barcode = dynamic_cast<const BarcodeResultsSource*>(input.tool);
        if (barcode == nullptr) {
            return false;
        }
        // index counts from 1: index 1 becomes element 0, while index 0 wraps to the largest
        // unsigned value and fails the range test.
        const unsigned element = static_cast<unsigned>(input.index - 1);
        if (element >= static_cast<unsigned>(barcode->GetNumberOfSymbols())) {
            return false;
        }
        const BarcodeToolData* symbol = barcode->GetSymbol(static_cast<int>(element));
        if (symbol == nullptr) {
            return false;
        }
        symbol->get_ascii_barcode_data(reinterpret_cast<unsigned char*>(buffer), capacity);
        return true;
    }
    case TT_OCR:
    case TT_STR: {
        char* text = nullptr;
        // The char pointer selects the text overload; for another StringTool that yields its
        // outputString, so string tools can be chained. The text is copied because the pointer
        // leads into the source tool's own results.
        if (!input.tool->GetResult(input.resultId, text, 0) || text == nullptr) {
            return false;
        }
        copyBounded(buffer, capacity, text);
        return true;
    }
    case TT_END:
        if (!constant) {
            return false;
        }
        copyBounded(buffer, capacity, input.GetUserConstStr());
        return true;
    default:
        return true;
    }
}

// success tells that both operands could be read, operationResult whether the operation held. Two
// different strings under STRING_COMPARE therefore give success 1 and the text "false".
void StringTool::twoInputs()
{
    StringToolResults& r = *m_results;
    if (m_inputCount < 2) {
        ResetResults();
        r.success = 0;
        return;
    }
    // Emptied first because GetResultData can return true without writing; the operand is then an
    // empty string and not the text of the previous run.
    m_operand1[0] = '\0';
    m_operand2[0] = '\0';
    const bool ok1 = GetResultData(m_inputs[OPERAND_1], m_operand1.get(), kBuffer);
    if (!ok1) {
        m_operand1[0] = '\0';
    }
    const bool ok2 = GetResultData(m_inputs[OPERAND_2], m_operand2.get(), kBuffer);
    if (!ok2) {
        m_operand2[0] = '\0';
    }
    const char* a = m_operand1.get();
    const char* b = m_operand2.get();
    // Both operands are fetched before a failure is acted on, so string1 and string2 still show
    // the one that could be read. The operation stays STRING_OP_NONE.
    if (!ok1 || !ok2) {
        ResetResults();
        r.success = 0;
        copyBounded(r.string1, kBuffer, a);
        copyBounded(r.string2, kBuffer, b);
        r.string1Length = static_cast<int32_t>(std::strlen(r.string1));
        r.string2Length = static_cast<int32_t>(std::strlen(r.string2));
        return;
    }
    r.operation = m_opCode;
    r.success = 1;
    const StringFunctions& f = *StringFunctions::getInstance();
    bool result = false;
    unsigned length = kBuffer;
    // Relies on the order of the codes: those from STRING_EXTRACT_ADC_ID on write outputString,
    // the earlier ones only judge the operands.
    const bool transforms = m_opCode >= STRING_EXTRACT_ADC_ID;
    switch (m_opCode) {
    case STRING_COMPARE: {
        StringOpResultType type = STRING_OP_NOT_EQUAL;
        result = f.stringCompare(a, b, m_qualifiers, type, r.string1, r.string2) &&
                 type == STRING_OP_EQUAL;
        break;
    }
    case STRING_MASKED_COMPARE:
        result = f.maskedStringCompare(a, b, m_inputs[MASK].GetUserConstStr(), m_qualifiers,
                                       r.mismatchMask, kBuffer, r.string1, r.string2);
        r.mismatchMaskLength = static_cast<int32_t>(std::strlen(r.mismatchMask));
        break;
    case STRING_FIND_SUBSTRING: {
        int position = -1;
        // Operand 2 is passed first, and the two result buffers are swapped to match, so string1
        // still belongs to operand 1.
        result = f.findSubstring(b, a, m_qualifiers, position, r.string2, r.string1);
        r.substringPosition = result ? position : -1;
        break;
    }
    case STRING_EXTRACT_ADC_ID:
    case STRING_REMOVE_SUBSTRING:
    case STRING_REPLACE_CONTROL:
    case STRING_APPEND: {
        // B transformed with A: the data field identified by A, B without
        // A, B with A for its control characters, B followed by A.
        using TextOp = bool (StringFunctions::*)(const char*, const char*, uint32_t, char*,
                                                 unsigned&) const;
        const TextOp op = m_opCode == STRING_EXTRACT_ADC_ID     ? &StringFunctions::parseADCString
                          : m_opCode == STRING_REMOVE_SUBSTRING ? &StringFunctions::removeSubstring
                          : m_opCode == STRING_REPLACE_CONTROL
                              ? &StringFunctions::replaceControlChars
                              : &StringFunctions::concatenateStrings;
        // length goes in as the size of outputString and is passed by reference; what the function
        // leaves in it becomes outputStringLength.
        result = (f.*op)(b, a, m_qualifiers, r.outputString, length);
        break;
    }
    case STRING_REMOVE_FIRST_N:
    case STRING_REMOVE_LAST_N:
    case STRING_KEEP_FIRST_N:
    case STRING_KEEP_LAST_N: {
        using CountOp =
            bool (StringFunctions::*)(const char*, unsigned, uint32_t, char*, unsigned&) const;
        const CountOp op = m_opCode == STRING_REMOVE_FIRST_N ? &StringFunctions::removeFirstNChars
                           : m_opCode == STRING_REMOVE_LAST_N ? &StringFunctions::removeLastNChars
                           : m_opCode == STRING_KEEP_FIRST_N  ? &StringFunctions::keepFirstNChars
                                                              : &StringFunctions::keepLastNChars;
        // Operand 1 carries the number and operand 2 the text: "3" and "ABCDE" under
        // STRING_KEEP_FIRST_N ask for 3 characters of ABCDE.
        result = (f.*op)(b, countOf(a), m_qualifiers, r.outputString, length);
        break;
    }
    default:
        break;
    }
    if (transforms) {
        // Drops whatever a failed transform may have written, so text and length agree. The
        // operands are copied below because, unlike the comparisons, the transforms are not given
        // string1 and string2 to fill.
        if (!result) {
            r.outputString[0] = '\0';
            length = 0;
        }
        r.outputStringLength = static_cast<int32_t>(length);
        copyBounded(r.string1, kBuffer, a);
        copyBounded(r.string2, kBuffer, b);
    }
    r.string1Length = static_cast<int32_t>(std::strlen(r.string1));
    r.string2Length = static_cast<int32_t>(std::strlen(r.string2));
    r.operationResult = result ? 1 : 0;
    setOperationText();
}

// Takes the time of the last Execute, so it belongs after the run.
void StringTool::UpdateStats()
{
    const double t = m_results->executionTime;
    updateExecutionStats(m_stats, m_statsValid, t);
}

bool StringTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    if (id == TR_RESULT_SUCCESS) {
        value = m_results->success;
        return true;
    }
    if (id == TR_RESULT_OUTPUT_STRING_LENGTH) {
        value = m_results->outputStringLength;
        return true;
    }
    printInvalidResult("ERROR StringTool::GetResult() - Invalid int result id: %d (%s) \n", TT_STR,
                       id);
    return false;
}

// While success is 0 no float is given out, not even the minimum and maximum of earlier runs.
bool StringTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results->success == 0) {
        return false;
    }
    switch (id) {
    case TR_RESULT_EXECUTION_TIME: value = m_results->executionTime; return true;
    case TR_RESULT_EXECUTION_TIME_MIN:
        value = static_cast<float>(m_stats.exec_time_min);
        return true;
    case TR_RESULT_EXECUTION_TIME_MAX:
        value = static_cast<float>(m_stats.exec_time_max);
        return true;
    default:
        printInvalidResult("ERROR StringTool::GetResult() - Invalid float result id: %d (%s)\n",
                           TT_STR, id);
        return false;
    }
}

bool StringTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    printInvalidResult("ERROR StringTool::GetResult() - Invalid point result id: %d (%s)\n", TT_STR,
                       id);
    return false;
}

// Hands out a pointer into m_results, not a copy: the caller must not free it, and the next run
// changes the text behind it.
bool StringTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, char*& value, int)
{
    if (id != TR_RESULT_OUTPUT_STRING) {
        return false;
    }
    value = m_results->outputString;
    return true;
}

// Only user constants can be set here; a fieldbus constant is changed through
// UpdateEthernetConstant.
bool StringTool::SetParam(const char*, const char* value, int index)
{
    if (index != OPERAND_1 && index != OPERAND_2) {
        return false;
    }
    StringInput& input = m_inputs[index];
    if (input.resultId != TR_USER_CONSTANT) {
        return false;
    }
    input.SetUserConstStr(value);
    return true;
}

bool StringTool::GetParam(const char*, int index, char*& value)
{
    if (index != OPERAND_1 && index != OPERAND_2) {
        return false;
    }
    StringInput& input = m_inputs[index];
    if (input.resultId != TR_USER_CONSTANT) {
        return false;
    }
    // Points into the input's own string, so it holds only until the next text is set. Null means
    // that no text was stored.
    value = input.hasText ? input.text.data() : nullptr;
    return true;
}

bool StringTool::IsEthernetUpdatable(int& region, bool& masked)
{
    region = m_eipRegion;
    masked = m_opCode == STRING_MASKED_COMPARE;
    return m_eipUpdatable;
}

// Operand 1 wins if both operands are fieldbus constants.
StringInput* StringTool::fieldbusOperand()
{
    if (m_inputs[OPERAND_1].resultId == TR_FIELDBUS_CONSTANT) {
        return &m_inputs[OPERAND_1];
    }
    if (m_inputs[OPERAND_2].resultId == TR_FIELDBUS_CONSTANT) {
        return &m_inputs[OPERAND_2];
    }
    return nullptr;
}

// Replaces the operand first and the mask second. True means that a fieldbus operand exists, not
// that the new text or mask was accepted.
bool StringTool::UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven,
                                        int count, int)
{
    StringInput* operand = fieldbusOperand();
    if (operand == nullptr) {
        return false;
    }
    std::string constant;
    bool replace = false;
    // These operations read their number from operand 1, so count is stored there as decimal text:
    // 5 becomes "5", which countOf turns back into 5.
    if (m_opCode >= STRING_REMOVE_FIRST_N && m_opCode <= STRING_KEEP_LAST_N &&
        operand == &m_inputs[OPERAND_1]) {
        constant = std::to_string(count);
        replace = true;
    } else if (text != nullptr) {
        // The fieldbus text is read no further than the longest accepted.
        const size_t length = strnlen(text, MAX_FIELDBUS_TEXT + 1);
        // Looking one character past the limit tells a text of exactly MAX_FIELDBUS_TEXT from a
        // longer one. Empty and longer texts are refused whole and the old constant stays.
        if (length >= 1 && length <= MAX_FIELDBUS_TEXT) {
            constant.assign(text, length);
            replace = true;
        }
    }
    if (replace) {
        operand->SetUserConstStr(constant.c_str());
        m_results->SetEipString(operand->text.c_str());
    }
    if (maskGiven) {
        // Measured after the replacement, so the mask is held against the text now in force.
        const size_t operandLength = operand->text.size();
        const size_t maskLength = mask ? strnlen(mask, MAX_FIELDBUS_TEXT + 1) : 0;
        StringInput& maskInput = m_inputs[MASK];
        if (maskLength == operandLength) {
            if (mask != nullptr) {
                maskInput.SetUserConstStr(boundedText(mask, maskLength).c_str());
                m_results->SetEipMask(maskInput.text.c_str());
            }
        } else {
            std::printf(
                "StringTool Error UpdateEthernetConstant() mask length mismatch - str: %s strlen: "
                "%d mask: %.*s len %d\r\n",
                operand->text.c_str(), static_cast<int>(operandLength),
                static_cast<int>(MAX_FIELDBUS_TEXT), mask ? mask : "",
                static_cast<int>(maskLength));
            // The old mask survives a mismatch only if it still fits: with a 4-character operand,
            // a stored mask of 4 stays and one of 5 is emptied.
            if (!(maskInput.hasText && maskInput.text.size() == operandLength)) {
                maskInput.SetUserConstStr("");
                m_results->SetEipMask("");
            }
        }
    }
    return true;
}

// The caller owns the returned object. It holds its own results and statistics, so a later run
// does not overwrite them.
StringTool::Snapshot* StringTool::TakeToolSnapshot() const
{
    auto* snapshot = new Snapshot;
    snapshot->results = *m_results;
    snapshot->stats = m_stats;
    return snapshot;
}

}  // namespace lmsx
