#pragma once
// Chamfer mismatch minimizers: each candidate pose is moved to the local
// minimum of the summed distance-map values under the placed pattern edges,
// over x and y (searchXY) or x, y and the rotation step (searchXYR). The
// hardware one sends whole neighbourhoods to the FPGA chamfer assist; the
// software one computes positions itself and remembers them in a cache.
#include <array>
#include <cstdint>
#include <vector>

#include "hal/CamHal.h"
#include "tools/pattern/GeoSearchRecords.h"
#include "tools/pattern/MatchPoint.h"
#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

class ReferencePattern;
class GeoSearchBasicTools;
struct AcquiredImage;

constexpr uint32_t CMM_REJECTED = 11111111;
constexpr uint32_t CMM_ALL_OUTSIDE = 33333333;
constexpr uint32_t CMM_NOT_TO_COMPUTE = 55555555;
constexpr uint32_t CMM_TO_COMPUTE = 66666666;

class ChamferMismatchMinimizer {
public:
    virtual ~ChamferMismatchMinimizer() = default;
    // 0, or 1 when the FPGA failed twice in a row (hardware only). A
    // time-out returns 0 before the next candidate.
    virtual int searchXY(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                         const AcquiredImage& image, const HAL_Dist_Addr& map, bool topLevel,
                         GeoSearchBasicTools& tools) = 0;
    virtual int searchXYR(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                          const AcquiredImage& image, const HAL_Dist_Addr& map, bool topLevel,
                          GeoSearchBasicTools& tools) = 0;

    uint32_t mismatchCount = 0;
    uint32_t stepCount = 0;
};

class HardwareCMM final : public ChamferMismatchMinimizer {
public:
    static constexpr int POINT_COUNT_2D = 9;
    static constexpr int CENTER_INDEX_2D = 4;
    static constexpr int POINT_COUNT_3D = 27;
    static constexpr int CENTER_INDEX_3D = 13;
    static const std::array<std::array<uint8_t, 9>, 9> POINTS_TO_COMPUTE_2D_LUT;
    static const std::array<std::array<uint8_t, 27>, 27> POINTS_TO_COMPUTE_3D_LUT;

    explicit HardwareCMM(GeoSearchBasicTools& tools);
    int searchXY(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern, const AcquiredImage& image,
                 const HAL_Dist_Addr& map, bool topLevel, GeoSearchBasicTools& tools) override;
    int searchXYR(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern, const AcquiredImage& image,
                  const HAL_Dist_Addr& map, bool topLevel, GeoSearchBasicTools& tools) override;
    // The assist call, repeated once after a failure; 0 when one succeeded.
    int comferrHwRetryWrapper(bool singleWord, uint32_t templateWord, uint32_t points, float scale, uint32_t mapWord,
                              uint32_t sizeWord, const uint32_t* locations, uint32_t count,
                              CamHal::ComferrResult* results);
    // Debugging aid: the FPGA mismatch at every position of the level at one
    // angle and scale, written as a grey map and a map of the minimizer's
    // basins ("error_map_N.bmp", "error_basins_N.bmp" on the boot host). 0,
    // or 1 after two failed assist calls.
    int saveErrorMap(int32_t angle, int32_t scaleIndex, const ReferencePattern& pattern, const AcquiredImage& image,
                     const HAL_Dist_Addr& map);

    std::array<uint32_t, 54> locationWords{};
    std::array<uint32_t, 27> neighbourhoodErrors{};
    std::array<CamHal::ComferrResult, 27> comferrResults{};
    CamHal* hal;

private:
    int search(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern, const AcquiredImage& image,
               const HAL_Dist_Addr& map, GeoSearchBasicTools& tools, bool rotate);
};

class SoftwareCMM final : public ChamferMismatchMinimizer {
public:
    static constexpr uint32_t CORNER_MASK_2D = 0x145;
    static constexpr uint32_t CORNER_MASK_3D = 0x2AA8AAA;

    SoftwareCMM() { reset(); }
    void reset();
    int searchXY(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern, const AcquiredImage& image,
                 const HAL_Dist_Addr& map, bool topLevel, GeoSearchBasicTools& tools) override;
    int searchXYR(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern, const AcquiredImage& image,
                  const HAL_Dist_Addr& map, bool topLevel, GeoSearchBasicTools& tools) override;
    uint32_t computeMismatchError(int32_t x, int32_t y, const std::vector<SimpleEdgePoint>& edges,
                                  const uint8_t* map, int32_t width, int32_t height);
    void configureRotatedAndScaledEdges(int32_t angle, float scale, const std::vector<SimpleEdgePoint>& edges);

private:
    // The candidate's first mismatch; false when that already finished it
    // (rejected as hopeless, or a perfect fit).
    bool startCandidate(MatchPoint& candidate, const ReferencePattern& pattern, const AcquiredImage& image,
                        uint32_t& first);

public:

    int32_t currentAngle = 1000000;
    float currentScale = 100.0f;
    std::vector<SimpleEdgePoint> rotatedEdges;
    std::vector<SimpleEdgePoint> scaledEdges;
};

// Numbers the error maps saveErrorMap writes.
extern int saveErrorMapCallCount;

// Brings a final angle back into the accepted range by one full turn.
int32_t wrapIntoLimits(int32_t angle, int32_t ccwLimit, int32_t cwLimit);

// Whether a walk step moves to a position of this mismatch from the best so
// far. A lower value always does. An equal one (the later of equal ones
// wins) only where the whole neighbourhood is visited: there the centre is
// visited too and outranks the earlier positions, so ties lead onward.
// Among the corners alone the centre is missing: an equal value would draw
// the walk back to the corner it came from until its iterations ran out,
// never widening the search.
inline bool movesTo(uint32_t mismatch, uint32_t best, bool wholeNeighbourhood)
{
    return mismatch < best || (mismatch == best && wholeNeighbourhood);
}

}  // namespace lmsx
