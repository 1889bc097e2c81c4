// The pattern-find result item.
#include "tools/output/CommToolDataPattern.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Every id in the rows written out here has a case in itemValue(), which supplies the number; the
// row supplies the label, the format and the conditions. Add a row and its case together, since an
// id without a case gets an empty RecordValue. The last three rows are the lists, read one element
// at a time.
constexpr RecordRow kPatternRows[] = {
    kSuccessRow,
    executionTimeRow(W::SUCCEEDED),
    {TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN, "Match Acceptance Level Range Min",
     UNIT_LABEL_NONE, F::INT, W::FOUND, W::READABLE},
    {TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX, "Match Acceptance Level Range Max",
     UNIT_LABEL_NONE, F::INT, W::FOUND, W::READABLE},
    {TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL, "Toleranced Acceptance Level", UNIT_LABEL_NONE, F::INT,
     W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_ROTATION_ORIGIN, "Rotation Origin", UNIT_LABEL_LOCATION, F::POINT, W::FOUND,
     W::READABLE},
    {TR_RESULT_FIRST_MATCH_ROTATION, "First Match Rotation", UNIT_LABEL_NONE, F::ANGLE_2D,
     W::LISTED, W::READABLE},
    {TR_RESULT_FIRST_MATCH_LOCATION_POINT, "First Match Location Point", UNIT_LABEL_LOCATION,
     F::POINT, W::LISTED, W::READABLE},
    {TR_RESULT_FIRST_MATCH_NGC_VALUE, "% Match Of First Pattern Found", UNIT_LABEL_NONE,
     F::FLOAT_2D, W::LISTED, W::READABLE},
    {TR_RESULT_MATCH_COUNT, "Match Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_FIRST_MATCH_OFFSET_POINT, "First Match Offset", UNIT_LABEL_LOCATION, F::POINT,
     W::LISTED, W::READABLE},
    {TR_RESULT_PATTERN_LOCATIONS, "Pattern Location(s)", UNIT_LABEL_LOCATION, F::POINT,
     W::ALWAYS, W::READABLE, L::JOINED},
    {TR_RESULT_PATTERN_NGC_VALUES, "% Match(s) Of Pattern(s) Found", UNIT_LABEL_NONE,
     F::FLOAT_2D, W::ALWAYS, W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_PATTERN_ROTATIONS, "Pattern Rotation(s)", UNIT_LABEL_NONE, F::ANGLE_2D, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
};

}  // namespace

CommToolDataPattern::CommToolDataPattern(const TY_PATTERN_FIND_TOOL_PARAMS* params,
                                         const TY_PATTERN_FIND_TOOL_RESULTS* results,
                                         const TY_PATTERN_FIND_TOOL_STATS* stats)
    : CommToolDataSearchRecords(TT_PATTERN, "CommToolDataPattern", params, results, stats)
{
}

// The origin comes from the transformation record inside the results, not from the match list, so
// it can be read when the list is empty. m_results must not be null here.
const Point& CommToolDataPattern::GetRotationOrigin()
{
    const TY_TRANS_ROT_DATA& transRot = m_results->trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

// Counts from 0, so i = 0 is the first match, and GetFirstMatchLocationPoint() relies on that. The
// caller keeps i below the list size, and the list must not be empty even for the first match.
const Point& CommToolDataPattern::GetPatternLocations(int i)
{
    return scratchLocation(match(i).x, match(i).y);
}

float CommToolDataPattern::GetPatternRotationsValues(int i) const
{
    return convertedAngle(match(i).angle, TR_RESULT_PATTERN_ROTATIONS);
}

// Reads the same angle as GetPatternRotationsValues(0) but hands convertedAngle() its own id, so
// it does not simply forward to that getter as the first match's location and percentage do.
float CommToolDataPattern::GetFirstMatchRotation() const
{
    return convertedAngle(match(0).angle, TR_RESULT_FIRST_MATCH_ROTATION);
}

// The offset is a result of its own, not worked out from match 0. It goes through scratchOffset(),
// while positions go through scratchLocation().
const Point& CommToolDataPattern::GetFirstMatchOffsetPoint()
{
    return scratchOffset(m_results->first_match_offset_x, m_results->first_match_offset_y);
}

std::span<const RecordRow> CommToolDataPattern::rows() const { return kPatternRows; }

// Only the three PATTERN_ list ids use i. With i = 2, TR_RESULT_PATTERN_NGC_VALUES reads
// matches[2], while TR_RESULT_FIRST_MATCH_NGC_VALUE still reads matches[0].
RecordValue CommToolDataPattern::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int i)
{
    using V = RecordValue;
    switch (id) {
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN:
            return V::ofInt(GetMatchAcceptanceLevelRangeMin());
        case TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX:
            return V::ofInt(GetMatchAcceptanceLevelRangeMax());
        case TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL: return V::ofInt(GetTolerancedAcceptanceLevel());
        case TR_RESULT_ROTATION_ORIGIN: return V::ofPoint(GetRotationOrigin());
        case TR_RESULT_FIRST_MATCH_ROTATION: return V::ofFloat(GetFirstMatchRotation());
        case TR_RESULT_FIRST_MATCH_LOCATION_POINT: return V::ofPoint(GetFirstMatchLocationPoint());
        case TR_RESULT_FIRST_MATCH_NGC_VALUE: return V::ofFloat(GetFirstMatchNgcValue());
        case TR_RESULT_MATCH_COUNT: return V::ofInt(GetMatchCount());
        case TR_RESULT_FIRST_MATCH_OFFSET_POINT: return V::ofPoint(GetFirstMatchOffsetPoint());
        case TR_RESULT_PATTERN_LOCATIONS: return V::ofPoint(GetPatternLocations(i));
        case TR_RESULT_PATTERN_NGC_VALUES: return V::ofFloat(GetPatternNgcValues(i));
        case TR_RESULT_PATTERN_ROTATIONS: return V::ofFloat(GetPatternRotationsValues(i));
        // Success and execution time have no case in this switch, so asking for them here gives
        // the empty value.
        default: return V{};
    }
}

}  // namespace lmsx
