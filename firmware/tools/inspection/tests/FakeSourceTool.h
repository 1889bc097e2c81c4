#pragma once
// A tool whose results, geometry and array sizes are set by the test: the
// source that math, coordinate and measure tools read.
#include <map>
#include <vector>

#include "tools/inspection/BaseTool.h"

namespace lmsx {
namespace inspection_test_support {

class FakeSourceTool : public BaseTool {
public:
    FakeSourceTool() : BaseTool("source") {}

    std::map<int, int> ints;
    std::map<int, std::vector<float>> floats;  // one value per element
    std::map<int, tagFPOINT> points;
    bool arraysAnswer = true;
    // Geometry for measure tools.
    bool locationOk = true;
    Point location;
    TY_TRANS_ROT_DATA transRot;
    bool giveTransRot = true;
    bool lineOk = true;
    CartesianLineSegment line;
    std::vector<FloatCartesianPoint> array;

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int) override
    {
        auto it = ints.find(id);
        if (it == ints.end()) {
            return false;
        }
        value = it->second;
        return true;
    }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool) override
    {
        auto it = floats.find(id);
        if (it == floats.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) {
            return false;
        }
        value = it->second[static_cast<size_t>(index)];
        return true;
    }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int, bool) override
    {
        auto it = points.find(id);
        if (it == points.end()) {
            return false;
        }
        value = it->second;
        return true;
    }
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override
    {
        auto it = floats.find(id);
        if (!arraysAnswer || it == floats.end()) {
            return false;
        }
        size = static_cast<int>(it->second.size());
        return true;
    }
    int GetMeasureLocation(Point& p, unsigned long, TY_TRANS_ROT_DATA*& tr, bool) override
    {
        if (!locationOk) {
            return 1;
        }
        p = location;
        tr = giveTransRot ? &transRot : nullptr;
        return 0;
    }
    int GetMeasureLine(CartesianLineSegment*& l) override
    {
        l = lineOk ? &line : nullptr;
        return 0;
    }
    int GetMeasureArray(std::vector<FloatCartesianPoint>& pts, TY_TRANS_ROT_DATA*& tr) override
    {
        pts = array;
        tr = giveTransRot ? &transRot : nullptr;
        return 0;
    }
};

}  // namespace inspection_test_support
}  // namespace lmsx
