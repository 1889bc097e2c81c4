/*
 * Runs a locate tool once on the PC's behalf, with parameters taken from the request instead of a
 * stored inspection. The twelve request values become a parameter set, a tool built for this call
 * executes with it, and its results are packed into a fixed head followed by two profiles of
 * varying length. A refused request or an overlong profile leaves the byte block empty, and the
 * reply function is called on those paths too.
 */
#include "pclink/LocateRun.h"

#include <memory>
#include <vector>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "tools/inspection/LocateTool.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kLocateReply{VT_ARRAY_UI1, 17};
constexpr int32_t kLocateElements = 12;

// Every field is written from the request; the reference
// point and angle stay zero whatever the stored inspection holds.
TY_LOCATE_TOOL_PARAMS locateParams(const uint16_t* elements)
{
    TY_LOCATE_TOOL_PARAMS params{};
    params.start_point = {static_cast<double>(elements[0]), static_cast<double>(elements[1])};
    params.end_point = {static_cast<double>(elements[2]), static_cast<double>(elements[3])};
    params.roi_width = static_cast<int16_t>(elements[4]);
    params.identity_trans_rot = IDENTITY_TRANS_ROT;
    // The request's elements have 16 bits, and this field and the detection value keep the low
    // byte: 300 would arrive as 44.
    params.sample_rate = static_cast<uint8_t>(elements[5]);
    params.detection_type = elements[6];
    params.detection_value = static_cast<uint8_t>(elements[7]);
    params.filter_type = elements[8];
    params.edge_type = elements[9];
    params.min_edge_width = elements[10];
    params.enable_rotation = elements[11];
    return params;
}

std::vector<unsigned char> locateReplyBytes(const TY_LOCATE_TOOL_RESULTS& results)
{
    // Both lengths travel in the head so that the PC can split the tail. Profiles of 100 and 99
    // bytes give 17 + 100 + 99 = 216. The two lengths and the success byte take 5 of the 17, the
    // point and the rotation the other 12.
    const size_t profile = results.line_profile.size();
    const size_t strength = results.edge_strength_profile.size();
    std::vector<unsigned char> bytes(17 + profile + strength);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writePoint(out, cursor, results.edge_location_point);
    writeFloat(out, cursor, results.trans_rot.rotation_in_degrees);
    writeShortLE(out, cursor, static_cast<uint16_t>(profile));
    writeShortLE(out, cursor, static_cast<uint16_t>(strength));
    out[cursor++] = static_cast<unsigned char>(results.success);
    writeLineProfiles(out, cursor, results.line_profile, results.edge_strength_profile);
    return bytes;
}

}  // namespace

void run_locate_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    if (toolRunRequestAccepted(comms, VT_ARRAY_UI2, kLocateElements)) {
        TY_LOCATE_TOOL_PARAMS params = locateParams(comms.param().value.u16s);
        auto tool = std::make_unique<LocateTool>(nullptr);
        // A failed start still answers: the PC reads the success flag.
        tool->initialize(params);
        // The identity transform leaves the strip where the request's two points put it.
        tool->execute(&params.identity_trans_rot);
        const TY_LOCATE_TOOL_RESULTS& results = *tool->get_results_ptr();
        // The limit is checked before packing, which narrows both lengths to 16 bits.
        if (results.line_profile.size() <= kLongestToolRunList &&
            results.edge_strength_profile.size() <= kLongestToolRunList) {
            bytes = locateReplyBytes(results);
        } else {
            comms.setStatus(CommsMgr::kFailed);
        }
    }
    sendToolRunReply(comms, kLocateReply, bytes);
}

}  // namespace lmsx::pclink
