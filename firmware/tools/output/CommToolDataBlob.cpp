// The blob tool's result item: its result and statistics tables, the text
// walk and the PLC words.
#include "tools/output/CommToolDataBlob.h"

#include <cstdint>
#include <optional>

#include "script/TestConditionRange.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataHelpers.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Where a row's value comes from.
enum class Source : uint8_t {
    SUCCESS,
    EXEC_TIME,
    NUM_BLOBS,
    TOTAL_AREA,
    THRESHOLD,
    LARGEST,   // a feature of the largest blob
    SMALLEST,  // a feature of the smallest blob
    LIST,      // a feature of every blob of the list
    FILTER,    // one of the nine filter flags
    OFFSET,
    ROTATION,
    ROTATION_ORIGIN,
    EXEC_TIME_MIN,
    EXEC_TIME_MAX,
    THRESHOLD_MIN,
    THRESHOLD_MAX,
};

// The features of one blob record, in the order of the result ids.
enum Feature : uint8_t {
    AREA,
    LOCATION,
    PERIMETER,
    COMPACTNESS,
    MAJOR_AXIS_LENGTH,
    MINOR_AXIS_LENGTH,
    MAJOR_AXIS_ANGLE,
    ECCENTRICITY,
    MIN_RADIUS,
    MAX_RADIUS,
    MIN_RADIUS_POSITION,
    MAX_RADIUS_POSITION,
};

// How a value is written as text. The PLC form follows from it: points as
// points, whole numbers as unsigned words, everything else as floats (so
// the truncated list angles reach the PLC as floats).
enum class Format : uint8_t {
    INT,             // add_ascii_int
    FLOAT,           // add_ascii_float
    FLOAT_1D,        // add_ascii_float_1d
    FLOAT_NCDOT6,    // add_ascii_float_ncdot6
    FLOAT_8_6D,      // add_ascii_float_8_6d
    TRUNCATED_INT,   // toward zero, add_ascii_int
    CONVERTER_TEXT,  // the converter's own rounded text
    POINT,           // add_ascii_point
};

// When a value is written (text) or valid (PLC). Text: SUCCEEDED = the
// success flag is set, FOUND = the blob count is not 0. PLC: SUCCEEDED as
// for text, FOUND = succeeded and the count above 0. LIST: the list rule.
enum class When : uint8_t { ALWAYS, SUCCEEDED, FOUND, LIST };

}  // namespace

// One Row carries everything the two outputs need, so writeRow and storeRow need no switch over
// ids. Rows are passed around by value as well. The label points at a string literal from the
// tables, so a copied row stays valid.
struct CommToolDataBlob::Row {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    // Goes to addLabel in the text output; the PLC side does not read it.
    const char* label;
    CommToolDataUnitLabelStrategy unit;
    Source source;
    uint8_t feature;  // LARGEST, SMALLEST, LIST: the feature; FILTER: the flag
    Format format;
    When text;
    When plc;
};

namespace {

using Row = CommToolDataBlob::Row;

// Turns a bare number into a result id for ids that have no enumerator. It is constexpr so that
// the table below can stay a compile-time constant.
constexpr TY_COMM_TOOL_TOOL_DATA_ID idOf(int id) { return static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id); }

constexpr CommToolDataUnitLabelStrategy NONE = UNIT_LABEL_NONE;
constexpr CommToolDataUnitLabelStrategy DIST = UNIT_LABEL_DISTANCE;
constexpr CommToolDataUnitLabelStrategy LOC = UNIT_LABEL_LOCATION;

// The filter flags have ids but no result names.
constexpr int kFirstFilterId = 237;

