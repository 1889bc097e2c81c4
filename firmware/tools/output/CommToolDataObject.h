#pragma once
// The result item of an object tool: object counts, the bright and dark
// width ranges, and the lists of object widths and locations. Widths are
// written by the converter's own number formatting; the PLC store takes the
// total object count as the number of valid list elements.
#include "tools/inspection/ObjectTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataObject : public CommToolDataRecordItem {
public:
    // The records belong to the object tool; the results or statistics
    // pointer may be null.
    CommToolDataObject(const TY_OBJECT_TOOL_PARAMS* params, const TY_OBJECT_TOOL_RESULTS* results,
                       const TY_OBJECT_TOOL_STATS* stats);

    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return milliseconds(m_results->execution_time); }
    int GetBrightObjectCount() const { return m_results->bright_object_count; }
    int GetDarkObjectCount() const { return m_results->dark_object_count; }
    int GetTotalObjectCount() const { return m_results->total_object_count; }
    // Widths converted as distances; the forms with a buffer (at least
    // RwcConverter::BUFF_SIZE bytes) write the converter's rounded text into
    // it and return it.
    float GetMinBrightObjectWidth() const { return width(m_results->min_bright_object_width); }
    float GetMaxBrightObjectWidth() const { return width(m_results->max_bright_object_width); }
    float GetMinDarkObjectWidth() const { return width(m_results->min_dark_object_width); }
    float GetMaxDarkObjectWidth() const { return width(m_results->max_dark_object_width); }
    char* GetMinBrightObjectWidth(char* text) const;
    char* GetMaxBrightObjectWidth(char* text) const;
    char* GetMinDarkObjectWidth(char* text) const;
    char* GetMaxDarkObjectWidth(char* text) const;
    int GetMaxEdgeStrength() const { return m_results->max_edge_strength; }
    // List getters do not check i; the location answers the scratch point,
    // which the next such call overwrites.
    float GetObjectWidths(int i) const { return width(object(i).width); }
    char* GetObjectWidths(int i, char* text) const;
    const Point& GetObjectLocations(int i);
    float GetExecTimeMin() const override { return milliseconds(m_stats->values[0]); }
    float GetExecTimeMax() const override { return milliseconds(m_stats->values[1]); }

protected:
    bool hasResults() const override { return m_results != nullptr; }
    bool hasStats() const override { return m_stats != nullptr; }
    bool succeeded() const override { return m_results->success != 0; }
    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     const TY_COMM_TOOL_TOOL_DATA& directive) override;
    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) override;

private:
    float width(float pixels) const { return rwc.distanceToRwc(pixels); }
    const TY_OBJECT_ELEMENT& object(int i) const
    {
        return m_results->objects[static_cast<size_t>(i)];
    }

    const TY_OBJECT_TOOL_PARAMS* m_params;
    const TY_OBJECT_TOOL_RESULTS* m_results;
    const TY_OBJECT_TOOL_STATS* m_stats;
};

}  // namespace lmsx
