#pragma once
// The work object of one geometric search (one teach or one execution): work
// buffers sized for the field of view, the search's deadline, the edge
// extraction that serves both pyramids, and the pyramid search and match
// verification (GeoPyramidSearch.cpp, GeoVerification.cpp).
#include <cstdint>
#include <vector>

#include "runtime/portstead/SystemTimer.h"
#include "tools/pattern/GeoSearchRecords.h"
#include "tools/pattern/MatchPoint.h"
#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

class CamHal;
class SystemUptime;
class ReferencePattern;
struct AcquiredImage;
struct TwoDMap;

constexpr uint8_t NO_EDGE_DIRECTION = 22;

// Numbers the search's debug images; each image written adds one.
extern int GeoDebugImageCount;

class GeoSearchBasicTools {
public:
    // Sized for the imager's current field of view (at least 4000 pixels).
    GeoSearchBasicTools();
    ~GeoSearchBasicTools();
    GeoSearchBasicTools(const GeoSearchBasicTools&) = delete;
    GeoSearchBasicTools& operator=(const GeoSearchBasicTools&) = delete;

    void resize(uint32_t w, uint32_t h);
    // False when the pool could not lend every buffer.
    bool buffersValid() const;

    // Deadline: timeLimit milliseconds from now; latched once passed.
    void resetTimeoutTime();
    bool hasTimedOut();

    // Edge extraction over greyImage and the gradient planes (w x h).
    void setupThresholdMask(int32_t w, int32_t h, int32_t lower, int32_t upper);
    int32_t computeEdgeMean(int32_t w, int32_t h, int32_t lower, int32_t upper);
    void edgeThinning(int32_t level, TY_GEO_SEARCH_PARAMETERS& params, int32_t w, int32_t h, uint8_t* directions,
                      int16_t* magnitude, std::vector<SimpleEdgePoint>& edges);
    // 3-4 chamfer distance map of edgeImage (w x h) into output.
    void dt(int32_t w, int32_t h, uint8_t* output);
    // Sobel responses of greyImage (w x h) into the gradient planes, by the
    // engine on the FPGA's copy of the level when it has one.
    void computeGradients(int32_t level, const GeoRectangularROI& region);
    // One level's region of the current image into greyImage, its Sobel
    // responses and grey mask; returns its edge mean. False (nothing done)
    // when the level is not there or the region does not fit it.
    bool prepareLevel(int32_t level, const GeoRectangularROI& region, const TY_GEO_SEARCH_PARAMETERS& params,
                      int32_t& edgeMean);

    // Pyramid search (GeoPyramidSearch.cpp).
    void searchPyramid(TY_GEO_SEARCH_PARAMETERS& params, std::vector<FinalMatchPoint>& finals);
    void chooseScalesToExamine(int32_t level, std::vector<SearchPoint>& starts, std::vector<MatchPoint>& candidates,
                               TY_GEO_SEARCH_PARAMETERS& params);
    void searchPyramidLevel(int32_t level, std::vector<SearchPoint>& starts, std::vector<MatchPoint>& candidates,
                            std::vector<SearchPoint>& next, TY_GEO_SEARCH_PARAMETERS& params);
    void searchLevel0(std::vector<SearchPoint>& starts, std::vector<MatchPoint>& candidates,
                      std::vector<FinalMatchPoint>& finals, TY_GEO_SEARCH_PARAMETERS& params);
    void searchAllScales(int32_t level, SearchPoint& start, std::vector<MatchPoint>& candidates,
                         TY_GEO_SEARCH_PARAMETERS& params);
    MatchPoint* selectBestMatch(int32_t level, SearchPoint& start, std::vector<MatchPoint>& candidates);
    void selectBestMatches(int32_t level, std::vector<SearchPoint>& starts, std::vector<MatchPoint>& candidates,
                           std::vector<MatchPoint*>& best);
    int32_t copyMatchToNextLevel(const MatchPoint& candidate, bool addNeighbours, const ReferencePattern& pattern,
                                 const ReferencePattern& finer, std::vector<SearchPoint>& next,
                                 std::vector<MatchPoint>& candidates);
    int32_t checkTransVariation(TY_GEO_SEARCH_PARAMETERS& params);
    void handleTimeOut(int32_t level, int32_t startLevel, const std::vector<SearchPoint>& starts,
                       const std::vector<SearchPoint>& next) const;
    // Runs the level's chamfer minimizer on the candidates (the hardware one
    // only where the level's template and distance map exist in the FPGA).
    void runMinimizer(int32_t level, std::vector<MatchPoint>& candidates, TY_GEO_SEARCH_PARAMETERS& params);
    bool useHardwareMinimizer(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params) const;
    // The level's template and distance map exist in FPGA memory.
    bool hardwareReady(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params) const;

