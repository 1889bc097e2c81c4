#pragma once
// What the geometric search needs of the acquired image per pyramid level:
// the search region, its edges, magnitude and direction images, distance map
// and edge density; and the start level with its grid of start positions.
#include <cstdint>
#include <vector>

#include "tools/pattern/GeoSearchRecords.h"
#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

class GeoSearchBasicTools;

struct AcquiredImage {
    GeoRectangularROI region;
    int32_t edgeDensity = 0;
    int16_t* magnitude = nullptr;
    uint8_t* distanceMap = nullptr;
    uint8_t* directions = nullptr;
    std::vector<SimpleEdgePoint> edges;
    uint32_t fovWidth = 0;
    uint32_t fovHeight = 0;
    uint32_t fovPixels = 0;
};

class AcquiredImagePyramid {
public:
    static constexpr int32_t LEVELS = 8;

    explicit AcquiredImagePyramid(TY_GEO_SEARCH_PARAMETERS& params);
    ~AcquiredImagePyramid();
    AcquiredImagePyramid(const AcquiredImagePyramid&) = delete;
    AcquiredImagePyramid& operator=(const AcquiredImagePyramid&) = delete;

    bool setupDimensions();
    bool setup(GeoSearchBasicTools& tools);
    void filterAcqEdgeImage();
    void printSummary() const;
    void printConstructorInputs() const {}
    bool buffersValid() const;
    // Debug dumps on the boot host: the map as grey (255 on edges), and the
    // same with the level's edges marked in red.
    void saveDebugDistanceMap(int32_t level, const uint8_t* map, int32_t width, int32_t height) const;
    void saveDebugDistanceMapWithEdges(int32_t level, const uint8_t* map, const std::vector<SimpleEdgePoint>& edges,
                                       int32_t width, int32_t height) const;

    AcquiredImage levels[LEVELS];
    TY_GEO_SEARCH_PARAMETERS* params;
    int32_t startLevel = 0;
    int32_t ready = 0;
    int32_t status = 0;
    int32_t segmentCount = 0;
    int32_t longestSegment = 0;
};

// Pointer to level L of the current image (row length = width), decimated up
// to it when needed; null when the facade has no such level. Pixels taken
// from the FPGA go into holder.
const uint8_t* currentGreyLevel(int32_t level, uint32_t& width, uint32_t& height, std::vector<uint8_t>& holder);

}  // namespace lmsx
