// The blob tool's result queries, per-blob records and console dumps.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "script/TestConditionRange.h"
#include "tools/inspection/BlobTool.h"

namespace lmsx {

namespace {

// Turns blobs into rounded records and answers queries about a finished run. search calls
// copyBlobTo_TY_BLOB_DATA for its blobs; afterwards the GetResult overloads, chosen by the type of
// the value, read m_results and return false with the value untouched when there is no answer.
// Records stay in pixels and degrees, and conversion through m_converter happens at query time
// when rwc is set. Many lookups work by distance from the first id of a range, so the order of
// ids, measures and flags must agree.
constexpr int kFirstFilterFlag = 237;  // filtered_by_area ... filtered_by_max_radius: 237-245
constexpr int kLastFilterFlag = 245;

// The eight optional measures in id order (perimeter ... maximum radius).
float measureAt(const TY_BLOB_DATA& blob, int k)
{
    // k is an id's distance from the first id of its range, so these cases must keep the order of
    // the ids. GetResult passes 0 to 7, and 7 falls to the default.
    switch (k) {
    case 0: return blob.perimeter;
    case 1: return blob.compactness;
    case 2: return blob.majorAxisLength;
    case 3: return blob.minorAxisLength;
    case 4: return blob.majorAxisAngle;
    case 5: return blob.eccentricity;
    case 6: return blob.minRadius;
    default: return blob.maxRadius;
    }
}

tagFPOINT pointOf(const Point& p) { return tagFPOINT{static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

float roundBlobResult(float value)
{
    // The product is formed in float and then widened, so the rounding works on the float result.
    const double scaled = static_cast<double>(value * 100.0f);
    // Halves away from zero, as std::round, without the library call (a run
    // rounds every measure of every blob): adding 0.5 to a float's value is
    // exact in double, and floats from 2^23 on are whole already.
    const double magnitude = std::fabs(scaled);
    // Large values, infinities and NaN skip the integer cast, which has no defined result for a
    // value that does not fit. NaN is caught by being unequal to itself.
    const double rounded =
        magnitude >= 8388608.0 || magnitude != magnitude ? magnitude
                                                         : static_cast<double>(static_cast<int64_t>(magnitude + 0.5));
    // The sign was taken off for the rounding and comes back here; a tiny negative value therefore
    // returns -0.0.
    return static_cast<float>(std::copysign(rounded, scaled) / 100.0);
}

// Fills a record in the units the results use. The area, centroid and bounding box are set in any
// case, the remaining measures just when optional is set.
void copyBlobTo_TY_BLOB_DATA(const Blob& blob, TY_BLOB_DATA& data, bool optional)
{
    // Clearing first means that a reused record keeps nothing from before when the optional part
    // is skipped.
    data = TY_BLOB_DATA{};
    data.area = static_cast<int32_t>(blob.area);
    data.location.x = roundBlobResult(blob.centroidX);
    data.location.y = roundBlobResult(blob.centroidY);
    // The order is left, top, right, bottom; printBlob reads the pairs as two corners.
    data.boundingBox[0] = static_cast<float>(blob.minColumn);
    data.boundingBox[1] = static_cast<float>(blob.minRow);
    data.boundingBox[2] = static_cast<float>(blob.maxColumn);
    data.boundingBox[3] = static_cast<float>(blob.maxRow);
    if (!optional)
        return;
    data.perimeter = roundBlobResult(blob.perimeter);
    // The ratio is reported as a percentage, so 0.785 becomes 78.5. filtersOf divides its limits
    // by 100 to match.
    data.compactness = roundBlobResult(blob.compactness * 100.0f);
    data.majorAxisLength = roundBlobResult(blob.majorAxisLength);
    data.minorAxisLength = roundBlobResult(blob.minorAxisLength);
    // Radians to degrees, the reverse of what filtersOf does to the angle limits: 1.5708 is
    // reported as 90.
    data.majorAxisAngle = roundBlobResult(blob.majorAxisAngle * 57.295776f);
    data.eccentricity = roundBlobResult(blob.eccentricity);
    data.minRadius = roundBlobResult(blob.minRadius);
    data.maxRadius = roundBlobResult(blob.maxRadius);
    // The radius points are widened without rounding, unlike the centroid.
    data.minRadiusPosition =
        Point{static_cast<double>(blob.minRadiusPoint.x), static_cast<double>(blob.minRadiusPoint.y)};
    data.maxRadiusPosition =
        Point{static_cast<double>(blob.maxRadiusPoint.x), static_cast<double>(blob.maxRadiusPoint.y)};
}

// Answers in stages, each needing more of the run. Success and status are available after a failed
// run, counts and threshold need success, and the areas need at least one blob.
bool BlobTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index)
{
    const TY_BLOB_TOOL_RESULTS& r = m_results;
    switch (id) {
    case TR_RESULT_SUCCESS:
        value = r.success;
        return true;
    case TR_RESULT_STATUS:
        value = r.status;
        return true;
    default:
        break;
    }
    if (r.success == 0)
        return false;
    switch (id) {
    case TR_RESULT_NUM_BLOBS:
        value = r.total_number_of_blobs;
        return true;
    case TR_RESULT_TOTAL_AREA:
        value = r.total_area_for_all_blobs;
        return true;
    case TR_RESULT_THRESHOLD:
        value = r.actual_threshold;
        return true;
    default:
        break;
    }
    // Without blobs the largest and smallest records were not filled by the search, so they must
    // not be reported.
    const int count = static_cast<int>(r.blobs.size());
    if (count == 0)
        return false;
    switch (id) {
    case TR_RESULT_LARGEST_BLOB_AREA:
        value = r.largest_blob.area;
        return true;
    case TR_RESULT_SMALLEST_BLOB_AREA:
        value = r.smallest_blob.area;
        return true;
    default:
        break;
    }
    // The index is tested before the id, so an unknown id with an index out of range returns false
    // without the message below.
    if (index < 0 || index >= count)
        return false;
    if (id == TR_RESULT_AREAS) {
        value = r.blobs[static_cast<size_t>(index)].area;
        return true;
    }
    printInvalidResult("ERROR BlobTool::GetResult() - Invalid int result id: %d (%s) \n", TT_BLOB, id);
    return false;
}

// Serves the execution time, the measures of the largest, the smallest or an indexed blob, and the
// rotation. Only the indexed measures look at index.
bool BlobTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc)
{
    const TY_BLOB_TOOL_RESULTS& r = m_results;
    if (r.success == 0)
        return false;
    if (id == TR_RESULT_EXECUTION_TIME) {
        // The stored time is divided by ten as a double, so 125 is returned as 12.5.
        value = static_cast<float>(r.execution_time / 10.0);
        return true;
    }
    if (r.blobs.empty())
        return false;
    const int n = static_cast<int>(id);
    const TY_BLOB_DATA* blob = nullptr;
    int k = 0;
    // The three ranges list the measures in the same order, so one offset serves them all. The
    // third id of any range gives k = 2, the major axis length.
    if (n >= TR_RESULT_LARGEST_BLOB_PERIMETER && n <= TR_RESULT_LARGEST_BLOB_MAX_RADIUS) {
        blob = &r.largest_blob;
        k = n - TR_RESULT_LARGEST_BLOB_PERIMETER;
    } else if (n >= TR_RESULT_SMALLEST_BLOB_PERIMETER && n <= TR_RESULT_SMALLEST_BLOB_MAX_RADIUS) {
        blob = &r.smallest_blob;
        k = n - TR_RESULT_SMALLEST_BLOB_PERIMETER;
    } else if (n >= TR_RESULT_PERIMETERS && n <= TR_RESULT_MAX_RADII) {
        // A negative index must be refused before the cast, which would turn it into a huge
        // unsigned number.
        if (index < 0 || static_cast<size_t>(index) >= r.blobs.size())
            return false;
        blob = &r.blobs[static_cast<size_t>(index)];
        k = n - TR_RESULT_PERIMETERS;
    }
    if (blob != nullptr) {
        float v = measureAt(*blob, k);
        if (rwc) {
            // Angles and lengths convert differently: k = 4 goes through the angular conversion,
            // while the perimeter, axis lengths and radii are scaled as distances.
            if (k == 4)
                v = angularResultToRWC(m_converter, v, TT_BLOB, id, false);
            else if (k != 1 && k != 5)  // compactness and eccentricity are ratios
                v = m_converter.distanceToRwc(v);
        }
        value = v;
        return true;
    }
    // TR_RESULT_ROTATION prints a message but is still answered with the rotation, like
    // TR_RESULT_ROTATION_BLOB. Other ids that get this far are refused.
    if (id == TR_RESULT_ROTATION) {
        std::printf("BlobTool::GetResult unexpected result id (%d)\n", n);
    } else if (id != TR_RESULT_ROTATION_BLOB) {
        printInvalidResult("ERROR BlobTool::GetResult() - Invalid float result id: %d (%s)\n", TT_BLOB, id);
        return false;
    }
    float v = r.trans_rot.rotation_in_degrees;
    if (rwc)
        v = angularResultToRWC(m_converter, v, TT_BLOB, id, false);
    value = v;
    return true;
}

// Works on a local point and writes value at the end, so a refused id leaves the caller's point
// alone.
bool BlobTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    const TY_BLOB_TOOL_RESULTS& r = m_results;
    if (r.success == 0 || r.blobs.empty())
        return false;
    // The index is checked once here, ahead of the switch, so the three indexed cases below can
    // subscript directly. The other ids ignore it.
    const bool indexed = id == TR_RESULT_LOCATIONS || id == TR_RESULT_MIN_RADIUS_POSITIONS ||
                         id == TR_RESULT_MAX_RADIUS_POSITIONS;
    if (indexed && (index < 0 || static_cast<size_t>(index) >= r.blobs.size()))
        return false;
    tagFPOINT p;
    switch (id) {
    case TR_RESULT_LARGEST_BLOB_LOCATION: p = pointOf(r.largest_blob.location); break;
    case TR_RESULT_SMALLEST_BLOB_LOCATION: p = pointOf(r.smallest_blob.location); break;
    case TR_RESULT_LARGEST_BLOB_MIN_RADIUS_POSITION: p = pointOf(r.largest_blob.minRadiusPosition); break;
    case TR_RESULT_LARGEST_BLOB_MAX_RADIUS_POSITION: p = pointOf(r.largest_blob.maxRadiusPosition); break;
    case TR_RESULT_SMALLEST_BLOB_MIN_RADIUS_POSITION: p = pointOf(r.smallest_blob.minRadiusPosition); break;
    case TR_RESULT_SMALLEST_BLOB_MAX_RADIUS_POSITION: p = pointOf(r.smallest_blob.maxRadiusPosition); break;
    case TR_RESULT_LOCATIONS: p = pointOf(r.blobs[static_cast<size_t>(index)].location); break;
    case TR_RESULT_MIN_RADIUS_POSITIONS: p = pointOf(r.blobs[static_cast<size_t>(index)].minRadiusPosition); break;
    case TR_RESULT_MAX_RADIUS_POSITIONS: p = pointOf(r.blobs[static_cast<size_t>(index)].maxRadiusPosition); break;
    // The rotation origin is where locate stored the position of the first sorted blob.
    case TR_RESULT_LOCATION_POINT:
        p = tagFPOINT{static_cast<float>(r.trans_rot.rotation_origin_x),
                      static_cast<float>(r.trans_rot.rotation_origin_y)};
        break;
    // An offset is a difference between points, not a position, so its parts are converted one by
    // one with offsetToRwc. It returns here to stay clear of the location conversion below.
    case TR_RESULT_OFFSET:
        p = pointOf(r.rwc_offset);
        if (rwc) {
            p.x = m_converter.offsetToRwc(p.x);
            p.y = m_converter.offsetToRwc(p.y);
        }
        value = p;
        return true;
    default:
        printInvalidResult("ERROR BlobTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_BLOB, id);
        return false;
    }
    // x and y are converted together and in place, for the ids that name a position.
    if (rwc)
        m_converter.locationToRwc(p.x, p.y);
    value = p;
    return true;
}

// Tells whether a filter removed blobs. The id is checked before success, so a wrong id is
// reported even after a failed run; the index is not used.
bool BlobTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, bool& value, int)
{
    const TY_BLOB_TOOL_RESULTS& r = m_results;
    const int n = static_cast<int>(id);
    if (n < kFirstFilterFlag || n > kLastFilterFlag) {
        printInvalidResult("ERROR BlobTool::GetResult() - Invalid bool result id: %d (%s) \n", TT_BLOB, id);
        return false;
    }
    if (r.success == 0)
        return false;
    // The entries must follow the id order from kFirstFilterFlag on: id 239 reads flags[2], the
    // compactness filter.
    const bool flags[] = {r.filtered_by_area,           r.filtered_by_perimeter,
                          r.filtered_by_compactness,    r.filtered_by_major_axis_length,
                          r.filtered_by_minor_axis_length, r.filtered_by_major_axis_angle,
                          r.filtered_by_eccentricity,   r.filtered_by_min_radius,
                          r.filtered_by_max_radius};
    value = flags[n - kFirstFilterFlag];
    return true;
}

// Gives the number of records for an id in the array range. It does not ask for success: a run
// without records returns true with size 0. For other ids size is 0 and the result is false.
bool BlobTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    size = 0;
    if (id < TR_RESULT_AREAS || id > TR_RESULT_MAX_RADIUS_POSITIONS) {
        std::printf("ERROR BlobTool::GetArraySize() - Result is not an array \n");
        return false;
    }
    size = static_cast<int>(m_results.blobs.size());
    return true;
}

