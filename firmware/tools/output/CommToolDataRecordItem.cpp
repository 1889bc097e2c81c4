// The walk shared by the items over a tool's results and statistics records.
#include "tools/output/CommToolDataRecordItem.h"

#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {

CommToolDataRecordItem::CommToolDataRecordItem(TOOLTYPE type, const char* className)
    : m_className(className)
{
    m_toolType = type;
}

bool CommToolDataRecordItem::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
            case COMM_TOOL_RESULT:
                if (hasResults()) {
                    writeResult(buffer, format, directive);
                }
                break;
            case COMM_TOOL_STAT:
                if (!hasStats()) {
                    break;
                }
                if (directive.id == TR_RESULT_EXECUTION_TIME_MIN) {
                    writeRow(buffer, format, "Execution Time Min", UNIT_LABEL_NONE, true,
                             [&] { buffer->add_ascii_float_1d(GetExecTimeMin()); });
                } else if (directive.id == TR_RESULT_EXECUTION_TIME_MAX) {
                    writeRow(buffer, format, "Execution Time Max", UNIT_LABEL_NONE, true,
                             [&] { buffer->add_ascii_float_1d(GetExecTimeMax()); });
                }
                break;
            case COMM_TOOL_TEXT:
                addTextDirective(buffer, format, directive);
                break;
            case COMM_TOOL_EOL:
                addEol(buffer, format);
                break;
            default:
                break;
        }
    }
    return !buffer->is_overflowed();
}

void CommToolDataRecordItem::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (guardedPlcSkips(directive)) {
            continue;
        }
        if (!hasResults()) {
            printNullResults();
            return;
        }
        beginPlcDirective();
        const bool valid = succeeded();
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                storeTextDirective(directive);
                break;
            case COMM_TOOL_RESULT:
                storeResult(directive, valid);
                break;
            case COMM_TOOL_STAT:
                if (hasStats()) {
                    storeStatistic(directive, valid);
                }
                break;
            default:
                break;
        }
    }
}

const Point& CommToolDataRecordItem::scratchLocation(double x, double y)
{
    tmpPoint = Point{x, y};
    convertTmpPoint();
    return tmpPoint;
}

const Point& CommToolDataRecordItem::scratchOffset(double x, double y)
{
    tmpPoint =
        Point{rwc.offsetToRwc(static_cast<float>(x)), rwc.offsetToRwc(static_cast<float>(y))};
    return tmpPoint;
}

void CommToolDataRecordItem::printNullResults() const
{
    conPrintf("%s::StorePlcData() - ERROR:  NULL results ptr \n", m_className);
}

void CommToolDataRecordItem::storeStatistic(const TY_COMM_TOOL_TOOL_DATA& directive,
                                            bool valid) const
{
    if (directive.id == TR_RESULT_EXECUTION_TIME_MIN) {
        PutPlcData(directive.location, GetExecTimeMin(), valid);
    } else if (directive.id == TR_RESULT_EXECUTION_TIME_MAX) {
        PutPlcData(directive.location, GetExecTimeMax(), valid);
    }
}

int CommToolDataRecordItem::readableCount(int countField, size_t listSize)
{
    const int size = static_cast<int>(listSize);
    return size > countField ? countField : size;
}

int CommToolDataRecordItem::checkedListCount(int countField, size_t listSize) const
{
    if (static_cast<int>(listSize) != countField) {
        conPrintf("%s::StorePlcData() - ERROR:  match_count (%d) != results vector size (%d) \n",
                    m_className, countField, static_cast<int>(listSize));
    }
    return readableCount(countField, listSize);
}

}  // namespace lmsx