// The order of these rows does not set the order of the output, because the directives do that and
// rows are looked up by id. In the filter rows the number added to kFirstFilterId and the feature
// column must agree with the flags array in valueOf. Id 240, for example, is 237 + 3 and reads
// flags[3], the major axis length flag. Rotation and the filter flags are written as text even
// with no blob, but count as valid for the PLC only when blobs were found.
constexpr Row kResultRows[] = {
    {TR_RESULT_SUCCESS, "Success", NONE, Source::SUCCESS, 0, Format::INT, When::ALWAYS, When::ALWAYS},
    {TR_RESULT_EXECUTION_TIME, "Execution Time", NONE, Source::EXEC_TIME, 0, Format::FLOAT_1D,
     When::SUCCEEDED, When::SUCCEEDED},
    {TR_RESULT_NUM_BLOBS, "Count", NONE, Source::NUM_BLOBS, 0, Format::INT, When::SUCCEEDED,
     When::SUCCEEDED},
    {TR_RESULT_TOTAL_AREA, "Total Area", NONE, Source::TOTAL_AREA, 0, Format::INT, When::FOUND,
     When::FOUND},
    {TR_RESULT_THRESHOLD, "Threshold", NONE, Source::THRESHOLD, 0, Format::INT, When::SUCCEEDED,
     When::SUCCEEDED},

    {idOf(kFirstFilterId + 0), "Filtered on Area", NONE, Source::FILTER, 0, Format::INT,
     When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 1), "Filtered on Perimeter", NONE, Source::FILTER, 1, Format::INT,
     When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 2), "Filtered on Compactness", NONE, Source::FILTER, 2, Format::INT,
     When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 3), "Filtered on Major Axis Length", NONE, Source::FILTER, 3,
     Format::INT, When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 4), "Filtered on Minor Axis Length", NONE, Source::FILTER, 4,
     Format::INT, When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 5), "Filtered on Major Axis Angle", NONE, Source::FILTER, 5,
     Format::INT, When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 6), "Filtered on Eccentricity", NONE, Source::FILTER, 6, Format::INT,
     When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 7), "Filtered on Minimum Radius", NONE, Source::FILTER, 7,
     Format::INT, When::ALWAYS, When::FOUND},
    {idOf(kFirstFilterId + 8), "Filtered on Maximum Radius", NONE, Source::FILTER, 8,
     Format::INT, When::ALWAYS, When::FOUND},

    {TR_RESULT_OFFSET, "Offset", LOC, Source::OFFSET, 0, Format::POINT, When::FOUND, When::FOUND},
    {TR_RESULT_ROTATION_BLOB, "Rotation", NONE, Source::ROTATION, 0, Format::FLOAT, When::ALWAYS,
     When::FOUND},
    {TR_RESULT_LOCATION_POINT, "Location Point", LOC, Source::ROTATION_ORIGIN, 0, Format::POINT,
     When::FOUND, When::FOUND},
};

// The features of one blob, for the largest blob, the smallest blob and
// every blob of the list (the list rows written by the list rule).
struct FeatureRow {
    Feature feature;
    // The position in ids, in labels and in the sources array of findResultRow means the same
    // thing, so the three must keep one order.
    TY_COMM_TOOL_TOOL_DATA_ID ids[3];  // largest, smallest, list
    const char* labels[3];
    CommToolDataUnitLabelStrategy unit;
    // Separate from the list format because some features differ: a single compactness uses
    // FLOAT_NCDOT6 while the list uses FLOAT_8_6D.
    Format single;  // largest and smallest
    Format list;
};

