/*
 * Turns a list of output directives into either delimited text or PLC register stores. Both walks
 * call beginWalk() once, then take the directives in order and pass parameters, results and
 * statistics to a hook, which by default asks valueOf() for a CommToolItemValue and lets that
 * value write or store itself. A hook that answers false makes the walk print a console line and
 * go on with the next directive, so one unknown id does not cost the rest of the record.
 */
#include "tools/output/CommToolDataPlain.h"

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {

// The format is not set because INTEGER is the default, and store() relies on it to choose the
// integer store.
CommToolItemValue CommToolItemValue::ofInt(const char* label, int value)
{
    CommToolItemValue result;
    result.label = label;
    result.integer = value;
    return result;
}

CommToolItemValue CommToolItemValue::ofFloat(const char* label, float value, Format format)
{
    CommToolItemValue result;
    result.label = label;
    result.format = format;
    result.real = value;
    return result;
}

// Goes through ofFloat() so that the stored number lands in real: write() sends the text, store()
// sends the float. Only the pointer is kept.
CommToolItemValue CommToolItemValue::ofText(const char* label, const char* text, float stored)
{
    CommToolItemValue result = ofFloat(label, stored, TEXT);
    result.text = text;
    return result;
}

// For any other id value is left untouched, so a caller can go on to its own ids after a false.
bool CommToolItemValue::ofCommonResult(TY_COMM_TOOL_TOOL_DATA_ID id, int success, float time,
                                       Format timeFormat, CommToolItemValue& value)
{
    if (id == TR_RESULT_SUCCESS) {
        value = ofInt("Success", success);
    } else if (id == TR_RESULT_EXECUTION_TIME) {
        value = ofFloat("Execution Time", time, timeFormat);
    }
    return id == TR_RESULT_SUCCESS || id == TR_RESULT_EXECUTION_TIME;
}

// Same contract as ofCommonResult(): value changes only when the answer is true.
bool CommToolItemValue::ofCommonStat(TY_COMM_TOOL_TOOL_DATA_ID id, float timeMin, float timeMax,
                                     Format timeFormat, CommToolItemValue& value)
{
    if (id == TR_RESULT_EXECUTION_TIME_MIN) {
        value = ofFloat("Execution Time Min", timeMin, timeFormat);
    } else if (id == TR_RESULT_EXECUTION_TIME_MAX) {
        value = ofFloat("Execution Time Max", timeMax, timeFormat);
    }
    return id == TR_RESULT_EXECUTION_TIME_MIN || id == TR_RESULT_EXECUTION_TIME_MAX;
}

void CommToolItemValue::write(CommToolBuffer* buffer) const
{
    switch (format) {
    case INTEGER:
        buffer->add_ascii_int(integer);
        break;
    case FLOAT_1D:
        buffer->add_ascii_float_1d(real);
        break;
    case FLOAT_3D:
        buffer->add_ascii_float_3d(real);
        break;
    case FLOAT_G:
        buffer->add_ascii_float_nopad(real);
        break;
    case TEXT:
        buffer->add_string(text);
        break;
    }
}

// With labels on, a success of 1 gives "Success", " = ", the integer 1 and the delimiter; with
// labels off only the integer and the delimiter. The delimiter follows every field, the last one
// included.
void CommToolItemValue::writeField(CommToolBuffer* buffer, const CommToolDataFormat* format) const
{
    if (format->get_labels_enabled_flag()) {
        buffer->add_string(label);
        buffer->add_string(" = ");
    }
    write(buffer);
    buffer->add_string(format->get_delimiter_string_ptr());
}

void CommToolItemValue::store(int location, bool valid) const
{
    // TEXT values take the float branch too, because a table word holds their number and not their
    // characters. The cast through uint32_t keeps -1 at 0xFFFFFFFF even where unsigned long has 64
    // bits.
    if (format == INTEGER) {
        // Negative values keep their two's-complement bits.
        CommToolData::PutPlcData(location, static_cast<unsigned long>(static_cast<uint32_t>(integer)),
                                 valid);
    } else {
        CommToolData::PutPlcData(location, real, valid);
    }
}

bool CommToolDataPlain::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    beginWalk();
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            if (textAccepted(directive.id)) {
                addTextDirective(buffer, format, directive);
            } else {
                printRefusedText(false, directive.id);
            }
            break;
        case COMM_TOOL_EOL:
            addEol(buffer, format);
            break;
        // The parameter case must stay directly above the result case: when the item renders
        // parameters it falls through into the shared value code, otherwise it breaks out after
        // the console line.
        case COMM_TOOL_PARAM:
            if (!rendersParameters()) {
                printInvalidType(false, directive.type);
                break;
            }
            [[fallthrough]];
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            if (!writeValueDirective(buffer, format, directive)) {
                printInvalidId(false, directive.id);
            }
            break;
        default:
            printInvalidType(false, directive.type);
            break;
        }
    }
    return true;
}

