// The profile tool's result item: its table, the text walk and the PLC
// words.
#include "tools/output/CommToolDataProfile.h"

#include "script/TestConditionRange.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataHelpers.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx {

namespace {

// How a row is written and stored.
enum class Writer : uint8_t {
    INT,       // add_ascii_int; an unsigned word
    FLOAT,     // add_ascii_float_1d; a float
    DISTANCE,  // converted, the converter's text; a float
    POINT,     // converted as a location, add_ascii_point; a point
    ANGLE,     // writeAngle; a float
};

// When a value is written (text) or valid (PLC). FOUND: a profile was
// found; LINE, CIRCLE: found with that fit. In the PLC table every
// condition but ALWAYS asks for a successful run too.
enum class When : uint8_t { ALWAYS, SUCCEEDED, FOUND, LINE, CIRCLE };

}  // namespace

// One output value: its id and label, how it is written, when it counts, and where it is read
// from. Each row sets exactly one of the four member pointers, and it must be the one its writer
// reads: whole for INT, number for DISTANCE and ANGLE, point for POINT, number or statistic for
// FLOAT. Rows are filled by position, so a new member in the middle shifts every row of the table.
struct CommToolDataProfile::Row {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
    Writer writer;
    When text;
    When plc;
    // Only ANGLE rows use it, but the other rows spell it out as well because the member pointers
    // come after it.
    TOOLTYPE angleType = TT_PROFILE_LINE;  // ANGLE rows
    // The value: one of these, by the writer; statistics for the execution
    // time minimum and maximum.
    int32_t ProfileToolResults::*whole = nullptr;
    float ProfileToolResults::*number = nullptr;
    Point ProfileToolResults::*point = nullptr;
    // A statistic is kept by the tool and not in the results, so it is a method called on the
    // tool.
    float (ProfileTool::*statistic)() const = nullptr;
};

