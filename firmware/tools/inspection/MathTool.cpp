/*
 * Computes one float from a list of inputs and keeps it both as a number and as text. The inputs
 * and the operation are stored first; Execute then picks twoInputs, oneInput or statistics by
 * operation code. These read their inputs through readToolInput, at the moment of the run, so the
 * source tools must have produced their results before. They leave the output and the valid flag
 * in m_results, from which Execute makes the text and the getters answer.
 */
#include "tools/inspection/MathTool.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "script/ToolResults.h"
#include "vision/Math/Statistics.h"

namespace lmsx {

namespace {

// Pairs an operation's script name with its code; the table serves lookups in both directions. A
// null name ends it, so new entries belong before the last one.
struct OpEntry {
    const char* name;
    int code;
};

// Searched in this order.
const OpEntry opTypeTable[] = {
    {"add", MATH_ADD},
    {"subtract", MATH_SUBTRACT},
    {"multiply", MATH_MULTIPLY},
    {"divide", MATH_DIVIDE},
    {"greaterthan", MATH_GREATER},
    {"greaterthanequalto", MATH_GREATER_EQUAL},
    {"lessthan", MATH_LESS},
    {"lessthanequalto", MATH_LESS_EQUAL},
    {"equalto", MATH_EQUAL},
    {"diff", MATH_DIFF},
    {"mod", MATH_MOD},
    {"div", MATH_DIV},
    {"abs", MATH_ABS},
    {"sqrt", MATH_SQRT},
    {"min", MATH_MIN},
    {"max", MATH_MAX},
    {"mean", MATH_MEAN},
    {"median", MATH_MEDIAN},
    {"count", MATH_COUNT},
    {"sum", MATH_SUM},
    {"stddev", MATH_STDDEV},
    {"variance", MATH_VARIANCE},
    {nullptr, MATH_NONE},
};

}  // namespace

// The value can be relied on only when true is returned; a point input may write it even though
// the read failed.
bool readToolInput(const char* owner, BaseTool* tool, int32_t valueType,
                   TY_COMM_TOOL_TOOL_DATA_ID resultId, int32_t index, char coordinate,
                   float constant, float& value)
{
    // Only a constant can do without a tool. This also keeps the unexpected kinds below from
    // answering 0 when there is no tool.
    if (valueType != INPUT_CONSTANT && tool == nullptr) {
        return false;
    }
    // Inputs number elements from 1 while GetResult counts from 0, so 3 becomes 2, and both 0 and
    // 1 mean the first. An index of -1 would become -2, which is why statistics replaces it with
    // real element numbers before it reads an array.
    const int element = index == 0 ? 0 : index - 1;
    switch (valueType) {
    case INPUT_INTEGER: {
        int v = 0;
        const bool ok = tool->GetResult(resultId, v, element);
        if (ok) {
            value = static_cast<float>(v);
        }
        return ok;
    }
    case INPUT_FLOAT:
        return tool->GetResult(resultId, value, element, true);
    case INPUT_POINT: {
        tagFPOINT p;
        const bool ok = tool->GetResult(resultId, p, element, true);
        if (coordinate == 'x' || coordinate == 'X') {
            value = p.x;
        } else if (coordinate == 'y' || coordinate == 'Y') {
            value = p.y;
        } else {
            // A point cannot be reduced to one number without a coordinate, so this fails even if
            // the point itself was read.
            std::printf(
                "ERROR %s:GetResultData() - Point result chosen without select x or y "
                "coordinate \n",
                owner);
            return false;
        }
        return ok;
    }
    case INPUT_CONSTANT:
        value = constant;
        return true;
    default:
        // Nothing to read: the operation takes 0 rather than an unset value.
        std::printf("%s::GetResultData - Warning, unexpected result type.\n", owner);
        value = 0.0f;
        return true;
    }
}

// A null name leaves m_toolName empty; a long one is cut to the size of the array.
MathTool::MathTool(const char* name) : BaseTool(name), m_timer(systemTimerInstance())
{
    if (m_timer == nullptr) {
        std::printf("Error MathTool - Unable to retrieve SystemTimer pointer \n");
    }
    if (name != nullptr) {
        copyBounded(m_toolName, sizeof m_toolName, name);
    }
}

MathTool::~MathTool() = default;

// The match is exact, including case. A null name skips the loop and gives MATH_NONE.
int MathTool::GetOpType(const char* name)
{
    for (const OpEntry* e = opTypeTable; name != nullptr && e->name != nullptr; ++e) {
        if (std::strcmp(e->name, name) == 0) {
            return e->code;
        }
    }
    return MATH_NONE;
}

// Returns a pointer into the constant table, which the caller must not free. The closing entry is
// not compared, so MATH_NONE gives null like an unknown code.
const char* MathTool::GetOpTypeString(int code)
{
    for (const OpEntry* e = opTypeTable; e->name != nullptr; ++e) {
        if (e->code == code) {
            return e->name;
        }
    }
    return nullptr;
}

void MathTool::StoreOperation(const char* name)
{
    const int code = GetOpType(name);
    // Checked before anything is written, so that m_opName and m_opCode keep describing the same
    // operation.
    if (code == MATH_NONE) {
        std::printf("ERROR: MathTool::StoreOperation() - Invalid math operation %s \n",
                    name ? name : "");
        return;
    }
    copyBounded(m_opName, sizeof m_opName, name);
    m_opCode = code;
}

// The neutral text depends on the operation: "false" for a comparison, otherwise "0.000000" padded
// to 14 characters. Set the operation first if the text matters.
void MathTool::ResetResults()
{
    m_results.output = 0.0f;
    std::memset(m_results.outputString, 0, sizeof m_results.outputString);
    if (IsBoolean(m_opCode)) {
        std::snprintf(m_results.outputString, sizeof m_results.outputString, "false");
    } else {
        std::snprintf(m_results.outputString, sizeof m_results.outputString, "%-14.6f", 0.0);
    }
}

// Leaves the text alone, since Execute rebuilds it from the output after its callers return.
void MathTool::fail()
{
    m_results.valid = 0;
    m_results.output = 0.0f;
}

void MathTool::Execute()
{
    const uint32_t start = m_timer->getTimeStamp();
    switch (m_opCode) {
    case MATH_ABS:
    case MATH_SQRT:
        oneInput();
        break;
    case MATH_MIN:
    case MATH_MAX:
    case MATH_MEAN:
    case MATH_MEDIAN:
    case MATH_COUNT:
    case MATH_SUM:
    case MATH_STDDEV:
    case MATH_VARIANCE:
        statistics();
        break;
    default:
        // Relies on the two-input codes running without a gap from MATH_ADD (0) to MATH_DIV (11).
        // A new two-input operation numbered outside that range needs its own case here.
        if (m_opCode >= MATH_ADD && m_opCode <= MATH_DIV) {
            twoInputs();
        } else {
            std::printf("Error in MathTool::Execute() - Invalid math operation (%d) \n", m_opCode);
        }
        break;
    }
    // Built after every kind of operation, so a run whose output was set to 0 reads "false" or
    // "0.000000". An output of 2.5 reads "2.500000" followed by six spaces.
    std::memset(m_results.outputString, 0, sizeof m_results.outputString);
    if (IsBoolean(m_opCode)) {
        std::snprintf(m_results.outputString, sizeof m_results.outputString, "%s",
                      m_results.output > 0.0f ? "true" : "false");
    } else {
        std::snprintf(m_results.outputString, sizeof m_results.outputString, "%-14.6f",
                      static_cast<double>(m_results.output));
    }
    // The second time stamp is taken here, so the time includes reading the inputs and formatting
    // the text.
    m_results.executionTime = floatStampMilliseconds(start, m_timer->getTimeStamp());
}

bool MathTool::GetResultData(const MathInputs_t& input, float& value)
{
    return readToolInput("MathTool", input.tool, input.valueType, input.resultId, input.index,
                         input.coordinate, input.constant, value);
}

void MathTool::twoInputs()
{
    float a = 0.0f;
    float b = 0.0f;
    // The size test guards both element accesses, and the second input is not read if the first
    // one fails. Inputs after the second are ignored.
    if (m_inputs.size() < 2 || !GetResultData(m_inputs[0], a) || !GetResultData(m_inputs[1], b)) {
        // ResetResults does not touch the valid flag, so it is cleared separately.
        m_results.valid = 0;
        ResetResults();
        return;
    }
    float out = 0.0f;
    switch (m_opCode) {
    case MATH_ADD: out = a + b; break;
    case MATH_SUBTRACT: out = a - b; break;
    case MATH_MULTIPLY: out = a * b; break;
    // Division by zero is defined as 0 and still counts as a valid result; MATH_DIV does the same.
    case MATH_DIVIDE: out = (a == 0.0f || b == 0.0f) ? 0.0f : a / b; break;
    case MATH_GREATER: out = a > b ? 1.0f : 0.0f; break;
    case MATH_GREATER_EQUAL: out = a >= b ? 1.0f : 0.0f; break;
    case MATH_LESS: out = a < b ? 1.0f : 0.0f; break;
    case MATH_LESS_EQUAL: out = a <= b ? 1.0f : 0.0f; break;
    // Exact comparison without a tolerance: computed values that differ in the last bit are not
    // equal.
    case MATH_EQUAL: out = a == b ? 1.0f : 0.0f; break;
    case MATH_DIFF: out = a > b ? a - b : b - a; break;
    // The remainder takes the sign of the first input: -7 and 3 give -1.
    case MATH_MOD: out = std::fmod(a, b); break;
    // Cuts towards zero, so -7 and 2 give -3, not -4.
    case MATH_DIV: out = (a == 0.0f || b == 0.0f) ? 0.0f : std::trunc(a / b); break;
    default: break;
    }
    m_results.output = out;
    m_results.valid = 1;
}

void MathTool::oneInput()
{
    if (m_inputs.empty()) {
        m_results.valid = 0;
        return;
    }
    float a = 0.0f;
    if (!GetResultData(m_inputs[0], a)) {
        fail();
        return;
    }
    if (m_opCode == MATH_ABS) {
        m_results.output = std::fabs(a);
    } else {
        // Zero and negative inputs give 0 with a valid result instead of a NaN.
        m_results.output = a > 0.0f ? std::sqrt(a) : 0.0f;
    }
    m_results.valid = 1;
}

// Works in two passes: the first counts how many values the inputs can supply, the second reads
// them. An array of 4 taken whole, a constant, and element 6 of that array count as 4 + 1 + 1 = 6,
// but only 5 are gathered, because element 6 does not exist.
void MathTool::statistics()
{
    // Answers false with a size of 0 for anything that is not an array result.
    auto arraySize = [](const MathInputs_t& in, int& size) {
        size = 0;
        return in.tool != nullptr && ToolResults::IsAnArray(in.toolType, in.resultId) &&
               in.tool->GetArraySize(in.resultId, size);
    };
    int count = 0;
    for (const MathInputs_t& in : m_inputs) {
        int size = 0;
        const bool isArray = in.tool != nullptr && ToolResults::IsAnArray(in.toolType, in.resultId);
        if (isArray && in.index == -1) {
            // An array whose size cannot be read adds nothing to the count, and the second pass
            // skips it too.
            count += arraySize(in, size) && size > 0 ? size : 0;
        } else {
            count += 1;
        }
    }
    // At least one element is allocated, even when nothing was counted.
    std::unique_ptr<float[]> values(new float[count > 0 ? count : 1]);
    int gathered = 0;
    for (const MathInputs_t& in : m_inputs) {
        const bool isArray = in.tool != nullptr && ToolResults::IsAnArray(in.toolType, in.resultId);
        if (isArray) {
            int size = 0;
            if (!in.tool->GetArraySize(in.resultId, size)) {
                continue;
            }
            if (in.index == -1) {
                // Elements are numbered from 1 because readToolInput takes one off. The bound on
                // gathered keeps the writes inside the buffer if the array has grown since the
                // first pass.
                for (int k = 1; k <= size && gathered < count; ++k) {
                    // A copy is changed, so the stored input keeps its -1 for the next run.
                    MathInputs_t element = in;
                    element.index = k;
                    // A missing element is left out, but one that exists and cannot be read fails
                    // the whole operation.
                    if (!GetResultData(element, values[gathered])) {
                        fail();
                        return;
                    }
                    ++gathered;
                }
                continue;
            }
            // An element past the end is skipped, so a mean covers only the values present.
            if (in.index > size) {
                continue;
            }
        }
        if (gathered >= count) {
            break;  // an array grew between the two size questions
        }
        if (!GetResultData(in, values[gathered])) {
            fail();
            return;
        }
        ++gathered;
    }
    // With no values even MATH_COUNT fails rather than reporting a valid 0.
    if (gathered == 0) {
        fail();
        return;
    }
    float out = 0.0f;
    switch (m_opCode) {
    // The functions get gathered, not count, since the end of the buffer may be unfilled.
    case MATH_MIN: out = ArrayMin(values.get(), gathered); break;
    case MATH_MAX: out = ArrayMax(values.get(), gathered); break;
    case MATH_MEAN: out = ArrayMean(values.get(), gathered); break;
    case MATH_MEDIAN: out = ArrayMedian(values.get(), gathered); break;
    case MATH_COUNT: out = ArrayCount(values.get(), gathered); break;
    case MATH_SUM: out = ArraySum(values.get(), gathered); break;
    case MATH_STDDEV: out = ArrayStdDev(values.get(), gathered); break;
    case MATH_VARIANCE: out = ArrayVariance(values.get(), gathered); break;
    default: break;
    }
    m_results.output = out;
    m_results.valid = 1;
}

// Takes in the time of the latest run only. Execute does not call it, so it has to follow each run
// that should count.
void MathTool::UpdateStats()
{
    const double t = m_results.executionTime;
    updateExecutionStats(m_stats, m_statsValid, t);
}

bool MathTool::EvaluateTest(const std::list<TestCondition>* conditions) const
{
    TestCondition c;
    // Without a condition for the output the test passes.
    if (!GetSpecificCondition(conditions, "result_output", c)) {
        return true;
    }
    // Both limits are inclusive: with 1 to 5, an output of 5 passes. Only the output is looked at,
    // not the valid flag.
    return !(m_results.output < c.toleratedLow || m_results.output > c.toleratedHigh);
}

bool MathTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    // Answered after a failed run as well, with the value 0, while the float results below are
    // refused.
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.valid;
        return true;
    }
    printInvalidResult("ERROR MathTool::GetResult() - Invalid int result id: %d (%s) \n", TT_MATH,
                       id);
    return false;
}