// Each entry stands for three result ids, which findResultRow expands into a Row when asked. A new
// feature needs an entry here, a Feature value and a case in featureOf.
constexpr FeatureRow kFeatureRows[] = {
    {AREA,
     {TR_RESULT_LARGEST_BLOB_AREA, TR_RESULT_SMALLEST_BLOB_AREA, TR_RESULT_AREAS},
     {"Largest Blob Area", "Smallest Blob Area", "All Blob Areas"},
     NONE, Format::INT, Format::INT},
    {LOCATION,
     {TR_RESULT_LARGEST_BLOB_LOCATION, TR_RESULT_SMALLEST_BLOB_LOCATION, TR_RESULT_LOCATIONS},
     {"Largest Location", "Smallest Location", "All Blob Locations"},
     LOC, Format::POINT, Format::POINT},
    {PERIMETER,
     {TR_RESULT_LARGEST_BLOB_PERIMETER, TR_RESULT_SMALLEST_BLOB_PERIMETER, TR_RESULT_PERIMETERS},
     {"Largest Blob Perimeter", "Smallest Blob Perimeter", "All Blob Perimeters"},
     DIST, Format::CONVERTER_TEXT, Format::CONVERTER_TEXT},
    {COMPACTNESS,
     {TR_RESULT_LARGEST_BLOB_COMPACTNESS, TR_RESULT_SMALLEST_BLOB_COMPACTNESS,
      TR_RESULT_COMPACTNESSES},
     {"Largest Blob Compactness", "Smallest Blob Compactness", "All Blob Compactnesses"},
     NONE, Format::FLOAT_NCDOT6, Format::FLOAT_8_6D},
    {MAJOR_AXIS_LENGTH,
     {TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_LENGTH, TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_LENGTH,
      TR_RESULT_MAJOR_AXIS_LENGTHS},
     {"Largest Blob Major Axis Length", "Smallest Blob Major Axis Length",
      "All Blob Major Axis Lengths"},
     DIST, Format::CONVERTER_TEXT, Format::CONVERTER_TEXT},
    {MINOR_AXIS_LENGTH,
     {TR_RESULT_LARGEST_BLOB_MINOR_AXIS_LENGTH, TR_RESULT_SMALLEST_BLOB_MINOR_AXIS_LENGTH,
      TR_RESULT_MINOR_AXIS_LENGTHS},
     {"Largest Blob Minor Axis Length", "Smallest Blob Minor Axis Length",
      "All Blob Minor Axis Lengths"},
     DIST, Format::CONVERTER_TEXT, Format::CONVERTER_TEXT},
    {MAJOR_AXIS_ANGLE,
     {TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_ANGLE, TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_ANGLE,
      TR_RESULT_MAJOR_AXIS_ANGLES},
     {"Largest Blob Major Axis Angle", "Smallest Blob Major Axis Angle",
      "All Blob Major Axis Angles"},
     NONE, Format::FLOAT_NCDOT6, Format::TRUNCATED_INT},
    {ECCENTRICITY,
     {TR_RESULT_LARGEST_BLOB_ECCENTRICITY, TR_RESULT_SMALLEST_BLOB_ECCENTRICITY,
      TR_RESULT_ECCENTRICITIES},
     {"Largest Blob Eccentricity", "Smallest Blob Eccentricity", "All Blob Eccentricities"},
     NONE, Format::FLOAT_NCDOT6, Format::FLOAT_8_6D},
    {MIN_RADIUS,
     {TR_RESULT_LARGEST_BLOB_MIN_RADIUS, TR_RESULT_SMALLEST_BLOB_MIN_RADIUS, TR_RESULT_MIN_RADII},
     {"Largest Blob Min Radius", "Smallest Blob Min Radius", "All Blob Min Radii"},
     DIST, Format::CONVERTER_TEXT, Format::CONVERTER_TEXT},
    {MAX_RADIUS,
     {TR_RESULT_LARGEST_BLOB_MAX_RADIUS, TR_RESULT_SMALLEST_BLOB_MAX_RADIUS, TR_RESULT_MAX_RADII},
     {"Largest Blob Max Radius", "Smallest Blob Max Radius", "All Blob Max Radii"},
     DIST, Format::CONVERTER_TEXT, Format::CONVERTER_TEXT},
    {MIN_RADIUS_POSITION,
     {TR_RESULT_LARGEST_BLOB_MIN_RADIUS_POSITION, TR_RESULT_SMALLEST_BLOB_MIN_RADIUS_POSITION,
      TR_RESULT_MIN_RADIUS_POSITIONS},
     {"Largest Blob Min Radius Location", "Smallest Blob Min Radius Location",
      "All Blob Min Radius Locations"},
     LOC, Format::POINT, Format::POINT},
    {MAX_RADIUS_POSITION,
     {TR_RESULT_LARGEST_BLOB_MAX_RADIUS_POSITION, TR_RESULT_SMALLEST_BLOB_MAX_RADIUS_POSITION,
      TR_RESULT_MAX_RADIUS_POSITIONS},
     {"Largest Blob Max Radius Location", "Smallest Blob Max Radius Location",
      "All Blob Max Radius Locations"},
     LOC, Format::POINT, Format::POINT},
};

