/*
 * Decodes a packed byte request into bead tool parameters, runs the tool once and encodes its
 * results and annotation as bytes. The expected request length depends on two counts inside the
 * request, so it is worked out before anything is decoded. Decoding and encoding each move one
 * cursor through the buffer, which makes the order of the statements the wire format. The mask
 * objects belong to the run and must outlive the tool that points to them.
 */
#include "pclink/BeadRun.h"

#include <memory>
#include <vector>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "tools/inspection/BeadTool.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kBeadReply{VT_ARRAY_UI1, 141};
// N, span, K, sample rate, colour, two widths, threshold type: 4 bytes
// each; then the five one-byte settings.
constexpr int64_t kBeadRunFixedRequestBytes = 37;
constexpr int64_t kPointBytes = 8;
// Five 4-byte figures and the threshold byte make 21, three groups of 40 bytes without their
// stretches make 120, and the profile point count adds 4: 145.
constexpr size_t kBeadRunFixedReplyBytes = 145;
constexpr size_t kRegionBytes = 12;

// The masks a request builds. The tool frees its list, not the masks in it,
// so they live here until the tool is gone.
using BeadMasks = std::vector<std::unique_ptr<AreaROI>>;

// The length a bead request must have: its point count N first, then the
// mask count K that stands after the points and the span.
int32_t beadRequestLength(const CMF_Variant& request)
{
    const int32_t points = layoutCount(request, VT_ARRAY_UI1);
    const int32_t withoutMasks = countedLayoutLength(kBeadRunFixedRequestBytes, kPointBytes, points);
    // K is read only when the request has the right type, has data and is long enough to contain
    // it; otherwise the length without masks is the answer.
    if (request.tag != VT_ARRAY_UI1 || request.count < withoutMasks || request.value.bytes == nullptr) {
        return withoutMasks;
    }
    // N takes 4 bytes, the points 8 each and the span 4, so K starts at 8 + 8 N: byte 24 for two
    // points.
    int cursor = static_cast<int>(8 + kPointBytes * points);
    return countedLayoutLength(withoutMasks, kAreaRoiRecordSize, readLong(request.value.bytes, cursor));
}

// A count and that many area-region records; shapes 0 and 1 become masks,
// any other is skipped with a console line.
void readBeadMasks(const unsigned char* in, int& cursor, std::vector<AreaROI*>& masks, BeadMasks& owned)
{
    const int32_t count = readLong(in, cursor);
    for (int32_t i = 0; i < count; ++i) {
        // The shape is read through a copy of the cursor, because readAreaROI must start at the
        // beginning of the record.
        int peek = cursor;
        const int32_t shape = readLong(in, peek);
        if (shape != 0 && shape != 1) {
            conPrintf("ERROR: unknown region type in readMasksFromCommsMsg\n");
            // Steps over the whole record so that the next one, and the settings after the masks,
            // are still read from the right place.
            cursor += kAreaRoiRecordSize;
            continue;
        }
        // Ownership is taken before the plain pointer is handed to the tool's list.
        owned.emplace_back(readAreaROI(in, cursor));
        masks.push_back(owned.back().get());
    }
}

// Relies on beadRequestLength having been checked, since neither count is tested against the
// buffer here.
void readBeadParams(const unsigned char* in, BeadToolParams& params, BeadMasks& owned)
{
    int cursor = 0;
    const int32_t points = readLong(in, cursor);
    params.pathPoints.reserve(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) {
        const float x = readFloat(in, cursor);
        const float y = readFloat(in, cursor);
        params.pathPoints.push_back(Point{x, y});
    }
    params.regionWidth = readFloat(in, cursor);
    readBeadMasks(in, cursor, params.masks, owned);
    params.sampleRate = readFloat(in, cursor);
    params.beadColor = readLong(in, cursor);
    params.minWidthAllowed = readFloat(in, cursor);
    params.maxWidthAllowed = readFloat(in, cursor);
    params.thresholdType = readLong(in, cursor);
    params.absoluteThreshold = readByte(in, cursor);
    params.adaptiveLow = readByte(in, cursor);
    params.adaptiveHigh = readByte(in, cursor);
    params.rejectLevel = readByte(in, cursor);
    params.ignoreEdgeObjects = readByte(in, cursor) != 0 ? 1 : 0;
    params.generateAnnotation = 1;  // the PC draws it
    params.runtimeInit = 1;
}

// Its length, then its location, all least significant byte first.
void writeBeadRegion(unsigned char* out, int& cursor, const BeadRegion& region)
{
    writeFloat(out, cursor, region.length);
    writePoint(out, cursor, region.location);
}

// A group takes 16 bytes of figures, 12 per stretch and 24 for the shortest and longest, so an
// empty group is 40 bytes.
void writeBeadGroup(unsigned char* out, int& cursor, const BeadRegionGroup& group)
{
    writeLong(out, cursor, group.count);
    writeFloat(out, cursor, group.totalLength);
    writeLong(out, cursor, group.shortestIndex);
    writeLong(out, cursor, group.longestIndex);
    for (const BeadRegion& region : group.regions) {
        writeBeadRegion(out, cursor, region);
    }
    writeBeadRegion(out, cursor, group.shortest);
    writeBeadRegion(out, cursor, group.longest);
}

std::vector<unsigned char> beadReplyBytes(const BeadToolResults& r, const BeadToolAnnotation* annotation)
{
    const size_t regions = r.good.regions.size() + r.narrow.regions.size() + r.wide.regions.size();
    // Has to match the writes below byte for byte, because they go through a raw pointer without a
    // bounds check.
    const size_t fixed = kBeadRunFixedReplyBytes + kRegionBytes * regions + 8 * r.spinePoints.size();
    std::vector<unsigned char> bytes = toolRunReplyBuffer(fixed, annotation);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeLong(out, cursor, r.success);
    writeLong(out, cursor, r.status);
    writeFloat(out, cursor, r.minWidthFound);
    writeFloat(out, cursor, r.maxWidthFound);
    writeFloat(out, cursor, r.averageWidthFound);
    out[cursor++] = r.thresholdUsed;
    for (const BeadRegionGroup* group : {&r.good, &r.narrow, &r.wide}) {
        writeBeadGroup(out, cursor, *group);
    }
    writeLong(out, cursor, static_cast<int32_t>(r.spinePoints.size()));
    for (const Point& point : r.spinePoints) {
        writePoint(out, cursor, point);
    }
    // The annotation goes in where the cursor stopped, directly after the last profile point.
    encodeToolRunAnnotation(annotation, "BeadToolAnnotation", bytes, static_cast<size_t>(cursor));
    return bytes;
}

}  // namespace

void run_bead_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    if (toolRunRequestAccepted(comms, VT_ARRAY_UI1, beadRequestLength(comms.param()))) {
        // Declared before the tool, so it is destroyed after it and the tool's mask pointers stay
        // valid throughout.
        BeadMasks masks;
        BeadTool tool(nullptr);
        readBeadParams(comms.param().value.bytes, *tool.GetParamsPtr(), masks);
        if (tool.Initialize()) {
            TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
            tool.Execute(&identity);
            resetEngineTemplate();
            // Encoded while the tool is still in scope, since the results and the annotation are
            // reached through its pointers.
            bytes = beadReplyBytes(*tool.GetResultsPtr(), tool.getAnnotation());
        } else {
            // The reply below is still sent, with no bytes and the failed status.
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    sendToolRunReply(comms, kBeadReply, bytes);
}

}  // namespace lmsx::pclink