namespace {

using Row = CommToolDataProfile::Row;
using R = ProfileToolResults;

// The first When is for text, the second for the PLC table. They differ only for the three
// execution times, which are always written as text but stored as valid only after a successful
// run. LINE and CIRCLE rows can both be asked for in one record; those of the fit that was not
// made count as not valid.
constexpr Row kRows[] = {
    {TR_RESULT_SUCCESS, "Success", Writer::INT, When::ALWAYS, When::ALWAYS, TT_PROFILE_LINE,
     &R::success},
    {TR_RESULT_EXECUTION_TIME, "Execution Time", Writer::FLOAT, When::ALWAYS, When::SUCCEEDED,
     TT_PROFILE_LINE, nullptr, &R::executionTime},
    {TR_RESULT_EXECUTION_TIME_MIN, "Execution Time Min", Writer::FLOAT, When::ALWAYS,
     When::SUCCEEDED, TT_PROFILE_LINE, nullptr, nullptr, nullptr, &ProfileTool::GetExecTimeMin},
    {TR_RESULT_EXECUTION_TIME_MAX, "Execution Time Max", Writer::FLOAT, When::ALWAYS,
     When::SUCCEEDED, TT_PROFILE_LINE, nullptr, nullptr, nullptr, &ProfileTool::GetExecTimeMax},
    {TR_RESULT_PROFILE_FOUND, "Profile Found", Writer::INT, When::ALWAYS, When::ALWAYS,
     TT_PROFILE_LINE, &R::profileFound},
    {TR_RESULT_FIT_QUALITY, "Average Error", Writer::DISTANCE, When::FOUND, When::FOUND,
     TT_PROFILE_LINE, nullptr, &R::fitQuality},

    {TR_RESULT_LINE_MID_POINT, "Mid Point", Writer::POINT, When::LINE, When::LINE, TT_PROFILE_LINE,
     nullptr, nullptr, &R::lineMidPoint},
    {TR_RESULT_LINE_START_POINT, "Start Point", Writer::POINT, When::LINE, When::LINE,
     TT_PROFILE_LINE, nullptr, nullptr, &R::lineStartPoint},
    {TR_RESULT_LINE_END_POINT, "End Point", Writer::POINT, When::LINE, When::LINE, TT_PROFILE_LINE,
     nullptr, nullptr, &R::lineEndPoint},
    {TR_RESULT_LINE_ANGLE_DEGREES, "Angle", Writer::ANGLE, When::LINE, When::LINE, TT_PROFILE_LINE,
     nullptr, &R::lineAngleDegrees},
    {TR_RESULT_LINE_LENGTH, "Length", Writer::DISTANCE, When::LINE, When::LINE, TT_PROFILE_LINE,
     nullptr, &R::lineLength},
    {TR_RESULT_LINE_WORST_POINT_DISTANCE, "Worst Point Distance", Writer::DISTANCE, When::LINE,
     When::LINE, TT_PROFILE_LINE, nullptr, &R::lineWorstPointDistance},
    {TR_RESULT_LINE_WORST_POINT, "Worst Point", Writer::POINT, When::LINE, When::LINE,
     TT_PROFILE_LINE, nullptr, nullptr, &R::lineWorstPoint},

    {TR_RESULT_CIRCLE_CENTER, "Center", Writer::POINT, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, nullptr, &R::circleCenter},
    {TR_RESULT_CIRCLE_RADIUS, "Radius", Writer::DISTANCE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleRadius},
    {TR_RESULT_CIRCLE_START_ANGLE_DEGREES, "Start Angle", Writer::ANGLE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleStartAngleDegrees},
    {TR_RESULT_CIRCLE_END_ANGLE_DEGREES, "End Angle", Writer::ANGLE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleEndAngleDegrees},
    {TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES, "Arc Angle", Writer::ANGLE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleArcAngleDegrees},
    {TR_RESULT_CIRCLE_ARC_LENGTH, "Arc Length", Writer::DISTANCE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleArcLength},
    {TR_RESULT_CIRCLE_CIRCUMFERENCE, "Circumference", Writer::DISTANCE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleCircumference},
    {TR_RESULT_CIRCLE_MIN_RADIUS, "Min Radius", Writer::DISTANCE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleMinRadius},
    {TR_RESULT_CIRCLE_MAX_RADIUS, "Max Radius", Writer::DISTANCE, When::CIRCLE, When::CIRCLE,
     TT_PROFILE_CIRCLE, nullptr, &R::circleMaxRadius},
    {TR_RESULT_CIRCLE_MIN_RADIUS_POINT, "Min Radius Point", Writer::POINT, When::CIRCLE,
     When::CIRCLE, TT_PROFILE_CIRCLE, nullptr, nullptr, &R::circleMinRadiusPoint},
    {TR_RESULT_CIRCLE_MAX_RADIUS_POINT, "Max Radius Point", Writer::POINT, When::CIRCLE,
     When::CIRCLE, TT_PROFILE_CIRCLE, nullptr, nullptr, &R::circleMaxRadiusPoint},
};

// SUCCEEDED ends in the default branch and answers true, because the success test is made by
// storeRow(). As a text condition it would therefore act like ALWAYS; no row uses it there.
bool holds(When when, const ProfileToolResults& results)
{
    const bool found = results.profileFound != 0;
    switch (when) {
        case When::FOUND: return found;
        // The kind of fit is taken from the results being written, not from the item's m_toolType,
        // which was set once at construction.
        case When::LINE: return found && results.toolType == PROFILE_LINE_DETECT;
        case When::CIRCLE: return found && results.toolType == PROFILE_CIRCLE_DETECT;
        default: return true;
    }
}

// The row's float: a result, or a statistic (taken to single precision).
float numberOf(const Row& row, const ProfileTool& tool, const ProfileToolResults& results)
{
    // The statistic is tested first because such rows leave number null. A FLOAT row without a
    // statistic must set number.
    if (row.statistic != nullptr) {
        return (tool.*row.statistic)();
    }
    return results.*row.number;
}

}  // namespace

CommToolDataProfile::CommToolDataProfile(ProfileTool* tool)
    : CommToolDataConvertingItem("CommToolDataProfile", true), m_tool(tool)
{
    // A missing tool or missing parameters count as a line tool. The parameters are read only
    // here, so a later change of their toolType does not reach m_toolType.
    const bool circle = tool != nullptr && tool->GetParamsPtr() != nullptr &&
                        tool->GetParamsPtr()->toolType == PROFILE_CIRCLE_DETECT;
    m_toolType = circle ? TT_PROFILE_CIRCLE : TT_PROFILE_LINE;
}

bool CommToolDataProfile::writeDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                         const TY_COMM_TOOL_TOOL_DATA& directive,
                                         const RwcConverter& converter)
{
    const Row* row = findRowById(kRows, directive.id);
    // The two conditions are kept apart: a known id without a tool writes nothing, not even a
    // label or delimiter, yet still answers true, since the id itself is not at fault.
    if (row != nullptr && m_tool != nullptr) {
        writeRow(buffer, format, *row, converter);
    }
    return row != nullptr;
}

bool CommToolDataProfile::storeDirective(const TY_COMM_TOOL_TOOL_DATA& directive,
                                         const RwcConverter& converter)
{
    const Row* row = findRowById(kRows, directive.id);
    // As in writeDirective(), a known id without a tool answers true. Nothing is stored then, so
    // the registers keep what they held.
    if (row != nullptr && m_tool != nullptr) {
        storeRow(*row, directive.location, converter);
    }
    return row != nullptr;
}

