// The OCR/OCV tool's results as other code reads them.
#include "script/StringFunctions.h"
#include "tools/ocr/OcrTool.h"
#include "vxworks/console.h"

namespace lmsx {

bool OcrResults::is_ascii_data_same(const char* reference, const char* mask) const
{
    return StringFunctions::getInstance()->maskedStringCompare(ocrString, reference != nullptr ? reference : "",
                                                               mask, 0, nullptr, 0);
}

int OcrTool::GetScore(int index)
{
    const OcrResults& r = *m_results;
    if (index < 0 || index >= r.stringLength || static_cast<size_t>(index) >= r.charData.size()) {
        conPrintf("OcrTool::GetScore() ERROR - Invalid char index (%d) \n", index);
        return 0;
    }
    return r.charData[static_cast<size_t>(index)].score;
}

bool OcrTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index)
{
    const OcrResults& r = *m_results;
    if (id == TR_RESULT_SUCCESS) {
        value = r.success;
        return true;
    }
    if (r.success == 0) {
        return false;
    }
    if (id == TR_RESULT_STRING_LENGTH) {
        value = r.stringLength;
        return true;
    }
    if (index < 0 || index >= r.stringLength) {
        return false;
    }
    switch (id) {
    case TR_RESULT_CHARACTER_SCORES:
        if (static_cast<size_t>(index) >= r.charData.size()) {
            return false;
        }
        value = r.charData[static_cast<size_t>(index)].score;
        return true;
    case TR_RESULT_OCV_SUCCESS:
        value = r.ocvSuccess != 0 ? 1 : 0;
        return true;
    default:
        printInvalidResult("ERROR OcrTool::GetResult() - Invalid int result id: %d (%s) \n", TT_OCR, id);
        return false;
    }
}

bool OcrTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool) { return false; }

bool OcrTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) { return false; }

bool OcrTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, char*& value, int)
{
    if (id != TR_RESULT_OCR_STRING) {
        return false;
    }
    value = m_results->ocrString;
    return true;
}

bool OcrTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    size = 0;
    if (id != TR_RESULT_CHARACTER_SCORES) {
        conPrintf("ERROR OcrTool::GetArraySize() - Result is not an array \n");
        return false;
    }
    size = m_results->stringLength;
    return true;
}

}  // namespace lmsx
