/*
 * Renders one test tool's results, statistics and barcode compare texts, either into an output
 * buffer or into the PLC register table. Both walks take m_directives in order and sort them in
 * much the same way: text first, then the compare ids, then valueOf, which turns the remaining
 * known ids into a value that can be written or stored. Both paths get their compare texts from
 * bcrText, so buffer and PLC agree on what counts as empty. The records are read through borrowed
 * pointers at the time of the walk, so they must live as long as the item is used.
 */
#include "tools/output/CommToolDataTest.h"

#include <cstring>
#include <string>

#include "script/TestCondition.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Ids 57 to 64: compare string 1, mask 1, string 2, ... mask 4.
bool isBcrId(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    return id >= TR_RESULT_BCR_COMPARE_STRING1 && id <= TR_RESULT_BCR_COMPARE_MASK4;
}
// String and mask share a condition, so the offset from the first id is halved: id 60 gives (60 -
// 57) / 2 + 1 = 2. The result is 1..4 just for ids that pass isBcrId.
int bcrCondition(TY_COMM_TOOL_TOOL_DATA_ID id) { return (id - TR_RESULT_BCR_COMPARE_STRING1) / 2 + 1; }
// Odd offsets are masks: id 60 has offset 3, the mask of condition 2.
bool bcrMask(TY_COMM_TOOL_TOOL_DATA_ID id) { return (id - TR_RESULT_BCR_COMPARE_STRING1) % 2 == 1; }

}  // namespace

CommToolDataTest::CommToolDataTest(TY_TEST_TOOL_PARAMS* params, TY_TEST_TOOL_RESULTS* results,
                                   TY_TEST_TOOL_STATS* stats)
    : m_params(params), m_results(results), m_stats(stats)
{
    m_toolType = TT_TEST;
}

const char* CommToolDataTest::bcrText(int n, bool mask) const
{
    if (m_params == nullptr) {
        return "";
    }
    // n must already be 1..4 here; both callers check it before they ask for the text.
    for (const TestCondition& condition : m_params->conditions[n - 1]) {
        if (condition.enabled != 0 && condition.kind == TEST_CONDITION_TEXT) {
            const char* text = mask ? condition.second.text : condition.first.text;
            // strnlen stops after 6234 bytes, enough to recognise a text that is too long. A null
            // or overlong text also ends the search: a later enabled text condition is not tried.
            const bool fits = text != nullptr && strnlen(text, MAX_BCR_TEXT + 1) <= MAX_BCR_TEXT;
            return fits ? text : "";
        }
    }
    return "";
}

void CommToolDataTest::WriteBcrString(int n, bool mask, bool labels, const char* delimiter,
                                      CommToolBuffer* buffer) const
{
    if (n < 1 || n > BCR_CONDITIONS) {
        return;
    }
    if (labels) {
        const std::string label =
            std::string(mask ? "BCR Compare Mask" : "BCR Compare String") + std::to_string(n);
        buffer->add_string(label.c_str());
        buffer->add_string(" = ");
    }
    // An empty compare text still gets its label and delimiter, so the fields after it keep their
    // position.
    buffer->add_string(bcrText(n, mask));
    buffer->add_string(delimiter);
}

void CommToolDataTest::PlcStoreBcrString(int n, bool mask, int location, int numLocations) const
{
    if (n < 1 || n > BCR_CONDITIONS) {
        return;
    }
    const char* text = bcrText(n, mask);
    PutPlcData(location, text, static_cast<int>(std::strlen(text)), numLocations, true);
}

bool CommToolDataTest::valueOf(const TY_COMM_TOOL_TOOL_DATA& directive,
                               CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    if (directive.type == COMM_TOOL_STAT) {
        // The null test must stay left of the &&, because the time getters read m_stats while the
        // arguments are built.
        return m_stats != nullptr &&
               V::ofCommonStat(directive.id, GetExecTimeMin(), GetExecTimeMax(), V::FLOAT_1D, value);
    }
    if (directive.type != COMM_TOOL_RESULT || m_results == nullptr) {
        return false;
    }
    if (V::ofCommonResult(directive.id, GetSuccess(), GetExecTime(), V::FLOAT_1D, value)) {
        return true;
    }
    switch (directive.id) {
    case TR_RESULT_LOGICAL_INPUT1:
        value = V::ofInt("Input1", GetLogicalInput1());
        return true;
    case TR_RESULT_LOGICAL_INPUT2:
        value = V::ofInt("Input2", GetLogicalInput2());
        return true;
    case TR_RESULT_LOGICAL_INPUT3:
        value = V::ofInt("Input3", GetLogicalInput3());
        return true;
    case TR_RESULT_LOGICAL_INPUT4:
        value = V::ofInt("Input4", GetLogicalInput4());
        return true;
    case TR_RESULT_LOGICAL_OUTPUT:
        value = V::ofInt("Output", GetLogicalOutput());
        return true;
    default:
        return false;
    }
}

bool CommToolDataTest::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        CommToolItemValue value;
        if (directive.type == COMM_TOOL_TEXT) {
            addTextDirective(buffer, format, directive);
        } else if (directive.type == COMM_TOOL_EOL) {
            // Without a result record a compare id falls through to valueOf, which refuses it, so
            // nothing is written.
            addEol(buffer, format);
        } else if (directive.type == COMM_TOOL_RESULT && m_results != nullptr &&
                   isBcrId(directive.id)) {
            WriteBcrString(bcrCondition(directive.id), bcrMask(directive.id),
                           format->get_labels_enabled_flag(), format->get_delimiter_string_ptr(),
                           buffer);
        } else if (valueOf(directive, value)) {
            value.writeField(buffer, format);
        }
    }
    // The appends above are not checked one by one; an overflow during the walk shows up in the
    // flag read here.
    return !buffer->is_overflowed();
}

void CommToolDataTest::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (directive.location == 0 || directive.location > PLC_WORDS || directive.count == 0) {
            continue;
        }
        // Tested after the location filter, so the message needs a directive that has somewhere to
        // store. The return ends the whole walk, text and statistics directives included.
        if (m_results == nullptr) {
            conPrintf("CommToolDataTest::StorePlcData() - ERROR:  NULL results ptr \n");
            return;
        }
        // Used for compare texts alone: a length of 10 gives 10 / 4 + 2 = 4 words.
        const int words = directive.length / 4 + 2;
        CommToolItemValue value;
        if (directive.type == COMM_TOOL_TEXT) {
            storeTextDirective(directive);
        } else if (directive.type == COMM_TOOL_RESULT && isBcrId(directive.id)) {
            PlcStoreBcrString(bcrCondition(directive.id), bcrMask(directive.id), directive.location,
                              words);
        } else if (valueOf(directive, value)) {
            value.store(directive.location, true);
        }
    }
}

}  // namespace lmsx