// Statistics are written whatever the results say; stored valid when the
// tool succeeded.
constexpr Row kStatRows[] = {
    {TR_RESULT_EXECUTION_TIME_MIN, "Execution Time Min", NONE, Source::EXEC_TIME_MIN, 0,
     Format::FLOAT_1D, When::ALWAYS, When::SUCCEEDED},
    {TR_RESULT_EXECUTION_TIME_MAX, "Execution Time Max", NONE, Source::EXEC_TIME_MAX, 0,
     Format::FLOAT_1D, When::ALWAYS, When::SUCCEEDED},
    {TR_RESULT_THRESHOLD_MIN, "Threshold Min", NONE, Source::THRESHOLD_MIN, 0, Format::INT,
     When::ALWAYS, When::SUCCEEDED},
    {TR_RESULT_THRESHOLD_MAX, "Threshold Max", NONE, Source::THRESHOLD_MAX, 0, Format::INT,
     When::ALWAYS, When::SUCCEEDED},
};

// The result row of the id, the feature rows included.
std::optional<Row> findResultRow(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    // The plain rows are searched first, and a hit is returned as a copy.
    if (const Row* row = findRowById(kResultRows, id)) {
        return *row;
    }
    // Indexed by the same k as ids and labels: 0 is the largest blob, 1 the smallest, 2 the list.
    constexpr Source sources[] = {Source::LARGEST, Source::SMALLEST, Source::LIST};
    for (const FeatureRow& f : kFeatureRows) {
        for (int k = 0; k < 3; ++k) {
            if (f.ids[k] != id) {
                continue;
            }
            const bool list = sources[k] == Source::LIST;
            // Feature rows use one condition for both outputs, unlike some plain rows. Each output
            // still applies its own reading of FOUND and LIST.
            const When when = list ? When::LIST : When::FOUND;
            // TR_RESULT_MAJOR_AXIS_ANGLES, for example, matches at k = 2 and becomes a LIST row
            // with TRUNCATED_INT. TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_ANGLE matches at k = 0 and
            // becomes a FOUND row with FLOAT_NCDOT6.
            return Row{id, f.labels[k], f.unit, sources[k], f.feature, list ? f.list : f.single, when,
                       when};
        }
    }
    // With an unknown id the callers get no row, so neither a label, a value nor a delimiter is
    // written, and no PLC word is stored.
    return std::nullopt;
}

// The directive's type decides which table is searched, so callers use this for statistics
// directives and findResultRow for result directives.
std::optional<Row> findStatRow(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    if (const Row* row = findRowById(kStatRows, id)) {
        return *row;
    }
    return std::nullopt;
}

// Toward zero; saturated at the ends of int and 0 for NaN, which a plain
// conversion would leave undefined.
int truncateToInt(float value)
{
    // NaN is the one value that differs from itself. It has to be caught first, since it fails
    // both range tests below and would reach the cast.
    if (!(value == value)) {
        return 0;
    }
    // The bound is 2^31 because INT32_MAX itself has no exact float. The largest float below it is
    // 2147483520, which still converts.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    // The cast drops the fraction, so 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int>(value);
}

