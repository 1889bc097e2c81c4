// The bead tool's result item: its table, the text walk and the PLC words.
#include "tools/output/CommToolDataBead.h"

#include "tools/inspection/BeadTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataHelpers.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx {

namespace {

// How a row is written: as a whole number, a float with one decimal, a
// converted distance, or a list of converted region lengths. In the PLC
// table: an unsigned word, a float, a float in units, a run of those.
enum class Writer : uint8_t { INT, FLOAT, UNITS, REGIONS };

// Names where a row's value comes from. The entries up to THRESHOLD are single values of the run
// or the tool; those from COUNT on are read from the region group that the row also names.
enum class Source : uint8_t {
    SUCCESS,
    EXEC_TIME,
    EXEC_TIME_MIN,
    EXEC_TIME_MAX,
    MIN_WIDTH,
    MAX_WIDTH,
    AVERAGE_WIDTH,
    THRESHOLD,
    // Of the row's region group:
    COUNT,
    TOTAL_LENGTH,
    REGIONS,
    SHORTEST,
    LONGEST,
};

// Picks one of the three region groups in the results. Rows whose source does not depend on a
// group carry GOOD as a filler, which has no effect on their value.
enum Group : uint8_t { GOOD, NARROW, WIDE };

}  // namespace

// Ties a directive id to its label, its form of output and its source. Writer and source must suit
// each other: an INT row needs a source that wholeOf handles, a FLOAT or UNITS row one that
// numberOf handles. A mismatch is not reported, because both functions end in a default that
// returns a group's count or its longest length.
struct CommToolDataBead::Row {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
    Writer writer;
    Source source;
    Group group;
};

