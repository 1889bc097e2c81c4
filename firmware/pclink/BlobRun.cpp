/*
 * Runs the blob tool once on a byte request and answers with one packed byte reply. run_blob_tool
 * drives the whole path: the request's length is checked against the counts it carries,
 * parse_blob_tool_params turns it into a parameter record, a tool made for this run executes it,
 * and pack_blob_tool_results lays out the results. Parser and packer move a cursor through a fixed
 * field order, so the size constants, the length calculation and both routines must change
 * together. The parser checks no bounds itself and relies on the length check made before it.
 */
#include "pclink/BlobRun.h"

#include <memory>

#include "pclink/ToolRunCodec.h"
#include "pclink/ToolRunFrame.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/BlobTool.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kBlobReply{VT_ARRAY_UI1, 174};

// Request parts around the counted lists: the head up to R, the hole and
// annotation settings up to M, the teach and smoothing flags up to Q, one
// probe, and the closing filter block of 35 big-endian fields.
constexpr int32_t kHeadBytes = 13;
// Seven single-byte settings, the last of them the step count M, and the four-byte hole size.
constexpr int32_t kHoleBytes = 11;
constexpr int32_t kSmoothingBytes = 3;
// Six bytes of tolerance, two of them skipped, and 32 for the region that readAreaROI reads.
constexpr int32_t kProbeBytes = 38;
constexpr int32_t kFilterBlockBytes = 140;

// Reply parts: the fixed part (the head and the closing block), one blob
// record, one probe's colour and the nine filter flags.
constexpr int32_t kBlobRunFixedReplyBytes = 314;
// Two totals (8), two blob records (152), two indexes (8), two single bytes (2) and the status
// (4). The remaining 140 of the 314 bytes are the closing block.
constexpr int32_t kHeadReplyBytes = 174;
constexpr int32_t kBlobRecordBytes = 76;
constexpr int32_t kProbeColourBytes = 12;

bool readFlag(const unsigned char* in, int& cursor) { return readLong(in, cursor) != 0; }
// Any nonzero byte becomes 1, so the record holds 0 or 1 whatever the PC sent.
int32_t readByteFlag(const unsigned char* in, int& cursor) { return readByte(in, cursor) != 0 ? 1 : 0; }

// One filter of the closing block: its switch and its range.
struct RangeFilter {
    int32_t* use;
    double* min;
    double* max;
};

void readFilterBlock(const unsigned char* in, int& cursor, TY_BLOB_TOOL_PARAMS& p)
{
    p.find = readFlag(in, cursor);
    p.reference_point.x = readFloat(in, cursor);
    p.reference_point.y = readFloat(in, cursor);
    p.reference_angle = readFloat(in, cursor);
    p.force_absolute = readFlag(in, cursor);
    p.enable_rotation = readFlag(in, cursor);
    p.use_area = readFlag(in, cursor);
    p.area_min = readLong(in, cursor);
    p.area_max = readLong(in, cursor);
    // The row order is the order in the request, twelve bytes a row; moving a row would give one
    // filter another's switch and range. Area stays outside the table because its limits are
    // integers, while these are read as floats.
    const RangeFilter ranges[] = {
        {&p.use_perimeter, &p.perimeter_min, &p.perimeter_max},
        {&p.use_compactness, &p.compactness_min, &p.compactness_max},
        {&p.use_major_axis_length, &p.major_axis_length_min, &p.major_axis_length_max},
        {&p.use_minor_axis_length, &p.minor_axis_length_min, &p.minor_axis_length_max},
        {&p.use_major_axis_angle, &p.major_axis_angle_min, &p.major_axis_angle_max},
        {&p.use_eccentricity, &p.eccentricity_min, &p.eccentricity_max},
        {&p.use_min_radius, &p.minradius_min, &p.minradius_max},
        {&p.use_max_radius, &p.maxradius_min, &p.maxradius_max},
    };
    for (const RangeFilter& range : ranges) {
        *range.use = readFlag(in, cursor);
        *range.min = readFloat(in, cursor);
        *range.max = readFloat(in, cursor);
    }
    p.sort_order = readLong(in, cursor);
    p.sort_direction = readLong(in, cursor);
}

// The tolerance is a signed 16-bit hue, then saturation and intensity, each followed by a byte
// that is skipped. Without the skips the region and everything after it would be read from the
// wrong place.
ColorProbe readProbe(const unsigned char* in, int& cursor)
{
    ColorProbe probe;
    probe.tolerance.hue = static_cast<int16_t>(readShortLE(in, cursor));
    probe.tolerance.saturation = readByte(in, cursor);
    ++cursor;
    probe.tolerance.intensity = readByte(in, cursor);
    ++cursor;
    // No average yet: the run learns it from the current colour image.
    probe.roi = readAreaROI(in, cursor);
    probe.valid = 0;
    return probe;
}

