#include "pclink/PointMeasurement.h"

#include <cmath>

#include "messaging/RwcConverter.h"
#include "pclink/PcRowSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::pclink {

namespace {

constexpr int32_t kMeasureElements = 6;
constexpr int32_t kReplyElements = 4;

}  // namespace

float angleAboutVertex(float x, float y, float vertexX, float vertexY)
{
    // The PC reads a point at the (converted) origin as having no angle,
    // wherever the vertex is.
    if (x == 0.0f && y == 0.0f) {
        return 0.0f;
    }
    const float radians = std::atan2(y - vertexY, x - vertexX);
    const float scaled = radians * 180.0f;
    return static_cast<float>(scaled / 3.1415926);
}

void run_measure_tool(CommsMgr& comms)
{
    float reply[kReplyElements] = {};
    const float* points = comms.param().elementsOf<float>(VT_ARRAY_R4, kMeasureElements);
    if (points == nullptr) {
        comms.setStatus(CommsMgr::kWrongType);
        replyArray(comms, VT_ARRAY_R4, reply, kReplyElements);
        return;
    }
    float x1 = points[0], y1 = points[1], x2 = points[2], y2 = points[3], vx = points[4], vy = points[5];
    const RwcConverter converter = LMSXFileIO::Instance()->GetRwcConverter();
    converter.locationToRwc(x1, y1);
    converter.locationToRwc(x2, y2);
    converter.locationToRwc(vx, vy);
    float dx = std::fabs(x2 - x1);
    float dy = std::fabs(y2 - y1);
    auto distance = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    // Lengths go back as pixels measured along the real-world axes, as the
    // measure tool keeps its distances.
    if (converter.getApplyToOffsetsAndLocations()) {
        dx = converter.distanceToPixels(dx);
        dy = converter.distanceToPixels(dy);
        distance = converter.distanceToPixels(distance);
    }
    reply[0] = RwcConverter::roundPixelValue(distance);
    // Sent as it is, -360 to 360: the PC reads the plain difference.
    reply[1] = angleAboutVertex(x2, y2, vx, vy) - angleAboutVertex(x1, y1, vx, vy);
    reply[2] = RwcConverter::roundPixelValue(dx);
    reply[3] = RwcConverter::roundPixelValue(dy);
    replyArray(comms, VT_ARRAY_R4, reply, kReplyElements);
}

}  // namespace lmsx::pclink
