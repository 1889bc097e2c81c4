#pragma once
// The result item of an object tool: object counts, the bright and dark
// width ranges, and the lists of object widths and locations. Widths are
// written by the converter's own number formatting; the PLC store takes the
// total object count as the number of valid list elements.
#include "tools/inspection/ObjectTool.h"
#include "tools/output/CommToolDataRecordItem.h"

namespace lmsx {

class CommToolDataObject : public CommToolDataRecords<TY_OBJECT_TOOL_PARAMS,
                                                      TY_OBJECT_TOOL_RESULTS,
                                                      TY_OBJECT_TOOL_STATS> {
public:
    // The records belong to the object tool; the results or statistics
    // pointer may be null.
    CommToolDataObject(const TY_OBJECT_TOOL_PARAMS* params, const TY_OBJECT_TOOL_RESULTS* results,
                       const TY_OBJECT_TOOL_STATS* stats);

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

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;
    bool holds(RecordWhen when) const override;
    size_t listSize() const override { return m_results->objects.size(); }
    // The total object count decides validity; the list bounds what is read.
    int readableElements() const override
    {
        return readableCount(GetTotalObjectCount(), m_results->objects.size());
    }

private:
    float width(float pixels) const { return rwc.distanceToRwc(pixels); }
    const TY_OBJECT_ELEMENT& object(int i) const
    {
        return m_results->objects[static_cast<size_t>(i)];
    }
};

}  // namespace lmsx
