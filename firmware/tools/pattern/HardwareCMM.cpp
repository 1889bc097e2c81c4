/*
 * Refines candidate poses by descending to a local minimum of the mismatch error, which the
 * hardware computes for batches of positions. From its current pose a candidate looks at the 3 x 3
 * neighbours in x and y, or 3 x 3 x 3 with rotation, moves to the best one and repeats. Lookup
 * tables tell which neighbours were already covered before the last move, so that only new ones
 * are sent. searchXY and searchXYR differ only in whether the angle takes part; both share one
 * loop and the error and result buffers of the object, which are overwritten in every round.
 */
#include <cstdlib>

#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/ChamferMismatchMinimizer.h"
#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/ReferencePatternPyramid.h"
#include "tools/pattern/SinCosLookupTable.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Entry (D, j): position j of a neighbourhood centred on position D of the
// previous one lies inside the previous one (known), D not the centre.
template <int N>
std::array<std::array<uint8_t, N>, N> makeLut()
{
    // The row of the centre stays all zero. A search starts with that row, so its first round
    // computes the whole neighbourhood, centre included.
    std::array<std::array<uint8_t, N>, N> lut{};
    const int centre = N / 2;
    // An index counts x fastest, then y, then angle: 14 is dx = 1, dy = 0, da = 0. The search
    // decodes its indices in the same way, and the two must stay in step.
    auto offsets = [](int index, int& dx, int& dy, int& da) {
        dx = index % 3 - 1;
        dy = (index / 3) % 3 - 1;
        da = index / 9 - 1;
    };
    for (int d = 0; d < N; ++d) {
        if (d == centre) {
            continue;
        }
        int mx = 0;
        int my = 0;
        int ma = 0;
        offsets(d, mx, my, ma);
        for (int j = 0; j < N; ++j) {
            int jx = 0;
            int jy = 0;
            int ja = 0;
            offsets(j, jx, jy, ja);
            // Both offsets are added because j is counted from the new centre. In 2D, after a move
            // to position 5 (dx = 1), j = 3 is the old centre and known, while j = 5 lies two
            // columns from it and is new; only 2, 5 and 8 are computed. With N = 9 the angle
            // offset is -1 throughout and has to be ignored.
            const bool inside = std::abs(mx + jx) <= 1 && std::abs(my + jy) <= 1 && (N == 9 || std::abs(ma + ja) <= 1);
            lut[static_cast<size_t>(d)][static_cast<size_t>(j)] = inside ? 1 : 0;
        }
    }
    return lut;
}

}  // namespace

const std::array<std::array<uint8_t, 9>, 9> HardwareCMM::POINTS_TO_COMPUTE_2D_LUT = makeLut<9>();
const std::array<std::array<uint8_t, 27>, 27> HardwareCMM::POINTS_TO_COMPUTE_3D_LUT = makeLut<27>();

// Turns an angle in tenths of a degree by one full turn if that brings it between the limits. With
// limits 3000 and 4000, 100 becomes 3700. The comparisons are strict, so an angle that would land
// exactly on a limit, or that fits neither way, is returned unchanged.
int32_t wrapIntoLimits(int32_t angle, int32_t ccwLimit, int32_t cwLimit)
{
    if (angle < ccwLimit && angle + 3600 < cwLimit) {
        angle += 3600;
    }
    if (angle > cwLimit && angle - 3600 > ccwLimit) {
        angle -= 3600;
    }
    return angle;
}

HardwareCMM::HardwareCMM(GeoSearchBasicTools& tools) : hal(tools.hal) {}

// Repeats a failed call once with the same arguments. It returns 0 as soon as one call succeeds
// and 1 after two failures, in which case the results must not be used.
int HardwareCMM::comferrHwRetryWrapper(bool singleWord, uint32_t templateWord, uint32_t points, float scale,
                                       uint32_t mapWord, uint32_t sizeWord, const uint32_t* locations,
                                       uint32_t count, CamHal::ComferrResult* results)
{
    if (hal->comferrHw(singleWord, templateWord, points, scale, mapWord, sizeWord, locations, count, results) == 0) {
        return 0;
    }
    conPrintf("Failure during call to CamHal::comferrHw.");
    conPrintf("\tTrying again...\n");
    if (hal->comferrHw(singleWord, templateWord, points, scale, mapWord, sizeWord, locations, count, results) == 0) {
        conPrintf("\tRetry was OK. Continuing normally.\n\n");
        return 0;
    }
    conPrintf("\tSecond consecutive failure during call to ");
    conPrintf("CamHal::comferrHw from within ");
    conPrintf("GeoSearchBasicTools::cSearchNoRotHw  ");
    conPrintf("Giving up.\n\n");
    return 1;
}

int HardwareCMM::searchXY(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                          const AcquiredImage& image, const HAL_Dist_Addr& map, bool, GeoSearchBasicTools& tools)
{
    return search(candidates, pattern, image, map, tools, false);
}

int HardwareCMM::searchXYR(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                           const AcquiredImage& image, const HAL_Dist_Addr& map, bool, GeoSearchBasicTools& tools)
{
    return search(candidates, pattern, image, map, tools, true);
}

