/*
 * Connects the plain walk's two directive hooks to a subclass's writeValue() and storeValue(), and
 * offers a shared store for the values every run leaves.
 */
#include "tools/output/CommToolDataPlainItem.h"

#include <cstdint>

namespace lmsx {

bool CommToolDataPlainItem::writeValueDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                                const TY_COMM_TOOL_TOOL_DATA& directive)
{
    writeValue(buffer, format, directive.id);
    // True even for an unknown id: writeValue() reports that itself, and a false would make the
    // walk print a second line.
    return true;
}

bool CommToolDataPlainItem::storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    return storeValue(directive);
}

bool CommToolDataPlainItem::storeRunValue(const TY_COMM_TOOL_TOOL_DATA& directive, const RunValues& run)
{
    switch (directive.id) {
    case TR_RESULT_SUCCESS:
        // Valid even when success is 0, so a failed run's flag and times reach the table.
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