// One blob record, every field least significant byte first.
void writeBlobRecord(unsigned char* out, int& cursor, const TY_BLOB_DATA& blob)
{
    writeLongLE(out, cursor, static_cast<uint32_t>(blob.area));
    writePoint(out, cursor, blob.location);
    for (float corner : blob.boundingBox) {
        writeFloat(out, cursor, corner);
    }
    for (float value : {blob.perimeter, blob.compactness, blob.majorAxisLength, blob.minorAxisLength,
                        blob.majorAxisAngle, blob.eccentricity, blob.minRadius, blob.maxRadius}) {
        writeFloat(out, cursor, value);
    }
    writePoint(out, cursor, blob.minRadiusPosition);
    writePoint(out, cursor, blob.maxRadiusPosition);
}

// Writes nine four-byte flags, 36 bytes, from the cursor on. The caller must have set the cursor
// to the closing block, whose other 104 bytes keep the zeros the reply was created with.
void writeFilterFlags(unsigned char* out, int& cursor, const TY_BLOB_TOOL_RESULTS& r)
{
    for (bool flag : {r.filtered_by_area, r.filtered_by_perimeter, r.filtered_by_compactness,
                      r.filtered_by_major_axis_length, r.filtered_by_minor_axis_length,
                      r.filtered_by_major_axis_angle, r.filtered_by_eccentricity, r.filtered_by_min_radius,
                      r.filtered_by_max_radius}) {
        writeLong(out, cursor, flag ? 1 : 0);
    }
}

// Only a request that its layout fills exactly is read.
bool blobRequestAccepted(CommsMgr& comms)
{
    const CMF_Variant& request = comms.param();
    // The null test has to come first, since blobRequestLength reads through the pointer. A
    // request with another tag skips this check and is left to toolRunRequestAccepted.
    if (request.tag == VT_ARRAY_UI1 &&
        (request.value.bytes == nullptr || blobRequestLength(request.value.bytes, request.count) != request.count)) {
        comms.setStatus(CommsMgr::kWrongType);
        return false;
    }
    return toolRunRequestAccepted(comms, VT_ARRAY_UI1, request.count);
}

}  // namespace

// Steps from one count byte to the next, with at as the index of the count about to be read. One
// region, two morphology steps and no probes take it from 12 to 44 to 49, and the result is 49 + 1
// + 0 + 140 = 190. The result may differ from length, even exceed it, so the caller has to compare
// the two.
int32_t blobRequestLength(const unsigned char* request, int32_t length)
{
    // Each count is read only when it lies inside the request.
    int32_t at = kHeadBytes - 1;
    if (at >= length) {
        return -1;
    }
    at += 1 + kRegionEntrySize * request[at] + kHoleBytes - 1;
    if (at >= length) {
        return -1;
    }
    at += 1 + request[at] + kSmoothingBytes - 1;
    if (at >= length) {
        return -1;
    }
    return at + 1 + kProbeBytes * request[at] + kFilterBlockBytes;
}

// The record must be a fresh one: steps and probes are appended to its vectors, and a region
// pointer already in it would be overwritten.
void parse_blob_tool_params(const CMF_Variant& request, TY_BLOB_TOOL_PARAMS& p)
{
    const unsigned char* in = request.value.bytes;
    int cursor = 0;
    p.min_blob_size = static_cast<int32_t>(readLongLE(in, cursor));
    p.max_blob_size = static_cast<int32_t>(readLongLE(in, cursor));
    p.threshold = readByte(in, cursor);
    p.reject_level = readByte(in, cursor);
    p.blob_type = readByte(in, cursor);
    p.discard_edge_blobs = readByteFlag(in, cursor);
    const int regions = readByte(in, cursor);
    p.region = newFovRegion();
    readRegionEntries(in, cursor, regions, *p.region);
    p.blob_threshold_type = readByte(in, cursor);
    p.adaptive_high = readByte(in, cursor);
    p.adaptive_low = readByte(in, cursor);
    p.fill_holes = readByteFlag(in, cursor);
    p.max_hole_size = static_cast<int32_t>(readLongLE(in, cursor));
    p.compute_optional_stats = readByteFlag(in, cursor);
    p.generate_annotation = readByteFlag(in, cursor);
    const int steps = readByte(in, cursor);
    for (int i = 0; i < steps; ++i) {
        p.morphology_operations.push_back(static_cast<MorphologyOperation>(readByte(in, cursor)));
    }
    p.remote_teach_enabled = readByteFlag(in, cursor);
    p.apply_smoothing = readByteFlag(in, cursor);
    const int probes = readByte(in, cursor);
    for (int i = 0; i < probes; ++i) {
        p.color_probes.push_back(readProbe(in, cursor));
    }
    p.reference_image_available = 1;
    readFilterBlock(in, cursor, p);
    // Not part of the request: the run starts from the identity transform, which run_blob_tool
    // passes to execute.
    p.trans_rot = IDENTITY_TRANS_ROT;
}