// Toward zero; negative values and NaN give 0, values beyond 2^32 - 1 the
// largest.
uint32_t truncateToUnsigned(double value)
{
    // Written as a negated test so that NaN, for which every ordered comparison is false, ends
    // here together with zero and the negative values.
    if (!(value > 0.0)) {
        return 0;
    }
    // A double holds 2^32 exactly. Anything below it, even 4294967295.5, truncates to a value that
    // fits.
    if (value >= 4294967296.0) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

CommToolDataBlob::CommToolDataBlob(TY_BLOB_TOOL_PARAMS* params, TY_BLOB_TOOL_RESULTS* results,
                                   TY_BLOB_TOOL_STATS* stats)
    : m_params(params), m_results(results), m_stats(stats)
{
    // The member is inherited, so it is assigned in the body and not in the initializer list.
    m_toolType = TT_BLOB;
}

float CommToolDataBlob::GetExecTime() const
{
    // The record counts in tenths of a millisecond: 123 becomes 12.3. Dividing by 10.0 keeps the
    // fraction even for a whole-number count.
    return static_cast<float>(m_results->execution_time / 10.0);
}

float CommToolDataBlob::angle(float degrees, TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    // The conversion is given the tool type and the result id, so callers must pass the id of the
    // result being reported and not just any angle id.
    return angularResultToRWC(rwc, degrees, TT_BLOB, id, false);
}

const Point& CommToolDataBlob::GetPositionalOffset()
{
    // An offset is a difference, not a place in the image, so each component goes through
    // offsetToRwc and not through location(). The returned reference is to tmpPoint; copy it
    // before calling another point getter.
    tmpPoint.x = rwc.offsetToRwc(static_cast<float>(m_results->rwc_offset.x));
    tmpPoint.y = rwc.offsetToRwc(static_cast<float>(m_results->rwc_offset.y));
    return tmpPoint;
}

float CommToolDataBlob::GetRotationalOffset() const
{
    return angle(m_results->trans_rot.rotation_in_degrees, TR_RESULT_ROTATION_BLOB);
}

const Point& CommToolDataBlob::GetRotationOrigin()
{
    // The origin is a place and is converted as one. Passing a temporary works because location()
    // copies it into tmpPoint before the temporary ends.
    return location(
        Point{m_results->trans_rot.rotation_origin_x, m_results->trans_rot.rotation_origin_y});
}

float CommToolDataBlob::GetExecTimeMin() const
{
    // Tenths of a millisecond again; the cast comes before the division so that the fraction is
    // kept.
    return static_cast<float>(m_stats->exec_time_min) / 10.0f;
}

float CommToolDataBlob::GetExecTimeMax() const
{
    return static_cast<float>(m_stats->exec_time_max) / 10.0f;
}

uint32_t CommToolDataBlob::GetActualThresholdMin() const
{
    // The minimum is cut to a whole number, not rounded: 127.9 gives 127.
    return truncateToUnsigned(m_stats->threshold_min);
}

uint32_t CommToolDataBlob::GetActualThresholdMax() const
{
    return truncateToUnsigned(m_stats->threshold_max);
}

const Point& CommToolDataBlob::location(const Point& point)
{
    // convertTmpPoint takes no argument and works on tmpPoint in place, so the point is copied
    // there first. The blob record itself keeps its unconverted coordinates and can be read again
    // for the next output.
    tmpPoint = point;
    convertTmpPoint();
    return tmpPoint;
}

int CommToolDataBlob::listSize() const
{
    // The count is the list's size by contract; the bound only keeps a
    // count the list does not back from reading past it.
    const int32_t n = m_results->total_number_of_blobs;
    const size_t held = m_results->blobs.size();
    // This test must come before the cast below. As a size_t, -1 would become a huge number and be
    // cut to the full list length instead of giving no records.
    if (n <= 0) {
        return 0;
    }
    // A count of 5 over a list of 3 records gives 3, and a count of 2 over the same list gives 2.
    return static_cast<size_t>(n) > held ? static_cast<int>(held) : n;
}

// One value of a row, in the member its format reads.
struct CommToolDataBlob::Value {
    // The zero defaults matter: storeValue passes on an untouched Value when a result is not
    // valid.
    int32_t i = 0;
    float f = 0.0f;
    Point p{};
};

// Serves the largest blob, the smallest blob and the list records alike, so the three convert a
// feature in the same way. Points are copied out of tmpPoint into the returned Value, so a later
// point getter cannot change them.
CommToolDataBlob::Value CommToolDataBlob::featureOf(const TY_BLOB_DATA& blob, int feature,
                                                    TY_COMM_TOOL_TOOL_DATA_ID angleId)
{
    Value v;
    switch (feature) {
        case AREA: v.i = blob.area; break;
        case LOCATION: v.p = location(blob.location); break;
        case PERIMETER: v.f = distance(blob.perimeter); break;
        case COMPACTNESS: v.f = blob.compactness; break;
        case MAJOR_AXIS_LENGTH: v.f = distance(blob.majorAxisLength); break;
        case MINOR_AXIS_LENGTH: v.f = distance(blob.minorAxisLength); break;
        // The one feature that needs the id: the same record field is reported under different ids
        // for the largest, the smallest and the list.
        case MAJOR_AXIS_ANGLE: v.f = angle(blob.majorAxisAngle, angleId); break;
        case ECCENTRICITY: v.f = blob.eccentricity; break;
        case MIN_RADIUS: v.f = distance(blob.minRadius); break;
        case MAX_RADIUS: v.f = distance(blob.maxRadius); break;
        case MIN_RADIUS_POSITION: v.p = location(blob.minRadiusPosition); break;
        // MAX_RADIUS_POSITION is handled by the default. A Feature value added without its own
        // case would therefore be reported as that position.
        default: v.p = location(blob.maxRadiusPosition); break;
    }
    return v;
}

// Fills the member that the row's format reads: i for INT, p for POINT, f for the other formats. A
// table row whose source and format disagree would output the zero default.
CommToolDataBlob::Value CommToolDataBlob::valueOf(const Row& row, int index)
{
    Value v;
    switch (row.source) {
        case Source::SUCCESS: v.i = GetSuccess(); break;
        case Source::EXEC_TIME: v.f = GetExecTime(); break;
        case Source::NUM_BLOBS: v.i = GetNumBlobs(); break;
        case Source::TOTAL_AREA: v.i = GetTotalArea(); break;
        case Source::THRESHOLD: v.i = GetActualThreshold(); break;
        case Source::LARGEST: v = featureOf(m_results->largest_blob, row.feature, row.id); break;
        case Source::SMALLEST: v = featureOf(m_results->smallest_blob, row.feature, row.id); break;
        // The index is used here alone and is not checked, so callers must keep it below
        // listSize().
        case Source::LIST: v = featureOf(nth(index), row.feature, row.id); break;
        case Source::FILTER: {
            // The order must follow the feature numbers 0 to 8 of the filter rows in kResultRows.
            // Swapping two entries would report one filter under the label of another.
            const bool flags[] = {GetFilteredOnArea(),         GetFilteredOnPerimeter(),
                                  GetFilteredOnCompactness(),  GetFilteredOnMajorAxisLength(),
                                  GetFilteredOnMinorAxisLength(), GetFilteredOnMajorAxisAngle(),
                                  GetFilteredOnEccentricity(), GetFilteredOnMinRadius(),
                                  GetFilteredOnMaxRadius()};
            v.i = flags[row.feature] ? 1 : 0;
            break;
        }
        case Source::OFFSET: v.p = GetPositionalOffset(); break;
        case Source::ROTATION: v.f = GetRotationalOffset(); break;
        case Source::ROTATION_ORIGIN: v.p = GetRotationOrigin(); break;
        // The statistics sources read m_stats without a test. Both walks look up a statistics row
        // only after checking that the record is there.
        case Source::EXEC_TIME_MIN: v.f = GetExecTimeMin(); break;
        case Source::EXEC_TIME_MAX: v.f = GetExecTimeMax(); break;
        case Source::THRESHOLD_MIN: v.i = static_cast<int32_t>(GetActualThresholdMin()); break;
        case Source::THRESHOLD_MAX: v.i = static_cast<int32_t>(GetActualThresholdMax()); break;
    }
    return v;
}

// Walks the directives in order and appends the text of each one to the buffer. Rows are looked up
// inside the switch and written after it, so results and statistics share one path through
// writeRow.
bool CommToolDataBlob::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        // Declared inside the loop so that it starts empty; a row left from the previous directive
        // would otherwise be written again.
        std::optional<Row> row;
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                addTextDirective(buffer, format, directive);
                break;
            case COMM_TOOL_EOL:
                addEol(buffer, format);
                break;
            case COMM_TOOL_RESULT:
                // Without a results record the result directives are passed over, while fixed
                // text, line ends and statistics are still written.
                if (m_results != nullptr) {
                    row = findResultRow(directive.id);
                }
                break;
            case COMM_TOOL_STAT:
                if (m_stats != nullptr) {
                    row = findStatRow(directive.id);
                }
                break;
            default:
                // Parameters and unknown types write nothing, not even a
                // delimiter.
                break;
        }
        if (row) {
            writeRow(buffer, format, *row, directive);
        }
    }
    // The walk does not stop when the buffer fills up. Overflow is asked for once, after the last
    // directive.
    return !buffer->is_overflowed();
}