// Unlike add2buffer(), this walk does not ask rendersParameters(), so parameters are stored even
// for an item that refuses to render them.
void CommToolDataPlain::StorePlcData()
{
    beginWalk();
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            if (textAccepted(directive.id)) {
                storeTextDirective(directive);
            } else {
                printRefusedText(true, directive.id);
            }
            break;
        // A register table has no lines to end. The empty case keeps the directive from reaching
        // the default branch and being reported as an invalid type.
        case COMM_TOOL_EOL:
            break;
        case COMM_TOOL_PARAM:
        case COMM_TOOL_RESULT:
        case COMM_TOOL_STAT:
            // No location or count check: the table refuses what lies
            // outside it with its own line.
            if (!storeValueDirective(directive)) {
                printInvalidId(true, directive.id);
            }
            break;
        default:
            printInvalidType(true, directive.type);
            break;
        }
    }
}

bool CommToolDataPlain::writeValueDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                            const TY_COMM_TOOL_TOOL_DATA& directive)
{
    CommToolItemValue value;
    if (!valueOf(directive.id, value)) {
        return false;
    }
    value.writeField(buffer, format);
    return true;
}

bool CommToolDataPlain::storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    CommToolItemValue value;
    if (!valueOf(directive.id, value)) {
        return false;
    }
    // An invalid store puts 0 in the register. When plcValid() is false an execution time of 12.5
    // is therefore stored as 0, while the success flag keeps its real value, so the PLC program
    // can still read the outcome of the run.
    value.store(directive.location, plcValid() || directive.id == TR_RESULT_SUCCESS);
    return true;
}

void CommToolDataPlain::printRefusedText(bool storing, TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    if (storing) {
        conPrintf("%s::StorePlcData() ERROR - Invalid string type TOOLID (%d) \n", m_className,
                  static_cast<int>(id));
    } else {
        conPrintf("%s::add2buffer() ERROR - Invalid string type TOOLID \n", m_className);
    }
}

// Each wording shows the id in one direction at most. For id 99, TABLE prints "(99)" when storing,
// TOOL_NAMING_ID prints "=99" when rendering, and TOOL never prints it. The storing tests come
// first, so TOOL_NAMING_ID stores with the same line as TOOL.
void CommToolDataPlain::printInvalidId(bool storing, TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    if (storing && m_wording == Wording::TABLE) {
        conPrintf("%s::StorePlcData() ERROR - Invalid TOOLID (%d) \n", m_className, static_cast<int>(id));
    } else if (storing) {
        conPrintf("%s::StorePlcData() ERROR - Invalid TOOLID \n", m_className);
    } else if (m_wording == Wording::TOOL_NAMING_ID) {
        conPrintf("%s::add2buffer() ERROR - Invalid TOOLID=%d \n", m_className, static_cast<int>(id));
    } else {
        conPrintf("%s::add2buffer() ERROR - Invalid TOOLID \n", m_className);
    }
}

// Only a TABLE item that is storing has its own line; rendering uses the "ERROR:" form in all
// wordings.
void CommToolDataPlain::printInvalidType(bool storing, int type) const
{
    if (storing && m_wording == Wording::TABLE) {
        conPrintf("%s::StorePlcData() ERROR - Invalid data type (%d) \n", m_className, type);
    } else {
        conPrintf("ERROR:  %s::%s() - Invalid data type (%d) \n", m_className,
                  storing ? "StorePlcData" : "add2buffer", type);
    }
}

}  // namespace lmsx
