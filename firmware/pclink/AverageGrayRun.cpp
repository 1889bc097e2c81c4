/*
 * Runs the average grey tool once on the region and reject levels in a PC request and packs its
 * results into a byte reply. The request's size is checked before its entries are decoded, and the
 * tool lives only for this call. A refused request skips the run and reaches the common reply
 * function with an empty byte vector.
 */
#include "pclink/AverageGrayRun.h"

#include <cstring>
#include <memory>
#include <vector>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/AvgGrayTool.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kAverageGrayReply{VT_ARRAY_UI1, 11};
// R and the two reject levels around the entries.
constexpr int32_t kFixedRequestBytes = 3;

std::vector<unsigned char> averageGrayReplyBytes(const TY_AVGGRAY_TOOL_RESULTS& results,
                                                 const AverageGrayToolAnnotation* annotation)
{
    // The fixed part is 2 bytes of average, 4 of deviation, 1 of success and 4 of status, 11 in
    // all; the annotation is encoded from there on.
    std::vector<unsigned char> bytes = toolRunReplyBuffer(11, annotation);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeShortLE(out, cursor, static_cast<uint16_t>(results.average));
    uint32_t deviationBits;
    // Copies the float's bit pattern, so the deviation travels unrounded.
    std::memcpy(&deviationBits, &results.stdDev, sizeof deviationBits);
    writeLong(out, cursor, static_cast<int32_t>(deviationBits));
    out[cursor++] = static_cast<unsigned char>(results.success);
    writeLongLE(out, cursor, static_cast<uint32_t>(results.status));
    encodeToolRunAnnotation(annotation, "AverageGrayToolAnnotation", bytes, static_cast<size_t>(cursor));
    return bytes;
}

}  // namespace

void run_avggray_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    const CMF_Variant& request = comms.param();
    // The entry count comes first; the whole layout is checked before reading on.
    const int32_t entries = request.tag == VT_ARRAY_UI1 && request.count >= kFixedRequestBytes &&
                                    request.value.bytes != nullptr
                                ? request.value.bytes[0]
                                : 0;
    // With R entries the request must hold 3 + R * kRegionEntrySize bytes, which the reads below
    // rely on.
    if (toolRunRequestAccepted(comms, VT_ARRAY_UI1, kFixedRequestBytes + kRegionEntrySize * entries)) {
        const unsigned char* in = request.value.bytes;
        int cursor = 1;
        TY_AVGGRAY_TOOL_PARAMS params;
        params.region = newFovRegion();
        readRegionEntries(in, cursor, entries, *params.region);
        params.lowReject = readByte(in, cursor);
        params.highReject = readByte(in, cursor);
        params.transRot = IDENTITY_TRANS_ROT;
        params.annotate = 1;  // the PC draws the histogram
        auto tool = std::make_unique<AvgGrayTool>(nullptr);
        const bool ready = tool->initialize(params);
        if (ready) {
            tool->execute(&params.transRot);
        }
        // A failed initialize still answers with the tool's results, but without an annotation.
        bytes = averageGrayReplyBytes(*tool->get_results_ptr(), ready ? tool->getAnnotation() : nullptr);
    }
    sendToolRunReply(comms, kAverageGrayReply, bytes);
}

}  // namespace lmsx::pclink