// Returns 0 when a location was found and 1 when not, the reverse of the bool queries. Even on
// failure, location has been reset and transRot set to the stored relocation pointer.
int BlobTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                                 bool useReference)
{
    location = Point{};
    transRot = m_results.measure_reloc;
    const Point& ref = m_params.reference_point;
    // The reference point comes from the parameters, so this path needs no successful run and
    // ignores which.
    if (useReference) {
        location = Point{ref.x, ref.y};
        return 0;
    }
    const std::vector<TY_BLOB_DATA>& blobs = m_results.blobs;
    if (m_results.success == 0 || blobs.empty())
        return 1;
    const Point* p = nullptr;
    // 0, 1 and 2 select the smallest blob, the largest blob and the reference point; from 101 on,
    // the records are counted in sorted order. So 101 is blobs[0] and 103 is blobs[2]. Testing for
    // 101 first keeps the unsigned subtraction from wrapping. Values from 3 to 100, or past the
    // last record, leave p null and return 1.
    if (which == 0)
        p = &m_results.smallest_blob.location;
    else if (which == 1)
        p = &m_results.largest_blob.location;
    else if (which == 2)
        p = &ref;
    else if (which >= 101 && which - 101 < blobs.size())
        p = &blobs[which - 101].location;
    if (p == nullptr)
        return 1;
    location = Point{p->x, p->y};
    return 0;
}

