/*
 * Two handlers that check a request, unpack its elements into a search record, run a short-lived
 * tool on it and flatten the outcome into one reply array. Both follow the same order: build the
 * record and its regions, initialize, execute if that succeeded, copy the results out, destroy the
 * tool, reset the engine template. Results, annotations and the tool's own parameters are read
 * through the tool, so the reply must be built before the tool goes. A refused request skips all
 * of this and still gets a reply, built from an empty array.
 */
#include "pclink/PatternFindAndGeoRuns.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pclink/RegionWordList.h"
#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"
#include "vxworks/console.h"

namespace lmsx::pclink {

namespace {

// The 17 is the size of the fixed head, in bytes here and in words for the geometric search: what
// a reply without matches or edges holds.
constexpr ToolRunReply kPatternReply{VT_ARRAY_UI1, 17};
constexpr ToolRunReply kGeoReply{VT_ARRAY_I4, 17};
// Ten settings (0 to 9) plus the eleven elements of one region entry (10 to 20).
constexpr int32_t kPatternElements = 21;
constexpr int32_t kPatternRegionAt = 10;
// Words 0 to 20 are the settings, word 21 is the region count, and the entries start at word 22.
constexpr int32_t kGeoRegionCountAt = 21;
constexpr int32_t kGeoHeadWords = 17;
constexpr int32_t kGeoMatchWords = 9;

// Elements 10-20 are one byte-form region entry spread over 16-bit
// elements (shape, four integers, then each float's low and high half):
// laid out as its bytes, the byte-form reader takes it.
void readPatternRegion(const uint16_t* elements, ROIData& region)
{
    unsigned char entry[kRegionEntrySize];
    // The shape takes a single byte in the byte form, so its element is reduced to 0 or 1 instead
    // of being written as a 16-bit value.
    entry[0] = elements[0] != 0 ? 1 : 0;
    int cursor = 1;
    // Elements 1 to 10 fill bytes 1 to 20. Because a float's low half comes first and each half is
    // written low byte first, its four bytes end up as one little-endian float.
    for (int i = 1; i < 11; ++i) {
        writeShortLE(entry, cursor, elements[i]);
    }
    // Writing left the cursor at the end of the entry; the reader has to start at its first byte.
    cursor = 0;
    readRegionEntries(entry, cursor, 1, region);
}

// Reads elements 0 to 20 unchecked, so the caller must have accepted the request's element count
// first. The region allocated here is handed on inside the record.
TY_PATTERN_FIND_TOOL_PARAMS patternParams(const uint16_t* e)
{
    TY_PATTERN_FIND_TOOL_PARAMS p;
    p.search_left = e[0];
    p.search_top = e[1];
    p.search_right = e[2];
    p.search_bottom = e[3];
    p.search_type = e[4];
    // The byte fields keep only the low eight bits of their element: 300 arrives as 44.
    p.search_count = static_cast<uint8_t>(e[5]);
    p.acceptance_level = static_cast<uint8_t>(e[6]);
    p.acceptance_level_tolerance = static_cast<uint8_t>(e[7]);
    p.enable_rotation = e[8] != 0 ? 1 : 0;
    // A larger count is only logged. The run goes on with the one region the layout has room for,
    // and that region is read whatever the count says.
    if (e[9] > 1) {
        conPrintf("Pattern Tool only allows one ROI\n");
    }
    p.pattern_region = newFovRegion();
    readPatternRegion(e + kPatternRegionAt, *p.pattern_region);
    p.reference_point = Point{};
    p.generate_status_and_search_level = 1;
    p.top_search_level = 0;
    p.identity_trans_rot = IDENTITY_TRANS_ROT;
    p.remote_teachable = 0;
    // No stored inspection: the pattern is set up from the current image.
    p.inspection_number = -1;
    std::memset(p.ref_image_name, 0, sizeof p.ref_image_name);
    return p;
}

std::vector<unsigned char> patternReplyBytes(const TY_PATTERN_FIND_TOOL_RESULTS& r)
{
    // The smaller of the reported count and the stored list bounds both the buffer and the loop: a
    // count of 5 with 3 stored matches gives 3 matches and 17 + 48 = 65 bytes.
    const size_t matches = std::min<size_t>(r.match_count, r.matches.size());
    std::vector<unsigned char> bytes(17 + 16 * matches);
    unsigned char* out = bytes.data();
    int cursor = 0;
    out[cursor++] = static_cast<unsigned char>(r.success);
    out[cursor++] = r.search_level;
    writeLongLE(out, cursor, r.status_mask);
    // Carries the bounded count, not the tool's own, so that it agrees with the match entries that
    // follow.
    out[cursor++] = static_cast<unsigned char>(matches);
    out[cursor++] = r.match_acceptance_level_range_min;
    out[cursor++] = r.match_acceptance_level_range_max;
    writeFloat(out, cursor, static_cast<float>(r.trans_rot.translation_x));
    writeFloat(out, cursor, static_cast<float>(r.trans_rot.translation_y));
    for (size_t i = 0; i < matches; ++i) {
        const NGC_POINT_F& match = r.matches[i];
        for (float value : {match.angle, match.x, match.y, match.ngc_percent}) {
            writeFloat(out, cursor, value);
        }
    }
    return bytes;
}

// The upper half of a double as it lies in memory most significant byte
// first.
int32_t upperWord(double value) { return static_cast<int32_t>(std::bit_cast<uint64_t>(value) >> 32); }

// Passes the bit pattern, not a converted number: 1.0f travels as 0x3F800000.
int32_t floatWord(float value) { return std::bit_cast<int32_t>(value); }

// Subtracting as unsigned keeps the most negative value defined: it maps to itself, where a plain
// minus would overflow. 30 becomes -30 as usual.
int32_t negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

// The record from the request's words; the regions stay the caller's.
TY_GEO_TOOL_PARAMS geoParams(const int32_t* w)
{
    // Reads words 0 to 20, which the caller must have checked. The two region pointers are not set
    // here; buildGeoRegions fills them before the tool sees the record.
    TY_GEO_TOOL_PARAMS p;
    p.search_roi_left = w[0];
    p.search_roi_top = w[1];
    p.search_roi_right = w[2];
    p.search_roi_bottom = w[3];
    p.search_type = w[4];
    p.search_count = w[5];
    p.acceptance_level = w[6];
    // The scale limits arrive as float bit patterns in integer words, so a numeric cast would give
    // wrong values.
    p.min_scaling_factor = std::bit_cast<float>(w[7]);
    p.max_scaling_factor = std::bit_cast<float>(w[8]);
    p.using_adaptive_threshold = w[9] != 0 ? 1 : 0;
    p.fixed_threshold = w[10];
    // The PC's counter-clockwise limit bounds the clockwise field and the
    // other way round, each negated.
    p.rotation_degree_cw = negated(w[11]);
    // For example, w[11] = -20 and w[12] = 30 store 20 as the clockwise limit and -30 as the
    // counter-clockwise one.
    p.rotation_degree_ccw = negated(w[12]);
    p.min_extra_edge_length = w[13];
    p.allow_extra_edge = w[14] != 0 ? 1 : 0;
    p.min_missing_edge_length = w[15];
    p.allow_missing_edges = w[16] != 0 ? 1 : 0;
    p.min_reference_edge_length = w[17];
    p.brightness_limit_upper = w[18];
    p.brightness_limit_lower = w[19];
    p.max_time_ms = w[20];
    p.reference_point_x = 0.0;
    p.reference_point_y = 0.0;
    p.abs_trans_rot_data = IDENTITY_TRANS_ROT;
    p.generate_status_and_search_level = 1;
    p.top_search_level = 0;
    p.remote_teachable = 0;
    p.protocol_version = 0;
    p.local_minima_mode = 2;
    p.inspection_number = -1;
    std::memset(p.ref_image_name, 0, sizeof p.ref_image_name);
    // The tool keeps the searched image's edge points: the reply's annotation.
    p.generate_edge_list = 1;
    p.rotation_type = 0;
    p.rotation_tool = 0;
    p.reserved = 0;
    return p;
}

// The pattern region with every mask removed, and the parts of the pattern
// region that the masks cover.
void buildGeoRegions(const int32_t* entries, int32_t count, TY_GEO_TOOL_PARAMS& p)
{
    const auto* words = reinterpret_cast<const uint32_t*>(entries);
    p.roi_mask_segments_ptr = newFovRegion();
    readRegionWordEntries(words, count, *p.roi_mask_segments_ptr);
    p.mask_only_segments_ptr = newFovRegion();
    // Takes the first entry alone, the unmasked pattern region; the minimum keeps a count of 0
    // from reading an entry that is not there.
    readRegionWordEntries(words, std::min(count, 1), *p.mask_only_segments_ptr);
    // Needs the masked region finished above: removing what survived the masks leaves what they
    // covered. If masks hide 20 of 100 pixels, the first region keeps 80 and this one 100 - 80 =
    // 20.
    p.mask_only_segments_ptr->AddMask(p.roi_mask_segments_ptr);
}

// The region count is read only when the words up to it are there.
bool geoRequestAccepted(CommsMgr& comms, int32_t& regions)
{
    const CMF_Variant& request = comms.param();
    regions = 0;
    // The smallest valid request has 22 words and no regions; two regions raise the need to 22 +
    // 16 = 38.
    int64_t needed = kGeoRegionCountAt + 1;
    if (request.tag == VT_ARRAY_I4 && request.count >= needed && request.value.i32s != nullptr) {
        regions = request.value.i32s[kGeoRegionCountAt];
        // A negative count fits no layout.
        needed = regions < 0 ? INT32_MAX : needed + int64_t{kRegionWordEntrySize} * regions;
    }
    // The sum is kept in 64 bits because a huge region count would overflow 32, and is capped here
    // so that it stays a large demand instead of wrapping to a small one.
    return toolRunRequestAccepted(comms, VT_ARRAY_I4, static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX)));
}