void CommToolDataBlob::writeRow(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                const Row& row, const TY_COMM_TOOL_TOOL_DATA& directive)
{
    // The label and the closing delimiter are handled outside the condition, so a value that is
    // left out still keeps its field. With a blob count of 0, Total Area gives its label and
    // delimiter with nothing between them.
    addLabel(buffer, format, row.label, row.unit);
    bool written = true;
    // m_results is read only for the conditions other than ALWAYS. The statistics rows are all
    // ALWAYS in text, which lets them be written when there is no results record; a new statistics
    // row with another condition would break that.
    switch (row.text) {
        case When::ALWAYS: break;
        case When::SUCCEEDED: written = m_results->success != 0; break;
        case When::FOUND: written = m_results->total_number_of_blobs != 0; break;
        case When::LIST:
            writeVectorBlobResultToBuffer(buffer, row, directive);
            // The list has written its own elements. Leaving this true would add element 0 once
            // more, and would read a missing record when the list is empty.
            written = false;
            break;
    }
    if (written) {
        writeValue(buffer, row, 0);
    }
    addDelimiter(buffer, format);
}

void CommToolDataBlob::writeVectorBlobResultToBuffer(CommToolBuffer* buffer, const Row& row,
                                                     const TY_COMM_TOOL_TOOL_DATA& directive)
{
    // Numbers are told apart by a blank; points carry their own brackets.
    const bool separated = row.format != Format::POINT;
    const int n = listSize();
    // Tracks the first element written, not the first index. If elements 1 and 2 of the areas 10,
    // 20, 30 are selected, the text is "20 30" without a leading blank.
    bool first = true;
    for (int i = 0; i < n; ++i) {
        // The directive chooses the elements in the text output, unlike in storeRow, where its
        // number is a location.
        if (!elementSelected(directive, i)) {
            continue;
        }
        if (separated && !first) {
            buffer->add_string(" ");
        }
        writeValue(buffer, row, i);
        first = false;
    }
}