// Needs a tool whose GetResultsPtr() is not null; writeDirective() checks only the tool.
void CommToolDataProfile::writeRow(CommToolBuffer* buffer, CommToolDataFormat* format,
                                   const Row& row, const RwcConverter& converter) const
{
    const ProfileToolResults& results = *m_tool->GetResultsPtr();
    // A value that does not hold leaves its field empty but does not drop it. With a line profile,
    // the circle's "Center" still gives label and delimiter with nothing between, so the fields
    // after it keep their place in the record.
    const bool valid = holds(row.text, results);
    switch (row.writer) {
        case Writer::INT:
            addLabel(buffer, format, row.label);
            if (valid) {
                buffer->add_ascii_int(results.*row.whole);
            }
            addDelimiter(buffer, format);
            break;
        case Writer::FLOAT:
            addLabel(buffer, format, row.label);
            if (valid) {
                buffer->add_ascii_float_1d(numberOf(row, *m_tool, results));
            }
            addDelimiter(buffer, format);
            break;
        // For distances and angles the valid flag is passed down, and the helper decides what an
        // invalid field looks like.
        case Writer::DISTANCE:
            writeProfileDistance(buffer, format, row.label, results.*row.number, converter, valid);
            break;
        case Writer::POINT:
            writeProfilePoint(buffer, format, row.label, results.*row.point, converter, valid);
            break;
        case Writer::ANGLE:
            // The item's own converter, as for every item's angles.
            writeAngle(buffer, format, row.label, results.*row.number, row.angleType, row.id, false,
                       valid);
            break;
    }
}

void CommToolDataProfile::writeProfileDistance(CommToolBuffer* buffer,
                                               const CommToolDataFormat* format, const char* label,
                                               float pixels, const RwcConverter& converter,
                                               bool valid) const
{
    // The delimiter is added separately and whether or not the distance is valid.
    addDistanceField(buffer, format, label, pixels, converter, valid);
    addDelimiter(buffer, format);
}

void CommToolDataProfile::writeProfilePoint(CommToolBuffer* buffer,
                                            const CommToolDataFormat* format, const char* label,
                                            const Point& point, const RwcConverter& converter,
                                            bool valid) const
{
    // The unit text is the item's own copy's location unit, the value the
    // fresh copy's conversion: the two can disagree after the camera file's
    // converter changed.
    addLabel(buffer, format, label, UNIT_LABEL_LOCATION);
    // Converts only a point that holds; after a failed fit the stored coordinates are not touched.
    if (valid) {
        buffer->add_ascii_point(locationToRwc(point, converter));
    }
    addDelimiter(buffer, format);
}

// The converter changes x and y in place, so it is given copies, and the tool's results stay in
// pixels for the next directive that reads them.
Point CommToolDataProfile::locationToRwc(const Point& point, const RwcConverter& converter)
{
    float x = static_cast<float>(point.x);
    float y = static_cast<float>(point.y);
    converter.locationToRwc(x, y);
    return Point{x, y};
}

// Stores in every case, valid or not. An invalid value overwrites its registers with 0, so the PLC
// program does not go on reading the number of an earlier run.
void CommToolDataProfile::storeRow(const Row& row, int location,
                                   const RwcConverter& converter) const
{
    const ProfileToolResults& results = *m_tool->GetResultsPtr();
    // Stricter than the text: with profileFound 1, a line fit and success 0, "Length" is written
    // as text but stored as 0. With success 1 it is stored, while "Radius" is still 0 because the
    // fit is not a circle. ALWAYS is tested first so that the success flag and "Profile Found" get
    // through after a failed run.
    const bool valid =
        row.plc == When::ALWAYS || (results.success != 0 && holds(row.plc, results));
    switch (row.writer) {
        case Writer::INT:
            // Passing through uint32_t keeps a negative result's 32-bit pattern where unsigned
            // long is wider.
            PutPlcData(location, static_cast<unsigned long>(static_cast<uint32_t>(results.*row.whole)),
                       valid);
            break;
        case Writer::FLOAT:
            PutPlcData(location, numberOf(row, *m_tool, results), valid);
            break;
        case Writer::DISTANCE:
            // The conversion runs even when the value is not valid; the result is then dropped in
            // favour of 0.
            PutPlcData(location, converter.distanceToRwc(results.*row.number), valid);
            break;
        case Writer::POINT:
            // Takes two table words, x at location and y at location + 1, so the next directive's
            // location must leave room for both.
            PutPlcData(location, locationToRwc(results.*row.point, converter), valid);
            break;
        // Uses the converter handed in by the walk, whereas the text of the same angle goes
        // through writeAngle() and the item's own converter.
        case Writer::ANGLE:
            PutPlcData(location,
                       angularResultToRWC(converter, results.*row.number, row.angleType, row.id,
                                          false),
                       valid);
            break;
    }
}

}  // namespace lmsx