// Returns 1 only when the hardware fails twice; candidates handled before that keep their refined
// poses. The two counters cover a single call: locations computed, and start positions plus moves.
int HardwareCMM::search(std::vector<MatchPoint>& candidates, const ReferencePattern& pattern,
                        const AcquiredImage& image, const HAL_Dist_Addr& map, GeoSearchBasicTools& tools, bool rotate)
{
    mismatchCount = 0;
    stepCount = 0;
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    const auto n = static_cast<uint32_t>(pattern.edges.size());
    const auto width = static_cast<int32_t>(image.region.width);
    const auto height = static_cast<int32_t>(image.region.height);
    const int count = rotate ? POINT_COUNT_3D : POINT_COUNT_2D;
    const int centre = rotate ? CENTER_INDEX_3D : CENTER_INDEX_2D;
    for (MatchPoint& c : candidates) {
        // A timeout is not an error: the candidates not yet reached keep their pose and error.
        if (tools.hasTimedOut()) {
            return 0;
        }
        const ScaledReferencePattern& scaled = pattern.getScaledPattern(c.scaleIndex);
        const int32_t step = scaled.rotation_step;
        ++stepCount;
        int d = centre;
        // The limit of 20 rounds bounds the time spent on a candidate that keeps moving.
        for (int iteration = 0; iteration < 20; ++iteration) {
            uint32_t locations = 0;
            for (int j = 0; j < count; ++j) {
                const uint8_t known = rotate ? POINTS_TO_COMPUTE_3D_LUT[static_cast<size_t>(d)][static_cast<size_t>(j)]
                                             : POINTS_TO_COMPUTE_2D_LUT[static_cast<size_t>(d)][static_cast<size_t>(j)];
                uint32_t& e = neighbourhoodErrors[static_cast<size_t>(j)];
                e = known != 0 ? CMM_NOT_TO_COMPUTE : CMM_TO_COMPUTE;
                const int32_t x = c.x + j % 3 - 1;
                const int32_t y = c.y + (j / 3) % 3 - 1;
                const int32_t a = c.angle + (rotate ? j / 9 - 1 : 0) * step;
                // Positions outside the search region, or angles beyond the limits, are never
                // sent, so the descent cannot leave the permitted range.
                if (x < 0 || x >= width || y < 0 || y >= height ||
                    (rotate && (a < scaled.ccw_limit || a > scaled.cw_limit))) {
                    e = CMM_NOT_TO_COMPUTE;
                }
                if (e == CMM_TO_COMPUTE) {
                    hal->formatComferrSearchLocation(x, y, table->sin(a), table->cos(a), locationWords[2 * locations],
                                                     locationWords[2 * locations + 1]);
                    // Two words are written per location without gaps, so the n-th result belongs
                    // to the n-th neighbour marked for computing.
                    ++locations;
                }
            }
            if (locations == 0) {
                break;
            }
            if (comferrHwRetryWrapper(pattern.single_address_mode != 0, pattern.fpga_address, n, scaled.scale,
                                      map.fpgaAddress, map.sizeWord, locationWords.data(), locations,
                                      comferrResults.data()) != 0) {
                return 1;
            }
            mismatchCount += locations;
            uint32_t k = 0;
            for (int j = 0; j < count; ++j) {
                // Running through j in the same order as above hands the packed results back to
                // their neighbours.
                if (neighbourhoodErrors[static_cast<size_t>(j)] == CMM_TO_COMPUTE) {
                    neighbourhoodErrors[static_cast<size_t>(j)] = comferrResults[k++].score;
                }
            }
            if (neighbourhoodErrors[static_cast<size_t>(centre)] < c.error) {
                c.error = neighbourhoodErrors[static_cast<size_t>(centre)];
            }
            // Offsets refer to the centre of this round, and c changes whenever a better neighbour
            // turns up, so the starting pose is kept aside.
            const MatchPoint from = c;
            d = centre;
            for (int j = 0; j < count; ++j) {
                const uint32_t e = neighbourhoodErrors[static_cast<size_t>(j)];
                if (j != centre && movesTo(e, c.error, true)) {
                    c.x = from.x + j % 3 - 1;
                    c.y = from.y + (j / 3) % 3 - 1;
                    if (rotate) {
                        c.angle = from.angle + (j / 9 - 1) * step;
                    }
                    // Later neighbours are compared with this new error, and d records the move
                    // for the lookup table of the next round.
                    c.error = e;
                    d = j;
                }
            }
            if (d == centre) {
                break;
            }
            ++stepCount;
            if (c.error == 0) {
                break;
            }
            // An error above 10 per edge point after a move gives the candidate up: with 50 edge
            // points, 500 goes on and 501 is rejected.
            if (c.error > 10 * n) {
                c.error = CMM_REJECTED;
                break;
            }
        }
        if (rotate) {
            c.angle = wrapIntoLimits(c.angle, scaled.ccw_limit, scaled.cw_limit);
        }
    }
    return 0;
}

}  // namespace lmsx
