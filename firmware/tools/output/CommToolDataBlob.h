#pragma once
// The result item of the blob tool: its scalar results, the features of the
// largest and the smallest blob, per-blob lists, the filter flags and the
// relocation it hands on. Text output walks the directives silently (ids
// and types it does not handle write nothing and print nothing); PLC output
// skips directives without a location or a count. Distances, locations,
// offsets and angles are converted with the item's own converter copy.
// The getters share tmpPoint: each point getter overwrites the last point.
#include <cstdint>

#include "tools/inspection/BlobToolTypes.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataBlob : public CommToolData {
public:
    // The records belong to the blob tool; results and statistics may be
    // null. The parameters are never read.
    CommToolDataBlob(TY_BLOB_TOOL_PARAMS* params, TY_BLOB_TOOL_RESULTS* results,
                     TY_BLOB_TOOL_STATS* stats);

    // True while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    void StorePlcData() override;

    // Value getters of both outputs; the results record must be present.
    // Distances, locations and offsets in the converter's units, angles
    // turned as the blob tool's angle results are.
    int32_t GetSuccess() const { return m_results->success; }
    float GetExecTime() const;  // milliseconds
    int32_t GetNumBlobs() const { return m_results->total_number_of_blobs; }
    int32_t GetTotalArea() const { return m_results->total_area_for_all_blobs; }
    int32_t GetActualThreshold() const { return m_results->actual_threshold; }

    int32_t GetLargestBlobArea() const { return m_results->largest_blob.area; }
    const Point& GetLargestBlobLocation() { return location(m_results->largest_blob.location); }
    float GetLargestBlobPerimeter() const { return distance(m_results->largest_blob.perimeter); }
    float GetLargestBlobCompactness() const { return m_results->largest_blob.compactness; }
    float GetLargestBlobMajorAxisLength() const { return distance(m_results->largest_blob.majorAxisLength); }
    float GetLargestBlobMinorAxisLength() const { return distance(m_results->largest_blob.minorAxisLength); }
    float GetLargestBlobMajorAxisAngle() const { return angle(m_results->largest_blob.majorAxisAngle, TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_ANGLE); }
    float GetLargestBlobEccentricity() const { return m_results->largest_blob.eccentricity; }
    float GetLargestBlobMinRadius() const { return distance(m_results->largest_blob.minRadius); }
    float GetLargestBlobMaxRadius() const { return distance(m_results->largest_blob.maxRadius); }
    const Point& GetLargestBlobMinRadiusPosition() { return location(m_results->largest_blob.minRadiusPosition); }
    const Point& GetLargestBlobMaxRadiusPosition() { return location(m_results->largest_blob.maxRadiusPosition); }

    int32_t GetSmallestBlobArea() const { return m_results->smallest_blob.area; }
    const Point& GetSmallestBlobLocation() { return location(m_results->smallest_blob.location); }
    float GetSmallestBlobPerimeter() const { return distance(m_results->smallest_blob.perimeter); }
    float GetSmallestBlobCompactness() const { return m_results->smallest_blob.compactness; }
    float GetSmallestBlobMajorAxisLength() const { return distance(m_results->smallest_blob.majorAxisLength); }
    float GetSmallestBlobMinorAxisLength() const { return distance(m_results->smallest_blob.minorAxisLength); }
    float GetSmallestBlobMajorAxisAngle() const { return angle(m_results->smallest_blob.majorAxisAngle, TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_ANGLE); }
    float GetSmallestBlobEccentricity() const { return m_results->smallest_blob.eccentricity; }
    float GetSmallestBlobMinRadius() const { return distance(m_results->smallest_blob.minRadius); }
    float GetSmallestBlobMaxRadius() const { return distance(m_results->smallest_blob.maxRadius); }
    const Point& GetSmallestBlobMinRadiusPosition() { return location(m_results->smallest_blob.minRadiusPosition); }
    const Point& GetSmallestBlobMaxRadiusPosition() { return location(m_results->smallest_blob.maxRadiusPosition); }

    // Record i of the blob list; i is not checked (the writers ask only for
    // records that exist).
    int32_t GetNthBlobArea(int i) const { return nth(i).area; }
    const Point& GetNthBlobLocation(int i) { return location(nth(i).location); }
    float GetNthBlobPerimeter(int i) const { return distance(nth(i).perimeter); }
    float GetNthBlobCompactness(int i) const { return nth(i).compactness; }
    float GetNthBlobMajorAxisLength(int i) const { return distance(nth(i).majorAxisLength); }
    float GetNthBlobMinorAxisLength(int i) const { return distance(nth(i).minorAxisLength); }
    float GetNthBlobMajorAxisAngle(int i) const { return angle(nth(i).majorAxisAngle, TR_RESULT_MAJOR_AXIS_ANGLES); }
    float GetNthBlobEccentricity(int i) const { return nth(i).eccentricity; }
    float GetNthBlobMinRadius(int i) const { return distance(nth(i).minRadius); }
    float GetNthBlobMaxRadius(int i) const { return distance(nth(i).maxRadius); }
    const Point& GetNthBlobMinRadiusPosition(int i) { return location(nth(i).minRadiusPosition); }
    const Point& GetNthBlobMaxRadiusPosition(int i) { return location(nth(i).maxRadiusPosition); }

    bool GetFilteredOnArea() const { return m_results->filtered_by_area; }
    bool GetFilteredOnPerimeter() const { return m_results->filtered_by_perimeter; }
    bool GetFilteredOnCompactness() const { return m_results->filtered_by_compactness; }
    bool GetFilteredOnMajorAxisLength() const { return m_results->filtered_by_major_axis_length; }
    bool GetFilteredOnMinorAxisLength() const { return m_results->filtered_by_minor_axis_length; }
    bool GetFilteredOnMajorAxisAngle() const { return m_results->filtered_by_major_axis_angle; }
    bool GetFilteredOnEccentricity() const { return m_results->filtered_by_eccentricity; }
    bool GetFilteredOnMinRadius() const { return m_results->filtered_by_min_radius; }
    bool GetFilteredOnMaxRadius() const { return m_results->filtered_by_max_radius; }

    // (offset x, offset y), each converted as an offset.
    const Point& GetPositionalOffset();
    float GetRotationalOffset() const;
    const Point& GetRotationOrigin();

    // The statistics record must be present.
    float GetExecTimeMin() const;  // milliseconds
    float GetExecTimeMax() const;
    uint32_t GetActualThresholdMin() const;
    uint32_t GetActualThresholdMax() const;

    // One row of the item's result or statistics table (in the source).
    struct Row;

