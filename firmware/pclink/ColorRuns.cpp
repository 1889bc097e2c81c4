/*
 * Runs a colour tool once for a PC request and answers with its figures and annotation. Each
 * handler checks the request and its entry count, builds a tool that lives only for that call,
 * fills its parameters from the payload, initialises and executes it, and encodes the results. The
 * byte vector carries the outcome: it stays empty when the request is not accepted, and the reply
 * helper is called either way. Payload fields are read in sequence, so the order of the reads is
 * the order of the request.
 */
#include "pclink/ColorRuns.h"

#include <memory>
#include <vector>

#include "pclink/RegionWordList.h"
#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/ColorMatchTool.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kColorMatchReply{VT_ARRAY_UI1, 40};
// The 60 bytes are 15 four-byte fields: success, status and execution time, then an average and a
// deviation for each of six channels, 3 + 6 * 2.
constexpr ToolRunReply kAverageColorReply{VT_ARRAY_UI1, 60};
// R and the three settings after the entries.
constexpr int64_t kColorMatchFixedWords = 4;
// R, the colour space and the two reject levels around the records.
constexpr int64_t kAverageColorFixedBytes = 10;

// The ten fields fill the 40 fixed bytes and leave the cursor at 40, where the annotation starts.
// The order of the list is the order in the reply, so a field can't be moved without changing what
// the PC reads.
std::vector<unsigned char> colorMatchReplyBytes(const ColorMatchToolResults& r,
                                                const ColorMatchToolAnnotation* annotation)
{
    std::vector<unsigned char> bytes = toolRunReplyBuffer(40, annotation);
    int cursor = 0;
    for (int32_t field : {r.testResult, r.matchPercent, r.brightness, r.referenceBrightness, r.brightnessLowerLimit,
                          r.brightnessUpperLimit, r.status, r.success, r.referenceMajorityRed,
                          r.referenceMajorityGreen}) {
        writeLong(bytes.data(), cursor, field);
    }
    encodeToolRunAnnotation(annotation, "ColorMatchToolAnnotation", bytes, static_cast<size_t>(cursor));
    return bytes;
}

std::vector<unsigned char> averageColorReplyBytes(const AverageColorToolResults& r,
                                                  const AverageColorToolAnnotation* annotation)
{
    std::vector<unsigned char> bytes = toolRunReplyBuffer(60, annotation);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeLong(out, cursor, r.success);
    writeLong(out, cursor, r.status);
    writeFloat(out, cursor, r.executionTime);
    // Average and deviation alternate, an integer and then a float, channel by channel in this
    // order.
    for (const ChannelResult* channel : {&r.red, &r.green, &r.blue, &r.hue, &r.saturation, &r.intensity}) {
        writeLong(out, cursor, channel->average);
        writeFloat(out, cursor, channel->stdDev);
    }
    encodeToolRunAnnotation(annotation, "AverageColorToolAnnotation", bytes, static_cast<size_t>(cursor));
    return bytes;
}

// The first area region, with every later one removed from it as a mask
// (each mask read is released once the region holds its copy); null for R 0.
AreaROI* readMaskedAreaRegion(const unsigned char* in, int& cursor, int32_t records)
{
    AreaROI* region = nullptr;
    // With three records the first becomes the region and the other two its masks. Every record
    // has to be read, because the cursor must end just past the last one for the settings that
    // follow.
    for (int32_t record = 0; record < records; ++record) {
        AreaROI* read = readAreaROI(in, cursor);
        if (region == nullptr) {
            region = read;
        } else {
            region->addMask(*read);
            delete read;
        }
    }
    return region;
}

}  // namespace

void run_colormatch_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    int32_t entries = 0;
    // The payload is touched only after this check, which also sets the entry count that the
    // offsets below depend on.
    if (countedRequestAccepted(comms, VT_ARRAY_I4, 0, kColorMatchFixedWords, kRegionWordEntrySize, entries)) {
        const int32_t* words = comms.param().value.i32s;
        auto tool = std::make_unique<ColorMatchTool>(nullptr);
        ColorMatchToolParams& params = *tool->GetParamsPtr();
        params.region = newFovRegion();
        readRegionWordEntries(reinterpret_cast<const uint32_t*>(words + 1), entries, *params.region);
        // The settings follow the count word and all entries, so their place moves with the count.
        // The cast makes the multiplication use pointer width.
        const int32_t* settings = words + 1 + static_cast<ptrdiff_t>(entries) * kRegionWordEntrySize;
        params.referenceInspection = settings[0];
        params.matchPercentThreshold = settings[1];
        params.brightnessTolerance = settings[2];
        params.annotate = 1;  // the PC draws the region's colour model
        params.transRot = IDENTITY_TRANS_ROT;
        // A tool that did not initialise reports it in its status.
        tool->Initialize();
        tool->Execute(&params.transRot);
        // Encoded inside this block because the results and the annotation are reached through the
        // tool, which is destroyed at its end.
        bytes = colorMatchReplyBytes(*tool->GetResultsPtr(), tool->getAnnotation());
    }
    sendToolRunReply(comms, kColorMatchReply, bytes);
}

void run_average_color_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    int32_t records = 0;
    if (countedRequestAccepted(comms, VT_ARRAY_UI1, 0, kAverageColorFixedBytes, kAreaRoiRecordSize, records)) {
        const unsigned char* in = comms.param().value.bytes;
        // Starts past the four bytes of R. With the colour space (4) and the two reject levels (1
        // each) read after the records, that makes the ten fixed bytes.
        int cursor = 4;
        AverageColorTool tool(nullptr);
        AverageColorToolParams& params = *tool.GetParamsPtr();
        params.region = readMaskedAreaRegion(in, cursor, records);
        params.colorSpace = readLong(in, cursor);
        params.lowerReject = readByte(in, cursor);
        params.upperReject = readByte(in, cursor);
        params.annotate = 1;  // the PC draws the histograms
        // The identity transform leaves the region where the PC placed it.
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        tool.Initialize();
        tool.Execute(&identity);
        bytes = averageColorReplyBytes(*tool.GetResultsPtr(), tool.getAnnotation());
    }
    // Also reached for a request that was not accepted, then with no bytes.
    sendToolRunReply(comms, kAverageColorReply, bytes);
}

}  // namespace lmsx::pclink
