#pragma once
// The blob tool's parameter and result records, read by the script binding,
// the output tool and the script writer. The per-blob record TY_BLOB_DATA is
// the script model's (centroid in location, box as upper-left x, y and
// lower-right x, y).
#include <cstdint>
#include <vector>

#include "script/ScriptRecords.h"
#include "tools/inspection/BaseTool.h"
#include "vision/ImageProcessing/ColorMatch.h"

namespace lmsx {

class ROIData;

enum BlobType : int32_t { BLOB_DARK = 0, BLOB_BRIGHT = 1, BLOB_COLOR = 2, BLOB_INVERTED_COLOR = 3 };
enum BlobThresholdType : int32_t { BLOB_THRESHOLD_ABSOLUTE = 0, BLOB_THRESHOLD_ADAPTIVE = 1 };
enum MorphologyOperation : int32_t { MORPH_DILATE = 0, MORPH_ERODE = 1, MORPH_OPEN = 2, MORPH_CLOSE = 3 };

// The tool's status codes (the specific part of the status word).
enum BlobToolStatus : int32_t {
    BLOB_STATUS_OK = 0,
    BLOB_STATUS_FAILED = 1,
    BLOB_STATUS_NOT_INITIALIZED = 2,
    BLOB_STATUS_OUT_OF_FOV = 3,
    BLOB_STATUS_NO_PIXELS = 6,
    BLOB_STATUS_EMPTY_REGION = 7,
    BLOB_STATUS_STREAK_LIMIT = 8,
    BLOB_STATUS_BLOB_LIMIT = 9,
    BLOB_STATUS_NO_COLOR_IMAGE = 10,
    BLOB_STATUS_PROBE_WITHOUT_REGION = 11,
    BLOB_STATUS_PROBE_STATISTICS = 12,
    BLOB_STATUS_PROBE_WITHOUT_REFERENCE = 13,
    BLOB_STATUS_PROBE_OUT_OF_FOV = 14,
};

struct TY_BLOB_TOOL_PARAMS {
    TY_BLOB_TOOL_PARAMS();

    ROIData* region = nullptr;  // owned by the tool from initialize on
    int32_t min_blob_size = 0;
    int32_t max_blob_size = 0;
    int32_t threshold = 0;
    int32_t reject_level = 0;
    int32_t blob_type = BLOB_DARK;
    TY_TRANS_ROT_DATA trans_rot;  // carried; not read
    int32_t discard_edge_blobs = 0;
    int32_t blob_threshold_type = BLOB_THRESHOLD_ABSOLUTE;
    int32_t adaptive_low = 0;
    int32_t adaptive_high = 0;
    int32_t reserved = 0;
    int32_t fill_holes = 0;
    int32_t max_hole_size = 0;
    int32_t compute_optional_stats = 0;
    int32_t generate_annotation = 0;
    std::vector<MorphologyOperation> morphology_operations;
    int32_t remote_teach_enabled = 0;
    int32_t apply_smoothing = 0;
    std::vector<ColorProbe> color_probes;  // probe regions owned by the tool from initialize on
    int32_t reference_image_available = 0;
    int32_t find = 0;
    Point reference_point;
    double reference_angle = 0.0;  // degrees
    int32_t force_absolute = 0;    // the binding's; not read
    int32_t enable_rotation = 0;
    int32_t use_area = 0;
    int32_t area_min = 0;
    int32_t area_max = 0;
    int32_t use_perimeter = 0;
    double perimeter_min = 0.0;
    double perimeter_max = 0.0;
    int32_t use_compactness = 0;
    double compactness_min = 0.0;  // percent
    double compactness_max = 0.0;
    int32_t use_major_axis_length = 0;
    double major_axis_length_min = 0.0;
    double major_axis_length_max = 0.0;
    int32_t use_minor_axis_length = 0;
    double minor_axis_length_min = 0.0;
    double minor_axis_length_max = 0.0;
    int32_t use_major_axis_angle = 0;
    double major_axis_angle_min = 0.0;  // degrees
    double major_axis_angle_max = 0.0;
    int32_t use_eccentricity = 0;
    double eccentricity_min = 0.0;
    double eccentricity_max = 0.0;
    int32_t use_min_radius = 0;
    double minradius_min = 0.0;
    double minradius_max = 0.0;
    int32_t use_max_radius = 0;
    double maxradius_min = 0.0;
    double maxradius_max = 0.0;
    int32_t sort_order = 0;
    int32_t sort_direction = 0;
};


struct TY_BLOB_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;  // 100 us units
    int32_t total_number_of_blobs = 0;
    int32_t total_area_for_all_blobs = 0;
    int32_t actual_threshold = 0;
    TY_BLOB_DATA largest_blob;
    TY_BLOB_DATA smallest_blob;
    int32_t largest_blob_index = 0;
    int32_t smallest_blob_index = 0;
    TY_TRANS_ROT_DATA* measure_reloc = nullptr;
    std::vector<TY_BLOB_DATA> blobs;
    int32_t status = BLOB_STATUS_OK;
    bool filtered_by_area = false;
    bool filtered_by_perimeter = false;
    bool filtered_by_compactness = false;
    bool filtered_by_major_axis_length = false;
    bool filtered_by_minor_axis_length = false;
    bool filtered_by_major_axis_angle = false;
    bool filtered_by_eccentricity = false;
    bool filtered_by_min_radius = false;
    bool filtered_by_max_radius = false;
    TY_TRANS_ROT_DATA trans_rot;
    Point rwc_offset;
};

// Minimum and maximum, since the statistics were reset, of the execution
// time (100 us units), the threshold used, the number of blobs, the total
// area and the largest and smallest blob's area.
struct TY_BLOB_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
    double threshold_min = 0.0;
    double threshold_max = 0.0;
    double blob_count_min = 0.0;
    double blob_count_max = 0.0;
    double total_area_min = 0.0;
    double total_area_max = 0.0;
    double largest_area_min = 0.0;
    double largest_area_max = 0.0;
    double smallest_area_min = 0.0;
    double smallest_area_max = 0.0;
};

class Blob;

// Rounds to 0.01: x 100 in single precision, to the nearest integer in
// double precision (halves away from zero), / 100.
float roundBlobResult(float value);
// The blob's features; the optional ones (perimeter on) only with optional.
void copyBlobTo_TY_BLOB_DATA(const Blob& blob, TY_BLOB_DATA& data, bool optional);

}  // namespace lmsx