std::vector<int32_t> geoReplyWords(const GeoTool& tool, TY_GEO_SEARCH_PARAMETERS& search,
                                   const TY_GEO_TOOL_RESULTS& r)
{
    int rows = 0;
    const std::vector<EDGE_LOCATION>& edges = tool.GetAnnotations();
    // Must run before the list is appended: it yields both the size to reserve and the row count
    // that the encoder is given later.
    const int32_t encoded = GeoTool::ComputeTotalEncodingBlocks(edges, rows);
    const size_t matches = r.matches.size();
    // Sized in full up front, since the encoder writes through a raw pointer and cannot grow the
    // vector. Two matches and 10 encoded words make 17 + 18 + 10 = 45.
    std::vector<int32_t> words(kGeoHeadWords + kGeoMatchWords * matches + static_cast<size_t>(encoded));
    const int32_t head[kGeoHeadWords] = {r.success,
                                         static_cast<int32_t>(matches),
                                         r.min_match_percent,
                                         r.max_match_percent,
                                         r.status_mask,
                                         r.search_level,
                                         upperWord(r.relative_trans_rot.translation_x),
                                         upperWord(r.relative_trans_rot.translation_y),
                                         r.threshold_level,
                                         r.longest_segment_a,
                                         r.longest_segment_b,
                                         r.best_match_index,
                                         floatWord(r.angular_resolution),
                                         search.using_adaptive_threshold,
                                         search.brightness_limit_upper,
                                         r.max_time_exceeded,
                                         r.local_minima_used};
    std::copy(std::begin(head), std::end(head), words.begin());
    auto at = words.begin() + kGeoHeadWords;
    for (const GEO_MATCH_POINT& m : r.matches) {
        const int32_t entry[kGeoMatchWords] = {floatWord(m.angle),
                                               floatWord(m.x),
                                               floatWord(m.y),
                                               floatWord(m.percent),
                                               floatWord(m.scale),
                                               m.aux,
                                               m.extra_edges,
                                               m.missing_edges,
                                               m.oof};
        at = std::copy(std::begin(entry), std::end(entry), at);
    }
    // The edge list starts right behind the last match, at word 35 when there are two matches.
    GeoTool::AppendEncodedList(2, edges, reinterpret_cast<uint32_t*>(words.data()),
                               static_cast<int32_t>(kGeoHeadWords + kGeoMatchWords * matches), rows);
    return words;
}

}  // namespace