    // Verification (GeoVerification.cpp). Writes the candidate's match
    // percents; at level 0 also lastMissingSegments and lastExtraSegments.
    bool patternVerification(int32_t level, MatchPoint& candidate, uint32_t edgeAcceptance,
                             uint32_t gradientAcceptance, TY_GEO_SEARCH_PARAMETERS& params);
    uint32_t computeEdgeMatchPercent(std::vector<SimpleEdgePoint>& missing, bool collectMissing,
                                     std::vector<SimpleEdgePoint>& matched, const std::vector<SimpleEdgePoint>& points,
                                     const AcquiredImage& image) const;
    uint32_t computeGradientMatchPercent(uint32_t patternEdges, const std::vector<SimpleEdgePoint>& matched,
                                         uint32_t gradientAcceptance, const AcquiredImage& image) const;
    uint32_t countExtraEdges(const MatchPoint& candidate, uint32_t& extraPixels, TY_GEO_SEARCH_PARAMETERS& params);
    // Debug image of a match on the boot host: the level's distance map, its
    // edge pixels in blue and the placed pattern edges in red.
    void saveDebugImage(int32_t level, const MatchPoint& candidate, TY_GEO_SEARCH_PARAMETERS& params);
    // Debug image of a candidate's transformed distance map on the boot host,
    // "point<count>_x<x>_y<y>_r<angle>_s<scale index>.bmp": the map values as
    // grey (255 where 0), red where a cell lies outside the image, green near
    // a pattern edge, blue outside the pattern. Written whole or not at all.
    static void saveDebugImage(const MatchPoint& candidate, const TwoDMap& map);

    uint8_t* scratch() { return reinterpret_cast<uint8_t*>(gradientBuffer); }
    int16_t* gradientX() { return gradientBuffer; }
    int16_t* gradientY() { return gradientBuffer + workCapacity + 2; }

    int32_t workCapacity = 0;
    uint8_t* greyImage = nullptr;
    int16_t* edgeImage = nullptr;
    int16_t* gradientBuffer = nullptr;
    uint8_t* greyMask = nullptr;
    CamHal* hal = nullptr;
    SystemUptime* uptime = nullptr;
    TY_TIMESTAMP deadline{};
    int32_t timeLimit = 30000;
    int32_t timedOut = 0;
    // Missing- and extra-edge segments found by the last level-0 verification.
    int32_t lastMissingSegments = 0;
    int32_t lastExtraSegments = 0;
    // Forces the software minimizer everywhere (tests compare the two).
    bool forceSoftwareMinimizer = false;
    // A decimated level copied out of the FPGA.
    std::vector<uint8_t> levelHolder;
};

// Acceptance percents of a level (first verification level v).
uint32_t chooseEdgeMatchThreshold(int32_t level, int32_t v, const TY_GEO_SEARCH_PARAMETERS& params);
uint32_t chooseGradientMatchThreshold(int32_t level, int32_t v, uint32_t edgeAcceptance,
                                      const TY_GEO_SEARCH_PARAMETERS& params);
void chooseTopLevelStartingPoints(TY_GEO_SEARCH_PARAMETERS& params, std::vector<SearchPoint>& starts,
                                  std::vector<MatchPoint>& candidates);
int32_t computeFirstScalingLevel(const TY_GEO_SEARCH_PARAMETERS& params);
int32_t computeFirstPatternVerificationLevel(const TY_GEO_SEARCH_PARAMETERS& params);
int32_t computeErrorThresholdMultiplier(int32_t level, const TY_GEO_SEARCH_PARAMETERS& params);

}  // namespace lmsx