bool MathTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results.valid == 0) {
        return false;
    }
    if (id == TR_RESULT_EXECUTION_TIME) {
        value = m_results.executionTime;
        return true;
    }
    if (id == TR_RESULT_OUTPUT) {
        value = m_results.output;
        return true;
    }
    printInvalidResult("ERROR MathTool::GetResult() - Invalid float result id: %d (%s)\n", TT_MATH,
                       id);
    return false;
}

bool MathTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT&, int, bool)
{
    printInvalidResult("ERROR MathTool::GetResult() - Invalid point result id: %d (%s)\n", TT_MATH,
                       id);
    return false;
}

bool MathTool::GetParam(const char*, int index, float& value)
{
    // The cast turns a negative index into a very large one, so a single comparison rejects both
    // ends. The index counts from 0, unlike the element index inside an input.
    if (static_cast<unsigned>(index) >= m_inputs.size() ||
        m_inputs[static_cast<unsigned>(index)].valueType != INPUT_CONSTANT) {
        return false;
    }
    value = m_inputs[static_cast<unsigned>(index)].constant;
    return true;
}

bool MathTool::SetParam(const char*, const float& value, int index)
{
    if (static_cast<unsigned>(index) >= m_inputs.size() ||
        m_inputs[static_cast<unsigned>(index)].valueType != INPUT_CONSTANT) {
        return false;
    }
    // Changes only the stored input; the output follows at the next Execute.
    m_inputs[static_cast<unsigned>(index)].constant = value;
    return true;
}

// The caller owns the returned object and must delete it. Results and stats are copied, so later
// runs do not alter it.
ToolSnapshot<MathToolResults>* MathTool::TakeToolSnapshot() const
{
    auto* snapshot = new ToolSnapshot<MathToolResults>;
    snapshot->results = m_results;
    snapshot->stats = m_stats;
    return snapshot;
}

}  // namespace lmsx
