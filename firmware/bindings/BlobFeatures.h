#pragma once
// The per-blob measures the blob binding answers and tests, by their key
// names: the largest and smallest blob's single value
// ("result_largest_blob_" + name) and every blob's list (plural key).
#include <cstddef>

#include "script/ScriptRecords.h"

namespace lmsx::blob_features {

struct Feature {
    const char* name;    // after "result_largest_blob_" / "result_smallest_blob_"
    const char* plural;  // the key of all blobs' values
    float TY_BLOB_DATA::*field;
    bool angle;  // tested as an angle
};

constexpr Feature kFeatures[] = {
    {"perimeter", "result_perimeters", &TY_BLOB_DATA::perimeter, false},
    {"compactness", "result_compactnesses", &TY_BLOB_DATA::compactness, false},
    {"major_axis_length", "result_major_axis_lengths", &TY_BLOB_DATA::majorAxisLength, false},
    {"minor_axis_length", "result_minor_axis_lengths", &TY_BLOB_DATA::minorAxisLength, false},
    {"major_axis_angle", "result_major_axis_angles", &TY_BLOB_DATA::majorAxisAngle, true},
    {"eccentricity", "result_eccentricities", &TY_BLOB_DATA::eccentricity, false},
    {"min_radius", "result_min_radii", &TY_BLOB_DATA::minRadius, false},
    {"max_radius", "result_max_radii", &TY_BLOB_DATA::maxRadius, false},
};

struct PointFeature {
    const char* name;
    const char* plural;
    Point TY_BLOB_DATA::*field;
};

constexpr PointFeature kPointFeatures[] = {
    {"location", "result_locations", &TY_BLOB_DATA::location},
    {"min_radius_position", "result_min_radius_positions", &TY_BLOB_DATA::minRadiusPosition},
    {"max_radius_position", "result_max_radius_positions", &TY_BLOB_DATA::maxRadiusPosition},
};

constexpr const char* kLargest = "result_largest_blob_";
constexpr const char* kSmallest = "result_smallest_blob_";

}  // namespace lmsx::blob_features
