/*
 * Runs an edge or object tool once on parameters taken from a PC request and packs the results
 * into a little byte array for the reply. A request passes through the tag and length check, the
 * parameter fill, the arc range check, the tool run and the list length check, in that order. The
 * first step to fail ends the work and leaves the byte vector empty, but a reply is sent on every
 * path. The tool lives only for the one run; once it is destroyed, resetEngineTemplate is called
 * whether the run succeeded or not.
 */
#include "pclink/EdgeAndObjectRuns.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/ObjectTool.h"

namespace lmsx::pclink {

namespace {

// The numbers equal the fixed part of each reply. For edges that is six 2-byte counts and the
// success byte, 6 * 2 + 1 = 13. For objects it is six 2-byte counts, four 4-byte widths and the
// success byte, 12 + 16 + 1 = 29.
constexpr ToolRunReply kEdgeReply{VT_ARRAY_UI1, 13};
constexpr ToolRunReply kObjectReply{VT_ARRAY_UI1, 29};
// Elements of each request: edge line, edge arc, object line, object arc.
constexpr int32_t kEdgeLineElements = 11;
// Each count is the sum of what the fill functions read. An edge line has 4 coordinates, 5 path
// settings and 2 edge settings; an edge arc has 5 path settings, 3 edge settings and 7 floats. A
// field added to a request must change the count here too, since the length check is what keeps
// the fills inside the array.
constexpr int32_t kEdgeArcElements = 15;
constexpr int32_t kObjectLineElements = 13;
constexpr int32_t kObjectArcElements = 17;

// Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f. memcpy does this without breaking the aliasing rules.
float floatBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The seven values of an arc request, in request order.
struct ArcValues {
    float centerX, centerY, xAxle, yAxle, theta, start, stop;
};

ArcValues readArc(const uint32_t* words)
{
    return {floatBits(words[0]), floatBits(words[1]), floatBits(words[2]), floatBits(words[3]),
            floatBits(words[4]), floatBits(words[5]), floatBits(words[6])};
}

// The lower bound is exclusive and compared as double: 0.01f is slightly less than 0.01, so it is
// refused, while 1280 is accepted. NaN fails both comparisons and is refused as well.
bool lengthInRange(float value) { return static_cast<double>(value) > 0.01 && value <= 1280.0f; }
// Both ends are included, and NaN is refused because each comparison with it is false.
bool angleInRange(float value) { return value >= -180.0f && value <= 180.0f; }

bool arcInRange(const ArcValues& arc, const char* handler)
{
    // The centre has to pass the length check too, so a centre coordinate of 0 or below is refused
    // just like an empty axis.
    if (lengthInRange(arc.centerX) && lengthInRange(arc.centerY) && lengthInRange(arc.xAxle) &&
        lengthInRange(arc.yAxle) && angleInRange(arc.theta) && angleInRange(arc.start) && angleInRange(arc.stop)) {
        return true;
    }
    std::printf("CommsMgr::%s() invalid params - centerX: %.2f centerY: %.2f xAxle: %.2f yAxle: %.2f theta: %.2f "
                "start: %.2f stop: %.2f \n",
                handler, arc.centerX, arc.centerY, arc.xAxle, arc.yAxle, arc.theta, arc.start, arc.stop);
    return false;
}

// The fields both tools share, in the order both requests carry them.
struct PathSettings {
    int16_t width;
    uint8_t sampleRate;
    int32_t detectionType;
    uint8_t detectionValue;
    int32_t filterType;
};

template <typename Element>
PathSettings readPathSettings(const Element* at)
{
    // Works for 16-bit and 32-bit elements alike, reading five from `at` onwards. Each is cut to
    // its field's type: 300 as the sample rate becomes 44, and 65535 as the width becomes -1.
    return {static_cast<int16_t>(at[0]), static_cast<uint8_t>(at[1]), static_cast<int32_t>(at[2]),
            static_cast<uint8_t>(at[3]), static_cast<int32_t>(at[4])};
}

bool tagAndLengthFit(CommsMgr& comms, int32_t regionType, int32_t lineElements, int32_t arcElements,
                     const char* handler)
{
    // Anything other than the arc type is treated as a line. An arc needs 32-bit elements because
    // its floats travel as raw bits; a line makes do with 16-bit ones.
    const bool arc = regionType == EDGE_TOOL_ROI_TYPE_ARC;
    const uint16_t tag = arc ? VT_ARRAY_UI4 : VT_ARRAY_UI2;
    // This test only writes the console line; toolRunRequestAccepted below makes the decision, for
    // the tag and the element count together.
    if (comms.param().tag != tag) {
        std::printf("CommsMgr::%s(%s) ERROR - invalid message var type \n", handler, arc ? "elliptical" : "linear");
    }
    return toolRunRequestAccepted(comms, tag, arc ? arcElements : lineElements);
}

// initialize, then execute only when it succeeded; the run failed when the
// last call made returned 0.
template <typename Tool>
bool runTool(Tool& tool, TY_TRANS_ROT_DATA* identity, const char* handler)
{
    // The two calls report success differently: initialize must return exactly 1, while any value
    // but 0 from execute counts. execute is handed the parameters' own identity transform.
    if (tool.initialize() == 1 && tool.execute(identity) != 0) {
        return true;
    }
    std::printf("CommsMgr::%s() ERROR - tool failed \n", handler);
    return false;
}

// Has to pass before the reply is built, because the list lengths are then written as 16-bit
// counts and also set the size of the buffer.
bool listsFit(size_t profile, size_t strength, size_t entries)
{
    return profile <= kLongestToolRunList && strength <= kLongestToolRunList && entries <= kLongestToolRunList;
}

std::vector<unsigned char> edgeReplyBytes(const TY_EDGE_TOOL_RESULTS& results)
{
    const size_t profile = results.line_profile.size();
    const size_t strength = results.edge_strength_profile.size();
    const size_t edges = results.edge_locations.size();
    // Sized exactly once, as the writes below go through a raw pointer and do not grow the vector.
    // Each edge takes 9 bytes, a polarity byte and two floats: profiles of 100 and 100 with 2
    // edges give 13 + 200 + 18 = 231. A change to the layout must change this sum as well.
    std::vector<unsigned char> bytes(13 + profile + strength + 9 * edges);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeShortLE(out, cursor, static_cast<uint16_t>(results.bright_to_dark_edge_count));
    writeShortLE(out, cursor, static_cast<uint16_t>(results.dark_to_bright_edge_count));
    writeShortLE(out, cursor, static_cast<uint16_t>(results.total_edge_count));
    writeShortLE(out, cursor, static_cast<uint16_t>(profile));
    writeShortLE(out, cursor, static_cast<uint16_t>(strength));
    // The number of edge records that follow, taken from the list itself; total_edge_count above
    // is the tool's own figure and is sent separately.
    writeShortLE(out, cursor, static_cast<uint16_t>(edges));
    out[cursor++] = static_cast<unsigned char>(results.success);
    writeLineProfiles(out, cursor, results.line_profile, results.edge_strength_profile);
    for (const TY_EDGE_ELEMENT& edge : results.edge_locations) {
        out[cursor++] = static_cast<unsigned char>(edge.polarity);
        writeFloat(out, cursor, edge.x);
        writeFloat(out, cursor, edge.y);
    }
    return bytes;
}

std::vector<unsigned char> objectReplyBytes(const TY_OBJECT_TOOL_RESULTS& results)
{
    const size_t profile = results.line_profile.size();
    const size_t strength = results.edge_strength_profile.size();
    const size_t objects = results.objects.size();
    // Each object takes 13 bytes, a polarity byte and three floats: profiles of 50 and 50 with 3
    // objects give 29 + 100 + 39 = 168. The sum must match the writes below byte for byte.
    std::vector<unsigned char> bytes(29 + profile + strength + 13 * objects);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeShortLE(out, cursor, static_cast<uint16_t>(results.bright_object_count));
    writeShortLE(out, cursor, static_cast<uint16_t>(results.dark_object_count));
    writeShortLE(out, cursor, static_cast<uint16_t>(results.total_object_count));
    writeFloat(out, cursor, results.min_bright_object_width);
    writeFloat(out, cursor, results.max_bright_object_width);
    writeFloat(out, cursor, results.min_dark_object_width);
    writeFloat(out, cursor, results.max_dark_object_width);
    writeShortLE(out, cursor, static_cast<uint16_t>(profile));
    writeShortLE(out, cursor, static_cast<uint16_t>(strength));
    writeShortLE(out, cursor, static_cast<uint16_t>(objects));
    out[cursor++] = static_cast<unsigned char>(results.success);
    writeLineProfiles(out, cursor, results.line_profile, results.edge_strength_profile);
    for (const TY_OBJECT_ELEMENT& object : results.objects) {
        out[cursor++] = static_cast<unsigned char>(object.polarity);
        writeFloat(out, cursor, object.x);
        writeFloat(out, cursor, object.y);
        writeFloat(out, cursor, object.width);
    }
    return bytes;
}

// The path settings both tools' parameters carry under the same names.
template <class Params>
void applyPath(Params& params, const PathSettings& path)
{
    params.roi_width = path.width;
    params.sample_rate = path.sampleRate;
    params.detection_type = path.detectionType;
    params.detection_value = path.detectionValue;
    params.filter_type = path.filterType;
}

// Reads the request's array without checking it, so tagAndLengthFit must have accepted the same
// region type first. The two forms differ in order: an arc starts with the path settings and ends
// with its seven floats from word 8, while a line starts with its two end points and has the path
// settings from element 4. A line leaves the arc fields as the tool's constructor set them.
void fillEdgeParams(TY_EDGE_TOOL_PARAMS& params, const CMF_Variant& request, int32_t regionType)
{
    params.region_type = regionType;
    params.trans_rot = IDENTITY_TRANS_ROT;
    if (regionType == EDGE_TOOL_ROI_TYPE_ARC) {
        const uint32_t* words = request.value.u32s;
        applyPath(params, readPathSettings(words));
        params.edge_type = static_cast<int32_t>(words[5]);
        params.min_edge_width = static_cast<int32_t>(words[6]);
        params.direction_cw = words[7] != 0 ? 1 : 0;
        const ArcValues arc = readArc(words + 8);
        params.center_x = arc.centerX;
        params.center_y = arc.centerY;
        params.x_axle = arc.xAxle;
        params.y_axle = arc.yAxle;
        params.theta = arc.theta;
        params.start_angle = arc.start;
        params.stop_angle = arc.stop;
        return;
    }
    const uint16_t* elements = request.value.u16s;
    params.start_point = {static_cast<double>(elements[0]), static_cast<double>(elements[1])};
    params.end_point = {static_cast<double>(elements[2]), static_cast<double>(elements[3])};
    applyPath(params, readPathSettings(elements + 4));
    params.edge_type = elements[9];
    params.min_edge_width = elements[10];
}

// Follows the same scheme as fillEdgeParams and has the same precondition. An arc carries the
// object settings in words 5 to 9 and its floats from word 10; a line carries them in elements 9
// to 12 and has no direction field.
void fillObjectParams(TY_OBJECT_TOOL_PARAMS& params, const CMF_Variant& request, int32_t regionType)
{
    params.roi_type = regionType;
    params.identity_trans_rot = IDENTITY_TRANS_ROT;
    if (regionType == EDGE_TOOL_ROI_TYPE_ARC) {
        const uint32_t* words = request.value.u32s;
        applyPath(params, readPathSettings(words));
        params.end_objects = words[5] != 0 ? 1 : 0;
        // The widths are cut to signed 16 bits in both forms, so 40000 would be stored as -25536.
        params.min_object_width = static_cast<int16_t>(words[6]);
        params.max_object_width = static_cast<int16_t>(words[7]);
        params.object_type = static_cast<int32_t>(words[8]);
        params.direction_cw = words[9] != 0 ? 1 : 0;
        const ArcValues arc = readArc(words + 10);
        params.ellipse_center_x = arc.centerX;
        params.ellipse_center_y = arc.centerY;
        params.ellipse_width = arc.xAxle;
        params.ellipse_height = arc.yAxle;
        params.ellipse_rotation = arc.theta;
        params.start_angle = arc.start;
        params.stop_angle = arc.stop;
        return;
    }
    const uint16_t* elements = request.value.u16s;
    params.start_point = {static_cast<double>(elements[0]), static_cast<double>(elements[1])};
    params.end_point = {static_cast<double>(elements[2]), static_cast<double>(elements[3])};
    applyPath(params, readPathSettings(elements + 4));
    params.end_objects = elements[9] != 0 ? 1 : 0;
    params.min_object_width = static_cast<int16_t>(elements[10]);
    params.max_object_width = static_cast<int16_t>(elements[11]);
    params.object_type = elements[12];
}

bool arcRequestInRange(const CMF_Variant& request, int32_t regionType, size_t firstFloat, const char* handler)
{
    // A line has no float fields and passes at once. firstFloat must be the index the fill
    // function hands to readArc: 8 for the edge tool, 10 for the object tool.
    return regionType != EDGE_TOOL_ROI_TYPE_ARC || arcInRange(readArc(request.value.u32s + firstFloat), handler);
}

}  // namespace

void run_edge_tool(CommsMgr& comms, int32_t regionType)
{
    static const char* const kName = "run_edge_tool";
    std::vector<unsigned char> bytes;
    if (tagAndLengthFit(comms, regionType, kEdgeLineElements, kEdgeArcElements, kName)) {
        auto tool = std::make_unique<EdgeTool>(nullptr);
        TY_EDGE_TOOL_PARAMS& params = *tool->GetParamsPtr();
        fillEdgeParams(params, comms.param(), regionType);
        // The parameters are already filled at this point, but && keeps the tool from being
        // initialized when an arc value is out of range.
        const bool ran = arcRequestInRange(comms.param(), regionType, 8, kName) &&
                         runTool(*tool, &params.trans_rot, kName);
        // Refers to data inside the tool, so the reply bytes have to be built before tool.reset()
        // below.
        const TY_EDGE_TOOL_RESULTS& results = *tool->GetResultsPtr();
        if (ran && listsFit(results.line_profile.size(), results.edge_strength_profile.size(),
                            results.edge_locations.size())) {
            bytes = edgeReplyBytes(results);
        } else {
            comms.setStatus(CommsMgr::kFailed);
        }
        // Destroyed explicitly rather than at the end of the block, so that the tool is gone
        // before resetEngineTemplate runs. A request refused by tagAndLengthFit gets to neither
        // call.
        tool.reset();
        resetEngineTemplate();
    }
    sendToolRunReply(comms, kEdgeReply, bytes);
}

// Takes the same path as run_edge_tool, with the object tool's own layout and counts.
void run_object_tool(CommsMgr& comms, int32_t regionType)
{
    static const char* const kName = "run_object_tool";
    std::vector<unsigned char> bytes;
    if (tagAndLengthFit(comms, regionType, kObjectLineElements, kObjectArcElements, kName)) {
        auto tool = std::make_unique<ObjectTool>(nullptr);
        TY_OBJECT_TOOL_PARAMS& params = *tool->GetParamsPtr();
        fillObjectParams(params, comms.param(), regionType);
        const bool ran = arcRequestInRange(comms.param(), regionType, 10, kName) &&
                         runTool(*tool, &params.identity_trans_rot, kName);
        const TY_OBJECT_TOOL_RESULTS& results = *tool->GetResultsPtr();
        if (ran &&
            listsFit(results.line_profile.size(), results.edge_strength_profile.size(), results.objects.size())) {
            bytes = objectReplyBytes(results);
        } else {
            comms.setStatus(CommsMgr::kFailed);
        }
        tool.reset();
        resetEngineTemplate();
    }
    // Reached on every path; after a refused request or a failed run, `bytes` is still empty.
    sendToolRunReply(comms, kObjectReply, bytes);
}

}  // namespace lmsx::pclink