std::vector<unsigned char> pack_blob_tool_results(const BlobTool& tool, const TY_BLOB_TOOL_PARAMS& params,
                                                  const TY_BLOB_TOOL_RESULTS& results)
{
    const BlobToolAnnotation* annotation = params.generate_annotation != 0 ? tool.getAnnotation() : nullptr;
    const uint32_t annotationLength = annotation != nullptr ? annotation->computeEncodedLength() : 0;
    const size_t blobs = results.blobs.size();
    // The vector starts zeroed, so bytes that nothing below writes go out as 0. Two blobs, one
    // probe and no annotation give 314 + 152 + 12 = 478 bytes.
    std::vector<unsigned char> bytes(kBlobRunFixedReplyBytes + kBlobRecordBytes * blobs +
                                     kProbeColourBytes * params.color_probes.size() + annotationLength);
    unsigned char* out = bytes.data();
    int cursor = 0;
    writeLongLE(out, cursor, static_cast<uint32_t>(blobs));
    writeLongLE(out, cursor, static_cast<uint32_t>(results.total_area_for_all_blobs));
    writeBlobRecord(out, cursor, results.largest_blob);
    writeBlobRecord(out, cursor, results.smallest_blob);
    writeLongLE(out, cursor, static_cast<uint32_t>(results.largest_blob_index));
    writeLongLE(out, cursor, static_cast<uint32_t>(results.smallest_blob_index));
    out[cursor++] = static_cast<unsigned char>(results.success);
    out[cursor++] = static_cast<unsigned char>(results.actual_threshold);
    writeLongLE(out, cursor, static_cast<uint32_t>(results.status));
    for (const TY_BLOB_DATA& blob : results.blobs) {
        writeBlobRecord(out, cursor, blob);
    }
    for (const ColorProbe& probe : params.color_probes) {
        // The cast to 16 bits comes before the widening, so a hue of -1 goes out as 65535 and the
        // upper two bytes stay 0.
        writeLongLE(out, cursor, static_cast<uint16_t>(probe.averageColor.hue));
        writeLongLE(out, cursor, probe.averageColor.saturation);
        writeLongLE(out, cursor, probe.averageColor.intensity);
    }
    // A failed encode is only reported; the reply keeps its size and the filter flags still land
    // in their place.
    if (annotation != nullptr && !annotation->encode(out + cursor, annotationLength)) {
        reportAnnotationOverflow("BlobToolAnnotation", annotation->computeEncodedLength(), annotationLength);
    }
    // Encoding does not move the cursor, so the closing block is located from the end. In the
    // 478-byte example it starts at 478 - 140 = 338, right after the head (174), the blobs (152)
    // and the probe (12).
    cursor = static_cast<int>(bytes.size()) - (kBlobRunFixedReplyBytes - kHeadReplyBytes);
    writeFilterFlags(out, cursor, results);
    return bytes;
}

void run_blob_tool(CommsMgr& comms)
{
    std::vector<unsigned char> bytes;
    if (blobRequestAccepted(comms)) {
        TY_BLOB_TOOL_PARAMS params;
        parse_blob_tool_params(comms.param(), params);
        auto tool = std::make_unique<BlobTool>(nullptr);
        // The tool takes the regions over; a failed start shows in the
        // results' success flag and status.
        tool->initialize(params);
        tool->execute(&params.trans_rot);
        // Packing has to finish before the tool is destroyed, because the results and the
        // annotation are reached through pointers the tool hands out.
        bytes = pack_blob_tool_results(*tool, params, *tool->get_results_ptr());
        tool.reset();
        resetEngineTemplate();
    }
    // Both paths end here; a refused request arrives with an empty vector.
    sendToolRunReply(comms, kBlobReply, bytes);
}

}  // namespace lmsx::pclink