void CommToolDataBlob::writeValue(CommToolBuffer* buffer, const Row& row, int index)
{
    const Value v = valueOf(row, index);
    switch (row.format) {
        case Format::INT: buffer->add_ascii_int(v.i); break;
        case Format::FLOAT: buffer->add_ascii_float(v.f); break;
        case Format::FLOAT_1D: buffer->add_ascii_float_1d(v.f); break;
        case Format::FLOAT_NCDOT6: buffer->add_ascii_float_ncdot6(v.f); break;
        case Format::FLOAT_8_6D: buffer->add_ascii_float_8_6d(v.f); break;
        // Truncation happens at this point and not in valueOf, so the PLC path still sees the full
        // float.
        case Format::TRUNCATED_INT: buffer->add_ascii_int(truncateToInt(v.f)); break;
        case Format::CONVERTER_TEXT: addConverterText(buffer, rwc, v.f); break;
        case Format::POINT: buffer->add_ascii_point(v.p); break;
    }
}

// The PLC counterpart of add2buffer: the same directives and row lookups, but each value goes to
// the directive's own location, and invalid values are stored too instead of being left out.
void CommToolDataBlob::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        // Tested before the results pointer, so an item whose directives are all skipped does not
        // print the error below.
        if (guardedPlcSkips(directive)) {
            continue;
        }
        // Unlike the text output, this ends the whole walk, statistics and fixed text included.
        // Returning also keeps the message to one per call.
        if (m_results == nullptr) {
            conPrintf("CommToolDataBlob::StorePlcData() - ERROR:  NULL results ptr \n");
            return;
        }
        std::optional<Row> row;
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                storeTextDirective(directive);
                break;
            case COMM_TOOL_RESULT:
                row = findResultRow(directive.id);
                break;
            case COMM_TOOL_STAT:
                if (m_stats != nullptr) {
                    row = findStatRow(directive.id);
                }
                break;
            default:
                break;
        }
        if (row) {
            // m_results is known to be set by now, for statistics rows as well, because of the
            // check at the top of the loop.
            storeRow(*row, directive, m_results->success != 0);
        }
    }
}