void run_pattern_find_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    if (toolRunRequestAccepted(comms, VT_ARRAY_UI2, kPatternElements)) {
        TY_PATTERN_FIND_TOOL_PARAMS params = patternParams(comms.param().value.u16s);
        auto tool = std::make_unique<PatternFindTool>(nullptr);
        // The tool takes the pattern region over.
        if (tool->initialize(params) != 0) {
            tool->execute(&params.identity_trans_rot);
        }
        // Also runs when initialize returned 0; the reply then carries whatever the tool's result
        // record holds without a search.
        bytes = patternReplyBytes(*tool->get_results_ptr());
        tool.reset();
        resetEngineTemplate();
    }
    sendToolRunReply(comms, kPatternReply, bytes);
}

void run_geo_tool(CommsMgr& comms)
{
    std::vector<int32_t> words;
    int32_t regions = 0;
    if (geoRequestAccepted(comms, regions)) {
        const int32_t* request = comms.param().value.i32s;
        TY_GEO_TOOL_PARAMS params = geoParams(request);
        // Skips the count word, so the entries are read from word 22. The count was checked
        // against the request's length in geoRequestAccepted.
        buildGeoRegions(request + kGeoRegionCountAt + 1, regions, params);
        auto tool = std::make_unique<GeoTool>(nullptr);
        // The tool takes both regions over.
        if (tool->initialize(params) != 0) {
            tool->execute(&params.abs_trans_rot_data);
        }
        words = geoReplyWords(*tool, *tool->get_params_ptr(), *tool->get_results_ptr());
        tool.reset();
        resetEngineTemplate();
    }
    sendToolRunReply(comms, kGeoReply, words);
}

}  // namespace lmsx::pclink