// Prints the parameters as they are set, followed by the transform built from the argument, not
// the one of the last run.
void BlobTool::printInputs(const TY_TRANS_ROT_DATA& transRot) const
{
    const TY_BLOB_TOOL_PARAMS& p = m_params;
    // The casts here and below make the arguments fit the format, since printf cannot check or
    // convert the types it is passed.
    std::printf("min_blob_size ---------- %ld px\n", static_cast<long>(p.min_blob_size));
    std::printf("max_blob_size ---------- %ld px\n", static_cast<long>(p.max_blob_size));
    std::printf("threshold -------------- %ld\n", static_cast<long>(p.threshold));
    std::printf("reject_level ----------- %ld\n", static_cast<long>(p.reject_level));
    std::printf("blob_type -------------- %d\n", static_cast<int>(p.blob_type));
    std::printf("discard_edge_blobs ----- %d\n", static_cast<int>(p.discard_edge_blobs));
    std::printf("blob_threshold_type ---- %d\n", static_cast<int>(p.blob_threshold_type));
    std::printf("adaptive_low ----------- %ld\n", static_cast<long>(p.adaptive_low));
    std::printf("adaptive_high ---------- %ld\n", static_cast<long>(p.adaptive_high));
    std::printf("fill_holes ------------- %d\n", static_cast<int>(p.fill_holes));
    std::printf("max_hole_size ---------- %ld px\n", static_cast<long>(p.max_hole_size));
    std::printf("compute_optional_stats - %d\n", static_cast<int>(p.compute_optional_stats));
    std::printf("generate_annotation ---- %d\n", static_cast<int>(p.generate_annotation));
    std::printf("morphology_operations -- %u\n", static_cast<unsigned>(p.morphology_operations.size()));
    std::printf("apply_smoothing -------- %d\n", static_cast<int>(p.apply_smoothing));
    std::printf("color_probes ----------- %u\n", static_cast<unsigned>(p.color_probes.size()));
    std::printf("find ------------------- %d\n", static_cast<int>(p.find));
    std::printf("reference_point -------- (%f, %f)\n", p.reference_point.x, p.reference_point.y);
    std::printf("reference_angle -------- %f deg\n", p.reference_angle);
    std::printf("enable_rotation -------- %d\n", static_cast<int>(p.enable_rotation));
    std::printf("sort_order ------------- %d\n", static_cast<int>(p.sort_order));
    std::printf("sort_direction --------- %d\n", static_cast<int>(p.sort_direction));
    MakePointTransform(transRot).printSummary();
}