void CommToolDataBlob::storeRow(const Row& row, const TY_COMM_TOOL_TOOL_DATA& directive,
                                bool success)
{
    switch (row.plc) {
        // Used by the success flag, which has to reach the PLC as a real value when the tool
        // failed, too.
        case When::ALWAYS: storeValue(row, directive.location, 0, true); break;
        case When::SUCCEEDED: storeValue(row, directive.location, 0, success); break;
        // With success set and a count of 0 the value is stored as invalid; with a count of 4 it
        // is valid. A failed tool makes it invalid whatever the count.
        case When::FOUND:
            storeValue(row, directive.location, 0,
                       success && m_results->total_number_of_blobs > 0);
            break;
        case When::LIST: {
            // Always from the first blob: the directive's number is the
            // location here, not an element.
            const int n = listSize();
            // A point fills two words, x and y, and a number fills one.
            const int stride = row.format == Format::POINT ? 2 : 1;
            const PlcListRun run{directive.location, directive.count, stride,
                                 PlcRunEnd::AFTER_REFUSAL, stride};
            storePlcListRun(run, [&](int i, int word) {
                // Positions past the last blob are stored as invalid, so with two blobs the third
                // position gets zeros. The i < n test also protects the read, since storeValue
                // calls valueOf only for valid values.
                storeValue(row, word, i, success && i < n);
            });
            break;
        }
    }
}

void CommToolDataBlob::storeValue(const Row& row, int location, int index, bool valid)
{
    // An invalid value is stored as zero words without being read.
    const Value v = valid ? valueOf(row, index) : Value{};
    // The argument type picks the PutPlcData overload, so the casts and the choice of member
    // decide how the words are laid out.
    switch (row.format) {
        case Format::POINT: PutPlcData(location, v.p, valid); break;
        case Format::INT:
            // The step through uint32_t keeps a negative number within 32 bits. Where unsigned
            // long has 64 bits, a direct cast of -1 would set all of them.
            PutPlcData(location, static_cast<unsigned long>(static_cast<uint32_t>(v.i)), valid);
            break;
        // Covers every float format, TRUNCATED_INT and CONVERTER_TEXT included, so an angle of
        // 12.9 is stored as 12.9 although the list text shows 12.
        default: PutPlcData(location, v.f, valid); break;
    }
}

}  // namespace lmsx
