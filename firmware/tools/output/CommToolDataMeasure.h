#pragma once
// The result item of a measure tool: distances written by the converter's
// own number formatting, the two measure points, the angle and the result
// point, whose label follows the measure's operation type. Its PLC store
// tests for the results record first and leaves the location to the table.
#include "tools/inspection/MeasureTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataMeasure : public CommToolDataRecords<MeasureShimParams,
                                                       TY_MEASURE_TOOL_RESULTS,
                                                       TY_MEASURE_TOOL_STATS> {
public:
    // The records belong to the tool's binding, which passes all three.
    CommToolDataMeasure(const MeasureShimParams* params, const TY_MEASURE_TOOL_RESULTS* results,
                        const TY_MEASURE_TOOL_STATS* stats);

    // Results for the PLC table first: every directive that meets no results
    // record prints the message and ends the store; directives with count 0
    // are skipped; locations are checked by the table alone.
    void StorePlcData() override;

    // Distances converted with the item's converter; the forms with a buffer
    // (at least RwcConverter::BUFF_SIZE bytes) write the converter's rounded
    // text into it and return it.
    float GetDistance() const { return rwc.distanceToRwc(m_results->distance); }
    float GetDistanceX() const { return rwc.distanceToRwc(m_results->distance_x); }
    float GetDistanceY() const { return rwc.distanceToRwc(m_results->distance_y); }
    char* GetDistance(char* text) const;
    char* GetDistanceX(char* text) const;
    char* GetDistanceY(char* text) const;
    // Point getters answer the scratch point, which the next such call
    // overwrites.
    const Point& GetLocationPoint1();
    const Point& GetLocationPoint2();
    const Point& GetResultPoint();
    float GetAngle() const;

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;
    // The result point's label follows the operation type.
    const char* labelOf(const RecordRow& row) const override;

private:
    // The measure's operation type; -1 without a parameter record.
    int32_t operationType() const { return m_params != nullptr ? m_params->operation_type : -1; }
};

}  // namespace lmsx