namespace {

using Row = CommToolDataBead::Row;

// Result status (212) is not here: it is an invalid id for this item.
constexpr Row kRows[] = {
    {TR_RESULT_SUCCESS, "Success", Writer::INT, Source::SUCCESS, GOOD},
    {TR_RESULT_EXECUTION_TIME, "Execution Time", Writer::FLOAT, Source::EXEC_TIME, GOOD},
    {TR_RESULT_EXECUTION_TIME_MIN, "Execution Time Min", Writer::FLOAT, Source::EXEC_TIME_MIN, GOOD},
    {TR_RESULT_EXECUTION_TIME_MAX, "Execution Time Max", Writer::FLOAT, Source::EXEC_TIME_MAX, GOOD},
    {TR_RESULT_MINIMUM_WIDTH_FOUND, "Minimum Width Found", Writer::UNITS, Source::MIN_WIDTH, GOOD},
    {TR_RESULT_MAXIMUM_WIDTH_FOUND, "Maximum Width Found", Writer::UNITS, Source::MAX_WIDTH, GOOD},
    {TR_RESULT_AVERAGE_WIDTH_FOUND, "Average Width Found", Writer::UNITS, Source::AVERAGE_WIDTH, GOOD},
    {TR_RESULT_THRESHOLD_USED, "Threshold Used", Writer::INT, Source::THRESHOLD, GOOD},

    {TR_RESULT_NUMBER_OF_GOOD_REGIONS, "Number of Good Regions", Writer::INT, Source::COUNT, GOOD},
    {TR_RESULT_TOTAL_LENGTH_OF_GOOD_REGIONS, "Total Length of Good Regions", Writer::UNITS,
     Source::TOTAL_LENGTH, GOOD},
    {TR_RESULT_GOOD_REGION_LENGTHS, "Good Region Length(s)", Writer::REGIONS, Source::REGIONS, GOOD},
    {TR_RESULT_SHORTEST_GOOD_REGION_LENGTH, "Shortest Good Region", Writer::UNITS, Source::SHORTEST,
     GOOD},
    {TR_RESULT_LONGEST_GOOD_REGION_LENGTH, "Longest Good Region", Writer::UNITS, Source::LONGEST,
     GOOD},

    {TR_RESULT_NUMBER_OF_NARROW_REGIONS, "Number of Narrow Regions", Writer::INT, Source::COUNT,
     NARROW},
    {TR_RESULT_TOTAL_LENGTH_OF_NARROW_REGIONS, "Total Length of Narrow Regions", Writer::UNITS,
     Source::TOTAL_LENGTH, NARROW},
    {TR_RESULT_NARROW_REGION_LENGTHS, "Narrow Region Length(s)", Writer::REGIONS, Source::REGIONS,
     NARROW},
    {TR_RESULT_SHORTEST_NARROW_REGION_LENGTH, "Shortest Narrow Region", Writer::UNITS,
     Source::SHORTEST, NARROW},
    {TR_RESULT_LONGEST_NARROW_REGION_LENGTH, "Longest Narrow Region", Writer::UNITS, Source::LONGEST,
     NARROW},

    {TR_RESULT_NUMBER_OF_WIDE_REGIONS, "Number of Wide Regions", Writer::INT, Source::COUNT, WIDE},
    {TR_RESULT_TOTAL_LENGTH_OF_WIDE_REGIONS, "Total Length of Wide Regions", Writer::UNITS,
     Source::TOTAL_LENGTH, WIDE},
    {TR_RESULT_WIDE_REGION_LENGTHS, "Wide Region Length(s)", Writer::REGIONS, Source::REGIONS, WIDE},
    {TR_RESULT_SHORTEST_WIDE_REGION_LENGTH, "Shortest Wide Region", Writer::UNITS, Source::SHORTEST,
     WIDE},
    {TR_RESULT_LONGEST_WIDE_REGION_LENGTH, "Longest Wide Region", Writer::UNITS, Source::LONGEST,
     WIDE},
};

// The reference points into the results passed in, so it must not be kept longer than they are.
// GOOD is served by the default branch.
const BeadRegionGroup& groupOf(const BeadToolResults& results, Group group)
{
    switch (group) {
        case NARROW: return results.narrow;
        case WIDE: return results.wide;
        default: return results.good;
    }
}

// The row's whole number (INT rows).
int32_t wholeOf(const Row& row, const BeadToolResults& results)
{
    // Sources other than the two named here are taken as COUNT. The row for the number of wide
    // regions, for example, has COUNT and WIDE and so yields results.wide.count.
    switch (row.source) {
        case Source::SUCCESS: return results.success;
        case Source::THRESHOLD: return results.thresholdUsed;
        default: return groupOf(results, row.group).count;
    }
}

// The row's float (FLOAT rows) or pixel distance (UNITS rows).
float numberOf(const Row& row, const BeadTool& tool, const BeadToolResults& results)
{
    // The group is looked up before the source is known. For a row that needs no group this merely
    // selects the good one and leaves it unused.
    const BeadRegionGroup& group = groupOf(results, row.group);
    switch (row.source) {
        case Source::EXEC_TIME: return results.executionTime;
        // The shortest and longest execution times are asked of the tool itself, whereas the time
        // of the run comes from the results record.
        case Source::EXEC_TIME_MIN: return static_cast<float>(tool.GetExecTimeMin());
        case Source::EXEC_TIME_MAX: return static_cast<float>(tool.GetExecTimeMax());
        case Source::MIN_WIDTH: return results.minWidthFound;
        case Source::MAX_WIDTH: return results.maxWidthFound;
        case Source::AVERAGE_WIDTH: return results.averageWidthFound;
        case Source::TOTAL_LENGTH: return group.totalLength;
        case Source::SHORTEST: return group.shortest.length;
        // Stands for LONGEST. A new float source needs its own case above, or its rows would
        // silently show the longest region length.
        default: return group.longest.length;
    }
}

}  // namespace

CommToolDataBead::CommToolDataBead(BeadTool* tool)
    : CommToolDataConvertingItem("CommToolDataBead", false), m_tool(tool)
{
    m_toolType = TT_BEAD;
}

// The answer tells whether the id is in this item's table, not whether something was written: with
// a known id but no tool it is still true, and the buffer stays untouched.
bool CommToolDataBead::writeDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                      const TY_COMM_TOOL_TOOL_DATA& directive,
                                      const RwcConverter& converter)
{
    const Row* row = findRowById(kRows, directive.id);
    if (row != nullptr && m_tool != nullptr) {
        writeRow(buffer, format, *row, converter);
    }
    return row != nullptr;
}

// Follows the same rule as writeDirective: a known id without a tool stores nothing but is still
// answered with true. Both look the id up in kRows, so a row added there serves the text output
// and the PLC alike.
bool CommToolDataBead::storeDirective(const TY_COMM_TOOL_TOOL_DATA& directive,
                                      const RwcConverter& converter)
{
    const Row* row = findRowById(kRows, directive.id);
    if (row != nullptr && m_tool != nullptr) {
        storeRow(*row, directive, converter);
    }
    return row != nullptr;
}