private:
    float distance(float pixels) const { return rwc.distanceToRwc(pixels); }
    float angle(float degrees, TY_COMM_TOOL_TOOL_DATA_ID id) const;
    // The point converted as a location, in tmpPoint.
    const Point& location(const Point& point);
    const TY_BLOB_DATA& nth(int i) const { return m_results->blobs[static_cast<size_t>(i)]; }
    // Records in the blob list that the lists may read: the blob count,
    // never more than the list holds.
    int listSize() const;

    struct Value;
    // A feature of a blob record as its getter gives it; angleId is the id
    // the angle is turned for.
    Value featureOf(const TY_BLOB_DATA& blob, int feature, TY_COMM_TOOL_TOOL_DATA_ID angleId);
    // The row's value; index: the record of a list row.
    Value valueOf(const Row& row, int index);

    void writeRow(CommToolBuffer* buffer, const CommToolDataFormat* format, const Row& row,
                  const TY_COMM_TOOL_TOOL_DATA& directive);
    void writeVectorBlobResultToBuffer(CommToolBuffer* buffer, const Row& row,
                                       const TY_COMM_TOOL_TOOL_DATA& directive);
    void writeValue(CommToolBuffer* buffer, const Row& row, int index);
    void storeRow(const Row& row, const TY_COMM_TOOL_TOOL_DATA& directive, bool success);
    void storeValue(const Row& row, int location, int index, bool valid);

    // Taken with the records; no output reads the parameters.
    [[maybe_unused]] TY_BLOB_TOOL_PARAMS* m_params;
    TY_BLOB_TOOL_RESULTS* m_results;
    TY_BLOB_TOOL_STATS* m_stats;
};

}  // namespace lmsx
