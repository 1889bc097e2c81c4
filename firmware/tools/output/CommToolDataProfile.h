#pragma once
// The result item of the profile tool: the fitted line or circle. Line
// values are written only for a line fit that found a profile, circle
// values only for a circle fit. Distances, points and the PLC angles are
// converted with a fresh copy of the camera file's converter taken at the
// start of each output call; the unit text of points and the text angles
// come from the item's own copy taken when it was built. The walk:
// CommToolDataConvertingItem.
#include "tools/output/CommToolDataConvertingItem.h"

namespace lmsx {

class ProfileTool;

class CommToolDataProfile : public CommToolDataConvertingItem {
public:
    // The tool is not owned. The item's tool type is fixed here: 25 when
    // the tool's parameters select the circle fit, else 26 (the line fit);
    // the script binding looks result names up under it.
    explicit CommToolDataProfile(ProfileTool* tool);

    // One row of the item's table (in the source).
    struct Row;

protected:
    bool writeDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                        const TY_COMM_TOOL_TOOL_DATA& directive,
                        const RwcConverter& converter) override;
    bool storeDirective(const TY_COMM_TOOL_TOOL_DATA& directive,
                        const RwcConverter& converter) override;

private:
    void writeRow(CommToolBuffer* buffer, CommToolDataFormat* format, const Row& row,
                  const RwcConverter& converter) const;
    void storeRow(const Row& row, int location, const RwcConverter& converter) const;

    void writeProfileDistance(CommToolBuffer* buffer, const CommToolDataFormat* format,
                              const char* label, float pixels, const RwcConverter& converter,
                              bool valid) const;
    void writeProfilePoint(CommToolBuffer* buffer, const CommToolDataFormat* format,
                           const char* label, const Point& point, const RwcConverter& converter,
                           bool valid) const;
    // The point's coordinates taken as floats and converted as a location.
    static Point locationToRwc(const Point& point, const RwcConverter& converter);

    ProfileTool* m_tool;
};

}  // namespace lmsx
