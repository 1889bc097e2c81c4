/*
 * Writes an OCR tool's results as text into a communication buffer and stores them as values for
 * the PLC table. The text path runs from writeValue to StoreEthSerData, the table path from
 * storeValue to storeScores for the score list. Both read the tool's results at the time of the
 * call and keep no copy between calls. They share the helpers that bound the read length and cut
 * texts at their field, so a bad length or a missing terminator does not lead past the field.
 */
#include "tools/output/CommToolDataOcr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataHelpers.h"
#include "tools/output/RccQuotedText.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The field size counts the terminator, so a text has at most kTextSize - 1 characters.
constexpr int kTextSize = OcrResults::TEXT_SIZE;

// Going through uint32_t keeps a negative value within 32 bits where unsigned long is wider: -1
// becomes 4294967295.
unsigned long ocrPlcWord(int value) { return static_cast<uint32_t>(value); }

// A text of the tool's results, up to its terminator or the end of its field.
std::string resultText(const char (&text)[kTextSize])
{
    // strnlen stops at the limit even when no terminator is found.
    return std::string(text, strnlen(text, kTextSize - 1));
}

// Characters of the read string, within its field.
int readLength(const OcrResults& results) { return std::clamp(results.stringLength, 0, kTextSize - 1); }

struct LabelRow {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
};

// Looked up by id, so the order is free. An id needs a row here as well as a case in
// StoreEthSerData, since a missing label makes the id invalid.
const LabelRow kLabels[] = {
    {TR_RESULT_SUCCESS, "Success"},
    {TR_RESULT_EXECUTION_TIME, "Execution Time"},
    {TR_RESULT_EXECUTION_TIME_MIN, "Execution Time Min"},
    {TR_RESULT_EXECUTION_TIME_MAX, "Execution Time Max"},
    {TR_RESULT_OCR_STRING, "String Read"},
    {TR_RESULT_STRING_LENGTH, "String Length"},
    {TR_RESULT_CHARACTER_SCORES, "Character Scores"},
    {TR_RESULT_OCV_SUCCESS, "OCV Result"},
    {TR_TOOL_STATUS_OCR, "Tool Status"},
    {TR_OCV_EXPECTED_STRING, "OCV Expected String"},
    {TR_RESULT_MAX_TIME_EXCEEDED, "Time Limit Exceeded"},
};

// Null for an id the item does not write.
const char* ocrLabelOf(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    for (const LabelRow& row : kLabels) {
        if (row.id == id) {
            return row.label;
        }
    }
    return nullptr;
}

}  // namespace

CommToolDataOcr::CommToolDataOcr(OcrTool* tool) : CommToolDataPlainItem("CommToolDataOcr"), m_tool(tool)
{
    m_toolType = TT_OCR;
}

void CommToolDataOcr::writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                                 TY_COMM_TOOL_TOOL_DATA_ID id)
{
    StoreEthSerData(id, format->get_labels_enabled_flag(), format->get_rcc_enabled_flag(),
                    format->get_delimiter_string_ptr(), buffer);
}

std::string CommToolDataOcr::scoresText()
{
    // Scores of 90, 85 and 7 give "(90)(85)(7)". A read length of zero or less gives an empty
    // text.
    std::string text;
    const int length = readLength(*m_tool->GetResultsPtr());
    for (int i = 0; i < length; ++i) {
        text += '(';
        text += std::to_string(m_tool->GetScore(i));
        text += ')';
    }
    return text;
}

