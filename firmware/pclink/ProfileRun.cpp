/*
 * Runs the profile tool once on a ribbon and settings sent by the PC. An accepted request is
 * decoded straight into the parameters of a local tool, which is initialised and executed, and its
 * results and annotation are packed into one byte vector. Reader and writer move a cursor through
 * packed records, so the order of their calls is the wire layout.
 */
#include "pclink/ProfileRun.h"

#include <vector>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "tools/inspection/ProfileTool.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kProfileReply{VT_ARRAY_UI1, 124};
// The 16 bytes after the ribbon are the four 32-bit settings that readProfileParams takes.
constexpr int32_t kProfileRequestBytes = kRibbonRecordSize + 16;
// Seventeen 4-byte values and seven 8-byte points: 68 + 56 = 124. A field added to the reply must
// change this and kProfileReply together.
constexpr size_t kFixedReplyBytes = 124;

void readProfileParams(const unsigned char* in, ProfileToolParams& params)
{
    int cursor = 0;
    params.roi = readRibbon(in, cursor);
    params.toolType = readLong(in, cursor);
    params.edgeStrengthThreshold = readLong(in, cursor);
    params.polarity = readLong(in, cursor);
    params.searchFor = readLong(in, cursor);
    params.generateAnnotation = true;  // the PC draws the points
}

std::vector<unsigned char> profileReplyBytes(const ProfileToolResults& r, const ProfileToolAnnotation& annotation)
{
    // Sized up front for both parts, because the writers below store through a raw pointer that a
    // later resize would invalidate.
    std::vector<unsigned char> bytes(kFixedReplyBytes + annotation.computeEncodedLength());
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeLong(out, cursor, r.success);
    writeLong(out, cursor, static_cast<int32_t>(r.status.GetWord()));
    writeFloat(out, cursor, r.executionTime);
    writeLong(out, cursor, r.toolType);
    writeLong(out, cursor, r.profileFound);
    writeFloat(out, cursor, r.fitQuality);
    for (const Point* point : {&r.lineMidPoint, &r.lineStartPoint, &r.lineEndPoint}) {
        writePoint(out, cursor, *point);
    }
    for (float value : {r.lineAngleDegrees, r.lineLength, r.lineWorstPointDistance}) {
        writeFloat(out, cursor, value);
    }
    writePoint(out, cursor, r.lineWorstPoint);
    writePoint(out, cursor, r.circleCenter);
    for (float value : {r.circleRadius, r.circleStartAngleDegrees, r.circleEndAngleDegrees, r.circleArcAngleDegrees,
                        r.circleArcLength, r.circleCircumference, r.circleMinRadius, r.circleMaxRadius}) {
        writeFloat(out, cursor, value);
    }
    writePoint(out, cursor, r.circleMinRadiusPoint);
    writePoint(out, cursor, r.circleMaxRadiusPoint);
    // The cursor stands at 124 here, so the annotation starts right behind the fixed fields.
    encodeToolRunAnnotation(&annotation, "ProfileToolAnnotation", bytes, static_cast<size_t>(cursor));
    return bytes;
}

}  // namespace

void run_profile_tool(CommsMgr& comms)
{
    // Stays empty when the request is refused, and is still handed to sendToolRunReply below.
    std::vector<unsigned char> bytes;
    if (toolRunRequestAccepted(comms, VT_ARRAY_UI1, kProfileRequestBytes)) {
        ProfileTool tool(nullptr);
        readProfileParams(comms.param().value.bytes, *tool.GetParamsPtr());
        // A tool that did not initialise reports it in its results.
        tool.Initialize();
        // The identity transform leaves the ribbon where the PC placed it.
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        tool.Execute(&identity);
        bytes = profileReplyBytes(*tool.GetResultsPtr(), tool.getAnnotation());
    }
    sendToolRunReply(comms, kProfileReply, bytes);
}

}  // namespace lmsx::pclink
