// The geometric-find result item.
#include "tools/output/CommToolDataGeo.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Apart from success and execution time, each row needs its case in itemValue, and the format must
// fit the value built there: INT goes with ofInt, POINT with ofPoint, the ANGLE and FLOAT formats
// with ofFloat. The six match lists are the rows with a list layout: locations are JOINED, the
// number lists BLANK_SEPARATED. The seven best-match rows carry LISTED because six of their
// getters read element 0 of the match list, which exists only when the list is not empty.
constexpr RecordRow kGeoRows[] = {
    kSuccessRow,
    executionTimeRow(W::SUCCEEDED),
    {TR_RESULT_MATCH_COUNT, "Match Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_MIN_MATCH_PERCENT, "Min Match Percent", UNIT_LABEL_NONE, F::INT, W::FOUND,
     W::READABLE},
    {TR_RESULT_MAX_MATCH_PERCENT, "Max Match Percent", UNIT_LABEL_NONE, F::INT, W::FOUND,
     W::READABLE},
    {TR_RESULT_MATCH_LOCATIONS, "Match Locations", UNIT_LABEL_LOCATION, F::POINT, W::ALWAYS,
     W::READABLE, L::JOINED},
    {TR_RESULT_MATCH_ANGLES, "Match Angles", UNIT_LABEL_NONE, F::ANGLE_2D, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_MATCH_PERCENTS, "Match Percents", UNIT_LABEL_NONE, F::FLOAT_2D, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_MATCH_SCALES, "Match Scales", UNIT_LABEL_NONE, F::FLOAT_2D, W::ALWAYS, W::READABLE,
     L::BLANK_SEPARATED},
    {TR_RESULT_MATCH_EXTRA_EDGES, "Match Extra Edges", UNIT_LABEL_NONE, F::INT, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_MATCH_MISSING_EDGES, "Match Missing Edges", UNIT_LABEL_NONE, F::INT, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_ROTATION_ORIGIN, "Rotation Origin", UNIT_LABEL_LOCATION, F::POINT, W::FOUND,
     W::READABLE},
    {TR_RESULT_BEST_MATCH_ROTATION, "Best Match Rotation", UNIT_LABEL_NONE, F::ANGLE_2D,
     W::LISTED, W::READABLE},
    {TR_RESULT_BEST_MATCH_LOCATION_POINT, "Best Match Location Point", UNIT_LABEL_LOCATION,
     F::POINT, W::LISTED, W::READABLE},
    {TR_RESULT_BEST_MATCH_OFFSET_POINT, "Best Match Offset", UNIT_LABEL_LOCATION, F::POINT,
     W::LISTED, W::READABLE},
    {TR_RESULT_BEST_MATCH_PERCENT, "Best Match Percent", UNIT_LABEL_NONE, F::FLOAT_2D, W::LISTED,
     W::READABLE},
    {TR_RESULT_BEST_MATCH_SCALE, "Best Match Scale", UNIT_LABEL_NONE, F::FLOAT_2D, W::LISTED,
     W::READABLE},
    {TR_RESULT_BEST_MATCH_EXTRA_EDGES, "Best Match Extra Edges", UNIT_LABEL_NONE, F::INT,
     W::LISTED, W::READABLE},
    {TR_RESULT_BEST_MATCH_MISSING_EDGES, "Best Match Missing Edges", UNIT_LABEL_NONE, F::INT,
     W::LISTED, W::READABLE},
    {TR_RESULT_THRESHOLD_LEVEL, "Threshold Level", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_ANGULAR_RESOLUTION, "Angular Resolution", UNIT_LABEL_NONE, F::ANGLE_2D,
     W::SUCCEEDED, W::SUCCEEDED},
    {TR_RESULT_MIN_SCALE_USED, "Minimum Scale Used", UNIT_LABEL_NONE, F::FLOAT_1D, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_MAX_SCALE_USED, "Maximum Scale Used", UNIT_LABEL_NONE, F::FLOAT_1D, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_MAX_TIME_EXCEEDED, "Time Limit Exceeded", UNIT_LABEL_NONE, F::INT, W::ALWAYS,
     W::SUCCEEDED},
};

}  // namespace

// The tool type and the class name go to the base together with the three records, which this
// class reads only through the base's pointers.
CommToolDataGeo::CommToolDataGeo(const TY_GEO_TOOL_PARAMS* params,
                                 const TY_GEO_TOOL_RESULTS* results,
                                 const TY_GEO_TOOL_STATS* stats)
    : CommToolDataSearchRecords(TT_GEO, "CommToolDataGeo", params, results, stats)
{
}

const Point& CommToolDataGeo::GetGeoMatchLocations(int i)
{
    // match(i) indexes the list unchecked, so i must be below the list size; x and y are passed as
    // a pair because they are converted into one scratch point.
    return scratchLocation(match(i).x, match(i).y);
}

