#pragma once
// The result item of the bead tool: widths, threshold and the good, narrow
// and wide stretches of the bead. Every value is written whatever the
// success flag says (the PLC words are then zeros); region lists always
// carry every region, whatever a directive's element number. Distances are
// converted with a fresh copy of the camera file's converter taken at the
// start of each output call (the walk: CommToolDataConvertingItem).
#include <vector>

#include "tools/output/CommToolDataConvertingItem.h"

namespace lmsx {

class BeadTool;

class CommToolDataBead : public CommToolDataConvertingItem {
public:
    // The tool is not owned.
    explicit CommToolDataBead(BeadTool* tool);

    // One row of the item's table (in the source).
    struct Row;

protected:
    bool writeDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                        const TY_COMM_TOOL_TOOL_DATA& directive,
                        const RwcConverter& converter) override;
    bool storeDirective(const TY_COMM_TOOL_TOOL_DATA& directive,
                        const RwcConverter& converter) override;

private:
    void writeRow(CommToolBuffer* buffer, const CommToolDataFormat* format, const Row& row,
                  const RwcConverter& converter) const;
    void storeRow(const Row& row, const TY_COMM_TOOL_TOOL_DATA& directive,
                  const RwcConverter& converter) const;

    void writeBeadInt(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                      int value) const;
    void writeBeadFloat(CommToolBuffer* buffer, const CommToolDataFormat* format,
                        const char* label, float value) const;
    void writeBeadFloatWithUnits(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                 const char* label, float pixels,
                                 const RwcConverter& converter) const;
    void writeRegionLengthVector(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                 const char* label, const std::vector<BeadRegion>& regions,
                                 const RwcConverter& converter) const;

    BeadTool* m_tool;
};

}  // namespace lmsx