void CommToolDataOcr::StoreEthSerData(TY_COMM_TOOL_TOOL_DATA_ID id, bool labels, bool rcc,
                                      const char* delimiter, CommToolBuffer* buffer)
{
    const char* label = ocrLabelOf(id);
    // This return comes before anything is written, so an unknown id leaves neither a label nor a
    // stray delimiter.
    if (label == nullptr) {
        conPrintf("CommToolDataOcr::add2buffer() ERROR - Invalid TOOLID (%d) \n", static_cast<int>(id));
        return;
    }
    if (labels) {
        buffer->add_string(label);
        buffer->add_string(" = ");
    }
    const OcrResults& results = *m_tool->GetResultsPtr();
    switch (id) {
    case TR_RESULT_SUCCESS:
        buffer->add_ascii_int(results.success);
        break;
    case TR_RESULT_EXECUTION_TIME:
        buffer->add_ascii_float_1d(m_tool->GetExecTime());
        break;
    case TR_RESULT_EXECUTION_TIME_MIN:
        buffer->add_ascii_float_1d(m_tool->GetExecTimeMin());
        break;
    case TR_RESULT_EXECUTION_TIME_MAX:
        buffer->add_ascii_float_1d(m_tool->GetExecTimeMax());
        break;
    case TR_RESULT_OCR_STRING:
        // Quoted, the read string may hold any byte within its length.
        if (rcc) {
            // The length comes from the results rather than from a terminator, so a zero byte
            // inside the read string is passed on. The unquoted branch ends at the first zero
            // byte.
            addRccQuotedText(buffer, results.ocrString, readLength(results));
        } else {
            buffer->add_string(resultText(results.ocrString).c_str());
        }
        break;
    case TR_RESULT_STRING_LENGTH:
        buffer->add_ascii_int(results.stringLength);
        break;
    case TR_RESULT_CHARACTER_SCORES:
        buffer->add_string(scoresText().c_str());
        break;
    case TR_RESULT_OCV_SUCCESS:
        // Any nonzero value is sent as 1, and storeValue does the same for the table.
        buffer->add_ascii_int(results.ocvSuccess != 0 ? 1 : 0);
        break;
    case TR_TOOL_STATUS_OCR:
        buffer->add_string(results.status.GetVerboseGenericStatus());
        break;
    case TR_OCV_EXPECTED_STRING: {
        const std::string expected = resultText(results.ocvExpectedString);
        if (rcc) {
            // No separate length is used for the expected string, so even its quoted form ends at
            // the first terminator.
            addRccQuotedText(buffer, expected.data(), static_cast<int>(expected.size()));
        } else {
            buffer->add_string(expected.c_str());
        }
        break;
    }
    case TR_RESULT_MAX_TIME_EXCEEDED:
        // The flag is derived from the tool's status code: 1 for a timeout, 0 for every other
        // code.
        buffer->add_ascii_int(results.status.GetGenericCode() == STATREP_TIMEOUT ? 1 : 0);
        break;
    default:
        break;
    }
    buffer->add_string(delimiter);
}

bool CommToolDataOcr::storeValue(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const OcrResults& results = *m_tool->GetResultsPtr();
    const int location = directive.location;
    std::string text;
    // The values common to all tools go first; only ids that storeRunValue does not take reach the
    // switch.
    if (storeRunValue(directive, {results.success, m_tool->GetExecTime(), m_tool->GetExecTimeMin(),
                                  m_tool->GetExecTimeMax()})) {
        return true;
    }
    switch (directive.id) {
    case TR_RESULT_MAX_TIME_EXCEEDED:
        PutPlcData(location, ocrPlcWord(results.status.GetGenericCode() == STATREP_TIMEOUT ? 1 : 0), true);
        return true;
    case TR_RESULT_STRING_LENGTH:
        PutPlcData(location, ocrPlcWord(results.stringLength), true);
        return true;
    case TR_RESULT_OCV_SUCCESS:
        PutPlcData(location, ocrPlcWord(results.ocvSuccess != 0 ? 1 : 0), true);
        return true;
    case TR_RESULT_CHARACTER_SCORES:
        storeScores(location, directive.count);
        return true;
    case TR_RESULT_OCR_STRING:
        text = resultText(results.ocrString);
        // The text cases leave the switch with text filled and share the store below; the numeric
        // cases have already returned.
        break;
    case TR_TOOL_STATUS_OCR:
        text = results.status.GetVerboseGenericStatus();
        break;
    case TR_OCV_EXPECTED_STRING:
        text = resultText(results.ocvExpectedString);
        break;
    default:
        return false;
    }
    // A count of 0 stores no text, yet the id is still reported as known.
    if (directive.count != 0) {
        // The fourth argument follows the directive's length, not the text's. A length of 32 gives
        // 32 / 4 + 2 = 10, and so does 35, because the division drops the remainder.
        PutPlcData(location, text.c_str(), static_cast<int>(text.size()), directive.length / 4 + 2, true);
    }
    return true;
}

// The directive's count, not the read length, sets how many scores are asked for. With a count of
// 5 and 3 characters read, the last two are stored as 0, which replaces scores of an earlier,
// longer string.
void CommToolDataOcr::storeScores(int location, int count)
{
    const int length = readLength(*m_tool->GetResultsPtr());
    // Two locations per score, the second left alone.
    const PlcListRun run{location, count, 2, PlcRunEnd::BEFORE_OUTSIDE};
    storePlcListRun(run, [&](int i, int start) {
        // The test on i also keeps GetScore from being asked for a character that was not read.
        PutPlcData(start, ocrPlcWord(i < length ? m_tool->GetScore(i) : 0), true);
    });
}

}  // namespace lmsx