float CommToolDataGeo::GetGeoMatchAngles(int i) const
{
    // The angle is handed over with the id of the directive it answers, so this getter suits the
    // list of angles only; the best match has its own.
    return convertedAngle(match(i).angle, TR_RESULT_MATCH_ANGLES);
}

const Point& CommToolDataGeo::GetRotationOrigin()
{
    // The origin comes from the relative transform and not from the match list, so reading it does
    // not need an element in the list.
    const TY_TRANS_ROT_DATA& transRot = m_results->relative_trans_rot;
    return scratchLocation(transRot.rotation_origin_x, transRot.rotation_origin_y);
}

float CommToolDataGeo::GetBestMatchRotation() const
{
    // The other getters that read the first match reuse the element getters with index 0. This one
    // cannot, since GetGeoMatchAngles would pass the id of the angle list to convertedAngle
    // instead of the best match's own.
    return convertedAngle(match(0).angle, TR_RESULT_BEST_MATCH_ROTATION);
}

const Point& CommToolDataGeo::GetBestMatchOffset()
{
    // An offset is a difference between positions, so it takes scratchOffset and not
    // scratchLocation. Moving the origin changes a position but not an offset: from 10 to 14 is 4
    // wherever zero lies.
    return scratchOffset(m_results->best_match_offset_x, m_results->best_match_offset_y);
}

std::span<const RecordRow> CommToolDataGeo::rows() const { return kGeoRows; }

// i counts only for the six match lists; the other cases ignore it. The best match is simply
// element 0: with match percents 91 and 84, the best-match percent is 91, and the percent list
// gives 84 for i = 1. The order in which the tool fills the list therefore decides what is
// reported as best.
RecordValue CommToolDataGeo::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int i)
{
    using V = RecordValue;
    switch (id) {
        case TR_RESULT_MATCH_COUNT: return V::ofInt(GetMatchCount());
        case TR_RESULT_MIN_MATCH_PERCENT: return V::ofInt(GetMinMatchPercent());
        case TR_RESULT_MAX_MATCH_PERCENT: return V::ofInt(GetMaxMatchPercent());
        case TR_RESULT_MATCH_LOCATIONS: return V::ofPoint(GetGeoMatchLocations(i));
        case TR_RESULT_MATCH_ANGLES: return V::ofFloat(GetGeoMatchAngles(i));
        case TR_RESULT_MATCH_PERCENTS: return V::ofFloat(GetGeoMatchPercents(i));
        case TR_RESULT_MATCH_SCALES: return V::ofFloat(GetGeoMatchScales(i));
        case TR_RESULT_MATCH_EXTRA_EDGES: return V::ofInt(GetGeoMatchExtraEdges(i));
        case TR_RESULT_MATCH_MISSING_EDGES: return V::ofInt(GetGeoMatchMissingEdges(i));
        case TR_RESULT_ROTATION_ORIGIN: return V::ofPoint(GetRotationOrigin());
        case TR_RESULT_BEST_MATCH_ROTATION: return V::ofFloat(GetBestMatchRotation());
        case TR_RESULT_BEST_MATCH_LOCATION_POINT: return V::ofPoint(GetBestMatchLocationPoint());
        // Taken from the result record's own offset fields, unlike the other best-match values,
        // which come from element 0.
        case TR_RESULT_BEST_MATCH_OFFSET_POINT: return V::ofPoint(GetBestMatchOffset());
        case TR_RESULT_BEST_MATCH_PERCENT: return V::ofFloat(GetBestMatchPercent());
        case TR_RESULT_BEST_MATCH_SCALE: return V::ofFloat(GetBestMatchScale());
        case TR_RESULT_BEST_MATCH_EXTRA_EDGES: return V::ofInt(GetBestMatchExtraEdges());
        case TR_RESULT_BEST_MATCH_MISSING_EDGES: return V::ofInt(GetBestMatchMissingEdges());
        case TR_RESULT_THRESHOLD_LEVEL: return V::ofInt(GetThresholdLevel());
        // Passed on as the record holds it, without the convertedAngle step that the match angles
        // go through.
        case TR_RESULT_ANGULAR_RESOLUTION: return V::ofFloat(GetAngularResolution());
        case TR_RESULT_MIN_SCALE_USED: return V::ofFloat(GetMinScaleUsed());
        case TR_RESULT_MAX_SCALE_USED: return V::ofFloat(GetMaxScaleUsed());
        case TR_RESULT_MAX_TIME_EXCEEDED: return V::ofInt(GetMaxTimeExceeded());
        // Success and execution time have rows but no case here, so asking for them through this
        // method gives the empty value.
        default: return V{};
    }
}

}  // namespace lmsx
