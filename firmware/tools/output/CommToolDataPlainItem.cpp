#include "tools/output/CommToolDataPlainItem.h"

#include <cstdint>

#include "vxworks/console.h"

namespace lmsx {

bool CommToolDataPlainItem::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            if (textAccepted(directive.id)) {
                addTextDirective(buffer, format, directive);
            } else {
                conPrintf("%s::add2buffer() ERROR - Invalid string type TOOLID \n", m_className);
            }
            break;
        case COMM_TOOL_EOL:
            addEol(buffer, format);
            break;
        case COMM_TOOL_PARAM:
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            writeValue(buffer, format, directive.id);
            break;
        default:
            conPrintf("ERROR:  %s::add2buffer() - Invalid data type (%d) \n", m_className,
                      static_cast<int>(directive.type));
            break;
        }
    }
    return true;
}

void CommToolDataPlainItem::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            if (textAccepted(directive.id)) {
                storeTextDirective(directive);
            } else {
                conPrintf("%s::StorePlcData() ERROR - Invalid string type TOOLID (%d) \n", m_className,
                          static_cast<int>(directive.id));
            }
            break;
        case COMM_TOOL_EOL:
            break;
        case COMM_TOOL_PARAM:
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            if (!storeValue(directive)) {
                conPrintf("%s::StorePlcData() ERROR - Invalid TOOLID (%d) \n", m_className,
                          static_cast<int>(directive.id));
            }
            break;
        default:
            conPrintf("%s::StorePlcData() ERROR - Invalid data type (%d) \n", m_className,
                      static_cast<int>(directive.type));
            break;
        }
    }
}

bool CommToolDataPlainItem::storeRunValue(const TY_COMM_TOOL_TOOL_DATA& directive, const RunValues& run)
{
    switch (directive.id) {
    case TR_RESULT_SUCCESS:
        PutPlcData(directive.location, static_cast<unsigned long>(static_cast<uint32_t>(run.success)), true);
        return true;
    case TR_RESULT_EXECUTION_TIME:
        PutPlcData(directive.location, run.time, true);
        return true;
    case TR_RESULT_EXECUTION_TIME_MIN:
        PutPlcData(directive.location, run.timeMin, true);
        return true;
    case TR_RESULT_EXECUTION_TIME_MAX:
        PutPlcData(directive.location, run.timeMax, true);
        return true;
    default:
        return false;
    }
}

}  // namespace lmsx
