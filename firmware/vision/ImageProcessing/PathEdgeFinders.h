#pragma once
// The last steps of the edge and object tools: an edge profile (+1 rising,
// -1 falling, 0) along a path region is thinned by a minimum spacing and
// reported as edges, or paired into bright and dark objects within a size
// range. Distances are the region's path distances; a full-ellipse arc is
// treated as a closed path whose start and end meet.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/PathProfile.h"
#include "vision/ImageProcessing/ROI/PathROI.h"

namespace lmsx {

enum VCEdgePolarity : int32_t {
    VC_EDGE_RISING_ONLY = 0,
    VC_EDGE_FALLING_ONLY = 1,
    VC_EDGE_BOTH = 2,
};

struct VCEdgeToolParams {
    int32_t minimumSpacing = 0;  // smallest path distance between two kept edges
    int32_t edgeWidth = 0;       // carried for the caller
    int32_t polarity = VC_EDGE_BOTH;
};

struct VCEdgeToolResults {
    int32_t fallingEdgeCount = 0;
    int32_t risingEdgeCount = 0;
    int32_t edgeCount = 0;
};

struct VCEdge {
    int32_t polarity = 0;  // -1 falling, +1 rising
    float x = 0.0f;
    float y = 0.0f;
};

enum VCObjectPolarity : int32_t {
    VC_OBJECT_DARK_ONLY = 0,
    VC_OBJECT_BRIGHT_ONLY = 1,
    VC_OBJECT_BOTH = 2,
};

enum VCObjectType : int32_t {
    VC_OBJECT_DARK = 0,
    VC_OBJECT_BRIGHT = 1,
};

struct VCObjectToolParams {
    int32_t minimumSize = 0;  // object path lengths, both inclusive
    int32_t maximumSize = 0;
    int32_t objectsAtEnds = 0;  // 1: the stretches before the first and after the last edge count
    int32_t edgeWidth = 0;      // carried for the caller
    int32_t threshold = 0;      // line-profile threshold: does the path start bright?
    int32_t polarity = VC_OBJECT_BOTH;
};

struct VCObjectToolResults {
    int32_t brightObjectCount = 0;
    int32_t darkObjectCount = 0;
    int32_t objectCount = 0;
    float smallestBrightSize = 0.0f;
    float largestBrightSize = 0.0f;
    float smallestDarkSize = 0.0f;
    float largestDarkSize = 0.0f;
};

struct VCObject {
    int32_t type = VC_OBJECT_DARK;
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;  // path length
};

// Thins the edge profile (edges closer than the spacing to each other or,
// on an open path, to its ends are dropped; of neighbouring edges of one
// sign the first stays) and reports the accepted polarities in path order,
// at their samples on the centre path. On a closed path whose first and last
// edges have one sign, an opposite edge is reported at sample 0 first. An
// empty profile leaves results and list untouched.
void VCEdgeFind(const PathProfile& edges, const PathROI& roi, const VCEdgeToolParams& params,
                VCEdgeToolResults& results, std::vector<VCEdge>& list);
// Pairs the thinned edges into objects: bright between a rising and the
// next falling edge, dark the other way round, with the stretches at the
// path's ends when objectsAtEnds is set (their brightness from the line
// profile against the threshold); reports those of the accepted polarity
// whose size lies in the range. An empty profile leaves results and list
// untouched.
void VCObjectFind(const PathProfile& edges, const PathProfile& line, const PathROI& roi,
                  const VCObjectToolParams& params, VCObjectToolResults& results, std::vector<VCObject>& list);

}  // namespace lmsx
