// The object result item.
#include "tools/output/CommToolDataObject.h"

namespace lmsx {

namespace {

using namespace record_rows;

// Widths are written in the converter's own rounded text.
constexpr RecordRow kObjectRows[] = {
    kSuccessRow,
    executionTimeRow(W::SUCCEEDED),
    {TR_RESULT_BRIGHT_OBJECT_COUNT, "Bright Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_DARK_OBJECT_COUNT, "Dark Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_TOTAL_OBJECT_COUNT, "Total Object Count", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH, "Min Bright Object Width", UNIT_LABEL_DISTANCE,
     F::CONVERTED, W::BRIGHT, W::BRIGHT},
    {TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH, "Max Bright Object Width", UNIT_LABEL_DISTANCE,
     F::CONVERTED, W::BRIGHT, W::BRIGHT},
    {TR_RESULT_MIN_DARK_OBJECT_WIDTH, "Min Dark Object Width", UNIT_LABEL_DISTANCE, F::CONVERTED,
     W::DARK, W::DARK},
    {TR_RESULT_MAX_DARK_OBJECT_WIDTH, "Max Dark Object Width", UNIT_LABEL_DISTANCE, F::CONVERTED,
     W::DARK, W::DARK},
    {TR_RESULT_MAX_EDGE_STRENGTH, "Max Edge Strength", UNIT_LABEL_NONE, F::INT, W::SUCCEEDED,
     W::SUCCEEDED},
    {TR_RESULT_OBJECT_WIDTHS, "Width(s)", UNIT_LABEL_DISTANCE, F::CONVERTED, W::ALWAYS,
     W::READABLE, L::BLANK_SEPARATED},
    {TR_RESULT_OBJECT_LOCATIONS, "Location(s)", UNIT_LABEL_LOCATION, F::POINT, W::ALWAYS,
     W::READABLE, L::JOINED},
};

}  // namespace

// The records are kept by pointer in the base. The getters read m_results without a test, so they
// may be called only when the results pointer is not null.
CommToolDataObject::CommToolDataObject(const TY_OBJECT_TOOL_PARAMS* params,
                                       const TY_OBJECT_TOOL_RESULTS* results,
                                       const TY_OBJECT_TOOL_STATS* stats)
    : CommToolDataRecords(TT_OBJECT, "CommToolDataObject", params, results, stats)
{
}

char* CommToolDataObject::GetMinBrightObjectWidth(char* text) const
{
    // The raw width is converted here directly. Passing the float getter's value instead would
    // convert it twice.
    return rwc.distanceToRwc(m_results->min_bright_object_width, true, text);
}

char* CommToolDataObject::GetMaxBrightObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->max_bright_object_width, true, text);
}

char* CommToolDataObject::GetMinDarkObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->min_dark_object_width, true, text);
}

char* CommToolDataObject::GetMaxDarkObjectWidth(char* text) const
{
    return rwc.distanceToRwc(m_results->max_dark_object_width, true, text);
}

// The index counts from 0 and must be below the size of the objects list; it is not the total
// object count that bounds the memory.
char* CommToolDataObject::GetObjectWidths(int i, char* text) const
{
    return rwc.distanceToRwc(object(i).width, true, text);
}

// The returned point is overwritten by the next location call, so a loop over the objects must
// finish with one location before it asks for the next.
const Point& CommToolDataObject::GetObjectLocations(int i)
{
    return scratchLocation(object(i).x, object(i).y);
}

std::span<const RecordRow> CommToolDataObject::rows() const { return kObjectRows; }

// Decides the two conditions that the width rows of this item name. With 0 bright and 3 dark
// objects, BRIGHT does not hold and DARK does, so a minimum or maximum is not taken from a group
// that has no objects.
bool CommToolDataObject::holds(RecordWhen when) const
{
    switch (when) {
        case RecordWhen::BRIGHT:
            return GetBrightObjectCount() > 0;
        case RecordWhen::DARK:
            return GetDarkObjectCount() > 0;
        // A further condition used in the table needs its own case here, otherwise it counts as
        // not met.
        default:
            return false;
    }
}

// The index matters for the width and location lists alone; the single results ignore it. Each id
// with a value of its own in the table needs a case here.
RecordValue CommToolDataObject::itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int i)
{
    using V = RecordValue;
    switch (id) {
        case TR_RESULT_BRIGHT_OBJECT_COUNT: return V::ofInt(GetBrightObjectCount());
        case TR_RESULT_DARK_OBJECT_COUNT: return V::ofInt(GetDarkObjectCount());
        case TR_RESULT_TOTAL_OBJECT_COUNT: return V::ofInt(GetTotalObjectCount());
        case TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH: return V::ofFloat(GetMinBrightObjectWidth());
        case TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH: return V::ofFloat(GetMaxBrightObjectWidth());
        case TR_RESULT_MIN_DARK_OBJECT_WIDTH: return V::ofFloat(GetMinDarkObjectWidth());
        case TR_RESULT_MAX_DARK_OBJECT_WIDTH: return V::ofFloat(GetMaxDarkObjectWidth());
        case TR_RESULT_MAX_EDGE_STRENGTH: return V::ofInt(GetMaxEdgeStrength());
        // Passing the index alone selects the float getter; the overload with a buffer returns
        // text.
        case TR_RESULT_OBJECT_WIDTHS: return V::ofFloat(GetObjectWidths(i));
        case TR_RESULT_OBJECT_LOCATIONS: return V::ofPoint(GetObjectLocations(i));
        default: return V{};
    }
}

}  // namespace lmsx