// Needs a non-null m_tool, which writeDirective checks first. The success flag is not looked at
// here, so after a failed run the text carries whatever values the results hold; storeRow is the
// one that marks them invalid.
void CommToolDataBead::writeRow(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                const Row& row, const RwcConverter& converter) const
{
    const BeadToolResults& results = *m_tool->GetResultsPtr();
    switch (row.writer) {
        case Writer::INT:
            writeBeadInt(buffer, format, row.label, wholeOf(row, results));
            break;
        case Writer::FLOAT:
            writeBeadFloat(buffer, format, row.label, numberOf(row, *m_tool, results));
            break;
        case Writer::UNITS:
            writeBeadFloatWithUnits(buffer, format, row.label, numberOf(row, *m_tool, results),
                                    converter);
            break;
        case Writer::REGIONS:
            writeRegionLengthVector(buffer, format, row.label, groupOf(results, row.group).regions,
                                    converter);
            break;
    }
}

// Label, value and delimiter go out in this order, as they do in the other writers of this item,
// so that each field is closed before the next directive is written.
void CommToolDataBead::writeBeadInt(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                    const char* label, int value) const
{
    addLabel(buffer, format, label);
    buffer->add_ascii_int(value);
    addDelimiter(buffer, format);
}

void CommToolDataBead::writeBeadFloat(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                      const char* label, float value) const
{
    addLabel(buffer, format, label);
    buffer->add_ascii_float_1d(value);
    addDelimiter(buffer, format);
}

// The value arrives in pixels and is handed on together with the converter. Label and number are
// both left to addDistanceField, so there is no separate addLabel call as in writeBeadInt; only
// the delimiter is added here.
void CommToolDataBead::writeBeadFloatWithUnits(CommToolBuffer* buffer,
                                               const CommToolDataFormat* format, const char* label,
                                               float pixels, const RwcConverter& converter) const
{
    addDistanceField(buffer, format, label, pixels, converter, true);
    addDelimiter(buffer, format);
}

// Writes a whole list as one field: one label, the converted lengths, one delimiter. An empty list
// still gives the label and the delimiter, so the field does not vanish from the output when the
// bead has no such region.
void CommToolDataBead::writeRegionLengthVector(CommToolBuffer* buffer,
                                               const CommToolDataFormat* format, const char* label,
                                               const std::vector<BeadRegion>& regions,
                                               const RwcConverter& converter) const
{
    addLabelWithConverterUnit(buffer, format, label, converter);
    for (size_t i = 0; i < regions.size(); ++i) {
        // The space goes before every entry but the first, so three regions get two spaces and
        // none trails before the delimiter.
        if (i > 0) {
            buffer->add_string(" ");
        }
        addConverterText(buffer, converter, converter.distanceToRwc(regions[i].length));
    }
    addDelimiter(buffer, format);
}

// Needs a non-null m_tool, which storeDirective checks first. Each kind of row stores one word at
// the directive's location, except REGIONS, which fills a run of words starting there.
void CommToolDataBead::storeRow(const Row& row, const TY_COMM_TOOL_TOOL_DATA& directive,
                                const RwcConverter& converter) const
{
    const BeadToolResults& results = *m_tool->GetResultsPtr();
    // The success word is always valid, every other word only after a
    // successful run.
    const bool valid = row.source == Source::SUCCESS || results.success != 0;
    const int location = directive.location;
    switch (row.writer) {
        case Writer::INT:
            // Going through uint32_t first keeps a negative number's 32-bit pattern and prevents
            // sign extension where unsigned long is wider.
            PutPlcData(location, static_cast<unsigned long>(static_cast<uint32_t>(wholeOf(row, results))),
                       valid);
            break;
        case Writer::FLOAT:
            PutPlcData(location, numberOf(row, *m_tool, results), valid);
            break;
        case Writer::UNITS:
            PutPlcDataInUnits(location, numberOf(row, *m_tool, results), converter, valid);
            break;
        case Writer::REGIONS: {
            // The directive's number is only its location: the run always
            // starts at the first region.
            const std::vector<BeadRegion>& regions = groupOf(results, row.group).regions;
            // The length of the run comes from the directive's count and not from the number of
            // regions, so the PLC layout stays the same from run to run. The step is 1 because
            // each length takes a single word.
            const PlcListRun run{location, directive.count, 1, PlcRunEnd::AFTER_REFUSAL};
            storePlcListRun(run, [&](int i, int word) {
                // Both conditions matter: a failed run makes every word of the list invalid, and
                // the size test guards the indexing on the next line. With a count of 5 and 3
                // regions after a good run, words 0 to 2 get lengths, while 3 and 4 get 0.0 marked
                // invalid.
                const bool listed = valid && static_cast<size_t>(i) < regions.size();
                const float pixels = listed ? regions[static_cast<size_t>(i)].length : 0.0f;
                PutPlcDataInUnits(word, pixels, converter, listed);
            });
            break;
        }
    }
}

}  // namespace lmsx
