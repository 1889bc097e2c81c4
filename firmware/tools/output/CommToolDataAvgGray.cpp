/*
 * Renders an average grey tool's results and statistics as text and stores them in PLC words. Both
 * walks fetch numbers through one lookup, which checks the directive's kind and its record before
 * calling a getter. The text walk copes with a missing record by writing nothing for that
 * directive, while the PLC walk needs the results record for its validity flag.
 */
#include "tools/output/CommToolDataAvgGray.h"

#include "tools/output/CommToolBuffer.h"

namespace lmsx {

CommToolDataAvgGray::CommToolDataAvgGray(TY_AVGGRAY_TOOL_PARAMS* params,
                                         TY_AVGGRAY_TOOL_RESULTS* results,
                                         TY_AVGGRAY_TOOL_STATS* stats)
    : m_params(params), m_results(results), m_stats(stats)
{
    m_toolType = TT_AVGGRAY;
}

bool CommToolDataAvgGray::valueOf(const TY_COMM_TOOL_TOOL_DATA& directive,
                                  CommToolItemValue& value) const
{
    using V = CommToolItemValue;
    // The null test must precede the getters, which dereference the record unchecked.
    if (directive.type == COMM_TOOL_RESULT && m_results != nullptr) {
        if (V::ofCommonResult(directive.id, GetSuccess(), GetExecTime(), V::FLOAT_1D, value)) {
            return true;
        }
        switch (directive.id) {
        case TR_RESULT_AVERAGE:
            value = V::ofInt("Average Gray Scale Value", GetAverage());
            return true;
        case TR_RESULT_STD_DEV:
            value = V::ofFloat("Gray Scale Standard Deviation", GetStdDev());
            return true;
        default:
            return false;
        }
    }
    // Evaluated left to right, so the statistics getters run only once the record is known to
    // exist.
    return directive.type == COMM_TOOL_STAT && m_stats != nullptr &&
           V::ofCommonStat(directive.id, GetExecTimeMin(), GetExecTimeMax(), V::FLOAT_1D, value);
}

bool CommToolDataAvgGray::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        CommToolItemValue value;
        if (directive.type == COMM_TOOL_TEXT) {
            addTextDirective(buffer, format, directive);
        } else if (directive.type == COMM_TOOL_EOL) {
            addEol(buffer, format);
        } else if (valueOf(directive, value)) {
            value.writeField(buffer, format);
        }
    }
    return !buffer->is_overflowed();
}

void CommToolDataAvgGray::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        if (guardedPlcSkips(directive)) {
            continue;
        }
        // Ends the whole walk, texts included, and protects the read of the success flag just
        // below.
        if (m_results == nullptr) {
            return;
        }
        // The success id counts as valid even after a failure, so its value is stored as a real
        // result.
        const bool valid = m_results->success != 0 || directive.id == TR_RESULT_SUCCESS;
        CommToolItemValue value;
        if (directive.type == COMM_TOOL_TEXT) {
            storeTextDirective(directive);
        } else if (valueOf(directive, value)) {
            value.store(directive.location, valid);
        }
    }
}

}  // namespace lmsx
