// The walk shared by the items over a tool's results and statistics records.
#include "tools/output/CommToolDataRecordItem.h"

#include "script/TestConditionRange.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataHelpers.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// One switch maps a format to its PLC form: integers go as a word, points as a point, and the four
// float formats share the default, so the rounding of their text forms is not applied here. The
// cast through uint32_t turns -1 into 0xFFFFFFFF even where unsigned long is wider than 32 bits.
void storeRecordValue(int location, RecordFormat format, const RecordValue& value, bool valid)
{
    switch (format) {
        case RecordFormat::INT:
            // Negative values keep their two's-complement bits.
            CommToolData::PutPlcData(location, static_cast<unsigned long>(
                                                   static_cast<uint32_t>(value.integer)),
                                     valid);
            break;
        case RecordFormat::POINT:
            CommToolData::PutPlcData(location, value.point, valid);
            break;
        default:
            CommToolData::PutPlcData(location, value.real, valid);
            break;
    }
}

}  // namespace

CommToolDataRecordItem::CommToolDataRecordItem(TOOLTYPE type, const char* className)
    : m_className(className)
{
    m_toolType = type;
}

// A missing record only drops its own directives here: texts and line ends are still written,
// whereas StorePlcData stops at missing results. Overflow is not checked between directives; the
// walk runs to the end and reports it once.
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
                if (!hasStats() || (directive.id != TR_RESULT_EXECUTION_TIME_MIN &&
                                    directive.id != TR_RESULT_EXECUTION_TIME_MAX)) {
                    break;
                }
                if (directive.id == TR_RESULT_EXECUTION_TIME_MIN) {
                    addLabel(buffer, format, "Execution Time Min");
                    buffer->add_ascii_float_1d(GetExecTimeMin());
                } else {
                    addLabel(buffer, format, "Execution Time Max");
                    buffer->add_ascii_float_1d(GetExecTimeMax());
                }
                addDelimiter(buffer, format);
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

void CommToolDataRecordItem::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                         const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const RecordRow* row = rowOf(directive.id);
    if (row == nullptr) {
        return;
    }
    addLabel(buffer, format, labelOf(*row), row->unit);
    if (row->list == RecordList::NONE) {
        // Label and delimiter frame the value whether or not the row's text condition holds, so a
        // failed condition gives an empty field and the following fields keep their positions.
        if (conditionHolds(row->text)) {
            writeValue(buffer, row->format, valueOf(row->id, 0));
        }
        addDelimiter(buffer, format);
        return;
    }
    // The list rule: the element number picks one element, or all of them.
    const size_t size = listSize();
    // Tracks whether an element has been written rather than testing i, so a lone selected element
    // gets no leading blank: with values 4, 7 and 9, all selected gives "4 7 9" and index 2 alone
    // gives "9".
    bool first = true;
    for (size_t i = 0; i < size; ++i) {
        if (!elementSelected(directive, static_cast<int>(i))) {
            continue;
        }
        if (!first && row->list == RecordList::BLANK_SEPARATED) {
            buffer->add_string(" ");
        }
        writeValue(buffer, row->format, valueOf(row->id, static_cast<int>(i)));
        first = false;
    }
    addDelimiter(buffer, format);
}

void CommToolDataRecordItem::writeValue(CommToolBuffer* buffer, RecordFormat format,
                                        const RecordValue& value) const
{
    switch (format) {
        case RecordFormat::INT:
            buffer->add_ascii_int(value.integer);
            break;
        case RecordFormat::FLOAT_1D:
            buffer->add_ascii_float_1d(value.real);
            break;
        case RecordFormat::FLOAT_2D:
            buffer->add_ascii_float_2d(value.real);
            break;
        case RecordFormat::ANGLE_2D:
            buffer->add_ascii_angle_2d(value.real);
            break;
        case RecordFormat::POINT:
            buffer->add_ascii_point(value.point);
            break;
        case RecordFormat::CONVERTED: {
            char text[RwcConverter::BUFF_SIZE];
            buffer->add_string(rwc.format(value.real, true, text));
            break;
        }
    }
}

// The order of checks matters: skipped directives come first, so a list holding nothing else
// prints no message, and the results check precedes beginPlcDirective and succeeded, which may
// dereference the record.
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
        // Search items refresh their readable count here, and storeResult reads it through
        // readableElements, so this must run before the switch.
        beginPlcDirective();
        const bool success = succeeded();
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                storeTextDirective(directive);
                break;
            case COMM_TOOL_RESULT:
                storeResult(directive, success);
                break;
            case COMM_TOOL_STAT:
                if (hasStats()) {
                    storeStatistic(directive, success);
                }
                break;
            default:
                break;
        }
    }
}

void CommToolDataRecordItem::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool succeeded)
{
    const RecordRow* row = rowOf(directive.id);
    if (row == nullptr) {
        return;
    }
    if (row->list != RecordList::NONE) {
        // List rows ignore the row's plc condition; validity is decided per element, and a failed
        // tool makes zero elements readable, so the run is stored as invalid zeros.
        storeList(directive, *row, succeeded ? readableElements() : 0);
        return;
    }
    // ALWAYS bypasses the success test, which lets the success flag itself be stored as a valid 0
    // after a failure. An execution time row then stores 0.0 as invalid, and valueOf is not called
    // for it.
    const bool valid = row->plc == RecordWhen::ALWAYS || (succeeded && conditionHolds(row->plc));
    storeRecordValue(directive.location, row->format, valid ? valueOf(row->id, 0) : RecordValue{},
               valid);
}

void CommToolDataRecordItem::storeList(const TY_COMM_TOOL_TOOL_DATA& directive,
                                       const RecordRow& row, int readable)
{
    // The directive's count is in elements, not words: count 3 covers three words of numbers but
    // six words of points.
    const int words = row.format == RecordFormat::POINT ? 2 : 1;
    const PlcListRun run{directive.location, directive.count, words, PlcRunEnd::AFTER_REFUSAL};
    storePlcListRun(run, [&](int i, int location) {
        // With count 5 and readable 2, elements 0 and 1 carry values and 2 to 4 are zeros marked
        // invalid; the test also keeps valueOf from being asked for elements beyond the readable
        // ones.
        const bool valid = i < readable;
        storeRecordValue(location, row.format, valid ? valueOf(row.id, i) : RecordValue{}, valid);
    });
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

// Linear search in which the first row with the id wins. The pointer leads into the storage behind
// rows(), so that table must outlive the temporary span.
const RecordRow* CommToolDataRecordItem::rowOf(TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    for (const RecordRow& row : rows()) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// READABLE suits the PLC column: search items set that count in beginPlcDirective, which
// add2buffer does not call. FOUND, LISTED, BRIGHT and DARK are left to holds(), which answers
// false unless the item overrides it.
bool CommToolDataRecordItem::conditionHolds(RecordWhen when) const
{
    switch (when) {
        case RecordWhen::ALWAYS:
            return true;
        case RecordWhen::SUCCEEDED:
            return succeeded();
        case RecordWhen::READABLE:
            return readableElements() > 0;
        default:
            return holds(when);
    }
}

float CommToolDataRecordItem::convertedAngle(float angle, TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    return angularResultToRWC(rwc, angle, m_toolType, id, false);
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

// Count 5 with a list of 3 gives 3, and count 3 with a list of 5 also gives 3. A negative count
// passes through, and storeList then finds no readable element.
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