// Prints the optional measures in any case; when the run did not compute them, the lines show the
// values of a cleared record.
void BlobTool::printBlob(const TY_BLOB_DATA& b) const
{
    std::printf("  area ---------------------- %ld\n", static_cast<long>(b.area));
    std::printf("  centroid ------------------ (%.2f, %.2f)\n", b.location.x, b.location.y);
    std::printf("  bounding_box_upper_left --- (%.0f, %.0f)\n", static_cast<double>(b.boundingBox[0]),
                static_cast<double>(b.boundingBox[1]));
    std::printf("  bounding_box_lower_right -- (%.0f, %.0f)\n", static_cast<double>(b.boundingBox[2]),
                static_cast<double>(b.boundingBox[3]));
    std::printf("  perimeter ----------------- %.2f\n", static_cast<double>(b.perimeter));
    std::printf("  compactness --------------- %.2f\n", static_cast<double>(b.compactness));
    std::printf("  major_axis_length --------- %.2f\n", static_cast<double>(b.majorAxisLength));
    std::printf("  minor_axis_length --------- %.2f\n", static_cast<double>(b.minorAxisLength));
    std::printf("  major_axis_angle ---------- %.2f\n", static_cast<double>(b.majorAxisAngle));
    std::printf("  eccentricity -------------- %.2f\n", static_cast<double>(b.eccentricity));
    std::printf("  min_radius ---------------- %.2f\n", static_cast<double>(b.minRadius));
    std::printf("  max_radius ---------------- %.2f\n", static_cast<double>(b.maxRadius));
}

// Prints the raw stored results without checking success, so it can also show why a run failed.
// The execution time appears as stored, without the division by ten that GetResult applies.
void BlobTool::printOutputs() const
{
    const TY_BLOB_TOOL_RESULTS& r = m_results;
    std::printf("success ------------------- %d\n", static_cast<int>(r.success));
    std::printf("status -------------------- %ld\n", static_cast<long>(r.status));
    std::printf("execution_time ------------ %ld\n", static_cast<long>(r.execution_time));
    std::printf("total_number_of_blobs ----- %ld\n", static_cast<long>(r.total_number_of_blobs));
    std::printf("total_area_for_all_blobs -- %ld\n", static_cast<long>(r.total_area_for_all_blobs));
    std::printf("actual_threshold ---------- %ld\n", static_cast<long>(r.actual_threshold));
    std::printf("largest_blob_index -------- %ld\n", static_cast<long>(r.largest_blob_index));
    std::printf("smallest_blob_index ------- %ld\n", static_cast<long>(r.smallest_blob_index));
    // The records come in sorted order, so the two index lines above count from 0 in this list.
    for (const TY_BLOB_DATA& b : r.blobs)
        printBlob(b);
}

}  // namespace lmsx
