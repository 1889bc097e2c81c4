// The correlation search of the pattern find tool: a checkerboard
// correlation of the top template over the search level, candidates from
// its local maxima, hill climbing down the pyramid, the level-0 walk over
// the angles and sub-pixel, sub-degree interpolation.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "hal/CamHal.h"
#include "tools/pattern/PatternFindTool.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The largest refinement window: 12 x 11 positions.
constexpr int kWindowScores = 132;
// Bounds how often one climb may move its window, so that a long run of equal scores cannot keep
// the loop going without end.
constexpr int kMaxClimbSteps = 100000;
// Scores use a scale on which 1024 is 100 percent (see interpolate_ngc), so a candidate needs more
// than about 20 percent to go down the pyramid.
constexpr int kRejectScore = 205;
// Real peak indexes stay below kWindowScores, so 255 cannot be mistaken for a position in a
// window.
constexpr unsigned char kNoPeak = 255;

// The module's one scratch buffer: grown, never shrunk, so that it is sized
// for what it is asked to hold; it lives as long as the module.
std::vector<unsigned char>& scratchBuffer()
{
    static std::vector<unsigned char> buffer;
    return buffer;
}

}  // namespace

// Hands out the shared buffer, so a result is good only until the next call: a larger request may
// move the memory, and an equal or smaller one gets the same bytes again. Old contents are not
// cleared. Finish with one result before asking for another.
unsigned char* PatternFindTool::scratch(size_t bytes)
{
    std::vector<unsigned char>& buffer = scratchBuffer();
    if (buffer.size() < bytes) {
        try {
            buffer.resize(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;  // reported as out of processor memory
        }
    }
    return buffer.data();
}

// Builds the levels from 1 up to the given one and sees to it that the engine holds them. False
// means that the decimation, the scratch buffer or a transfer failed; some levels may have been
// replaced by then.
bool PatternFindTool::decimateInEngine(int levels, bool patternMode)
{
    if (!m_camHal->decimate(levels, patternMode)) {
        return false;
    }
    if (m_camHal->isHwDecimationAvailable()) {
        return true;
    }
    // Decimated in software: the levels exist in processor memory only, and
    // the correlator and the rotation engine read the engine's copies.
    for (int level = 1; level <= levels; ++level) {
        uint32_t width = 0;
        uint32_t height = 0;
        m_camHal->getDecimatedFov(static_cast<uint32_t>(level), width, height);
        unsigned char* pixels = scratch(static_cast<size_t>(width) * height + 4);
        if (pixels == nullptr || m_camHal->getDecimateImage(level, pixels, width, height) != 0 ||
            m_camHal->putFpgaImageDirectly(level, pixels, width, height) == 2) {
            return false;
        }
    }
    return true;
}

// Needs rects[0] set by the caller and m_searchLevel settled. The loop has to run upwards because
// a level is derived from the one just computed.
void PatternFindTool::decimate_roi(tagRECT* rects)
{
    for (int level = 1; level <= m_searchLevel && level < kLevels; ++level) {
        const tagRECT& up = rects[level - 1];
        // The left edge comes out even and the right edge odd, so the width stays a whole number
        // of column pairs. For example 10..101 becomes (10 >> 2) << 1 = 4 to 50 | 1 = 51.
        rects[level] = tagRECT{(up.left >> 2) << 1, up.top >> 1, (up.right >> 1) | 1, up.bottom >> 1};
    }
}

// Loads one taught template into the members that correlate, adjust_check_roi and the centre
// conversions read, so it must run before them whenever the level or the degree changes.
// build_template must have filled the table entry first.
void PatternFindTool::assign_template_parameters(int level, int degree)
{
    const TemplateEntry& entry = m_table[templateIndex(level, degree)];
    // A borrowed pointer into the table entry: building that entry again replaces the vector and
    // leaves this pointer stale until the next assignment.
    m_spanList = entry.spans.data();
    m_segDepth = entry.segDepth;
    m_templateId = entry.templateId;
    m_sumLen = entry.sumLen;
    m_pixelSum = entry.pixelSum;
    m_varianceTerm = entry.varianceTerm;
    m_centreX = entry.centreX;
    m_centreY = entry.centreY;
    m_templateWidth = entry.width;
    m_templateHeight = entry.height;
    const tagRECT& search = m_levelSearchRects[level];
    // Holds the allowed positions of the template's top left corner, not image pixels, with both
    // ends inclusive. With search.bottom 479 and height 30 the last row is 450, since 450 + 29 =
    // 479. The | 1 makes the last column odd, to match the even left edges of the windows.
    m_boundsRect = tagRECT{search.left, search.top, (search.right - entry.width) | 1,
                           search.bottom - entry.height + 1};
}

// Clips the window to the positions at which the template fits. On false the rectangle is left
// inverted, so its width or height must not be used to index scores.
bool PatternFindTool::adjust_check_roi()
{
    m_checkRect.left = std::max(m_checkRect.left, m_boundsRect.left);
    m_checkRect.top = std::max(m_checkRect.top, m_boundsRect.top);
    m_checkRect.right = std::min(m_checkRect.right, m_boundsRect.right);
    m_checkRect.bottom = std::min(m_checkRect.bottom, m_boundsRect.bottom);
    return m_checkRect.left <= m_checkRect.right && m_checkRect.top <= m_checkRect.bottom;
}

// Scores the loaded template at the positions in m_checkRect, so the rectangle must be clipped
// beforehand and scores needs room for one value per position, row by row. A template without
// spans is refused before the engine is asked.
bool PatternFindTool::correlate(bool checkerboard, int level, int16_t* scores)
{
    if (m_segDepth <= 0) {
        return false;
    }
    // The stream holds one terminator per span, so m_sumLen - m_segDepth is the number of real
    // pixels: 33 bytes in 3 spans are 30 pixels.
    return m_camHal->calc_ngc(checkerboard, static_cast<int>(m_templateId), m_spanList, m_segDepth,
                              static_cast<uint32_t>(m_sumLen - m_segDepth), m_pixelSum, m_varianceTerm, level,
                              m_checkRect, scores) == 0;
}

// Climbs from the given point to a local maximum by moving a small window until its best score
// lies inside it. The point is the pattern's centre, and its ngc on entry is the score to beat.
// Failures are reported through m_status, which callers must test. At the search level with a
// rotated template it may also change m_candidates, so the point passed in must not be a reference
// into that list.
void PatternFindTool::search_largest_ngc(int level, NGC_POINT_I& point, int16_t* scores, unsigned char& peak,
                                         int start)
{
    assign_template_parameters(level, point.degree);
    // A template rotated at the search level has yet to be located, so it gets 12 x 11 positions;
    // the other calls refine a known place with 6 x 5.
    const bool wide = level == m_searchLevel && point.degree != 0;
    int32_t x = point.x - m_centreX;
    int32_t y = point.y - m_centreY;
    bool improved = false;
    for (int step = 0; step < kMaxClimbSteps; ++step) {
        // Clearing the low bit starts the window on an even column. For x = 101 the narrow window
        // is 98..103, for x = 100 it is also 98..103, so x keeps at least two columns on its left.
        m_checkRect.left = ((wide ? x - 5 : x - 2) & ~1);
        m_checkRect.top = wide ? y - 5 : y - 2;
        m_checkRect.right = m_checkRect.left + (wide ? 11 : 5);
        m_checkRect.bottom = m_checkRect.top + (wide ? 10 : 4);
        if (!adjust_check_roi()) {
            // A value of 100 fails the tests in pattern_search, so a window outside the bounds
            // ends as a rejected candidate and not as an error.
            point.ngc = 100;
            break;
        }
        if (!correlate(false, level, scores)) {
            printFailedSpans("");
            conPrintf("PF: search_largest_ngc() - (level = %d, degree = %d).", level, point.degree);
            return;
        }
        const tagRECT& w = m_checkRect;
        const int W = w.right - w.left + 1;
        const int H = w.bottom - w.top + 1;
        for (int i = 0; i < H; ++i) {
            for (int j = 0; j < W; ++j) {
                if (scores[i * W + j] > point.ngc) {
                    point.ngc = scores[i * W + j];
                    x = w.left + j;
                    y = w.top + i;
                    peak = static_cast<unsigned char>(i * W + j);
                    improved = true;
                }
            }
        }
        // A full narrow window is 6 wide and 5 high, so a smaller one was clipped at the bounds
        // and is not used for sub-pixel interpolation.
        if (W <= 5 || H <= 4) {
            peak = kNoPeak;
        }
        if (point.ngc <= 100 || !improved) {
            break;
        }
        // Strictly inside means that the eight neighbours were scored too and none is higher,
        // which is also what interpolate_ngc needs around the peak.
        if (x > w.left && x < w.right && y > w.top && y < w.bottom) {
            break;
        }
        const tagRECT& b = m_boundsRect;
        const bool onSide = x == b.left || x == b.right;
        const bool onEnd = y == b.top || y == b.bottom;
        // The best score sits on the limit of the allowed positions and the window cannot move
        // further that way. The place is kept, but it lacks outer neighbours to interpolate with.
        if ((onSide && onEnd) || (onSide && y > w.top && y < w.bottom) || (onEnd && x > w.left && x < w.right)) {
            peak = kNoPeak;
            break;
        }
        // The comparison above is strict, so without this the moved window would not register the
        // same peak and its index would still refer to the old window. A peak of 600 is stored as
        // 599 and found again as 600.
        --point.ngc;  // the same peak scores again in the next window
    }
    point.x = x + m_centreX;
    point.y = y + m_centreY;
    // Going on means that the rotated template beat the score the candidate came in with.
    if (!wide || !improved || start < 0 || static_cast<size_t>(start) >= m_candidates.size()) {
        return;
    }
    // The other maxima of this rotated window become candidates of their own.
    const int threshold = m_candidates[static_cast<size_t>(start)].ngc;
    const tagRECT& w = m_checkRect;
    const int W = w.right - w.left + 1;
    const int H = w.bottom - w.top + 1;
    bool first = true;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const int16_t s = scores[i * W + j];
            if (s <= threshold) {
                continue;
            }
            bool maximum = true;
            for (int di = -1; di <= 1 && maximum; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ni = i + di;
                    const int nj = j + dj;
                    if ((di != 0 || dj != 0) && ni >= 0 && ni < H && nj >= 0 && nj < W && scores[ni * W + nj] > s) {
                        maximum = false;
                        break;
                    }
                }
            }
            if (!maximum) {
                continue;
            }
            const NGC_POINT_I found{point.degree, w.left + j + m_centreX, w.top + i + m_centreY, s};
            // The first maximum takes over the slot being worked on, and later ones are inserted.
            // A caller can thus tell from a grown list that there was more than one.
            if (first) {
                m_candidates[static_cast<size_t>(start)] = found;
                first = false;
                continue;
            }
            // Searching from start keeps this part of the list in falling order and leaves the
            // candidates already handled alone. With 340 in the slot, a 320 goes behind it and a
            // 400 in front. The iterator is made anew because an insertion invalidates it.
            auto at = m_candidates.begin() + start;
            while (at != m_candidates.end() && at->ngc >= s) {
                ++at;
            }
            m_candidates.insert(at, found);
        }
    }
}

// Turns the best step of the walk into a match by fitting parabolas through neighbouring scores.
// The profile must be in falling order of degrees, as pattern_search builds it, and peakScores
// must be the window of that same step.
void PatternFindTool::interpolate_ngc(const std::vector<NGC_POINT_I>& profile, int best, const int16_t* peakScores,
                                      unsigned char peak, NGC_POINT_F& out, bool noAngle)
{
    const NGC_POINT_I& b = profile[static_cast<size_t>(best)];
    out.ngc_percent = static_cast<float>(b.ngc * 100.0 / 1024.0);
    float angle = static_cast<float>(b.degree);
    // A perfect score, a walk that ran past the end or a profile of fewer than three angles keeps
    // the whole degree, without m_angleOffset.
    if (b.ngc != 1024 && !noAngle && profile.size() > 2) {
        angle = static_cast<float>(b.degree) + m_angleOffset;
        if (best > 0 && static_cast<size_t>(best) + 1 < profile.size()) {
            const float q0 = static_cast<float>(b.ngc);
            const auto qPlus = static_cast<float>(profile[static_cast<size_t>(best) - 1].ngc);
            const auto qMinus = static_cast<float>(profile[static_cast<size_t>(best) + 1].ngc);
            const float den = 2.0f * q0 - qPlus - qMinus;
            if (den != 0.0f) {
                // The vertex of the parabola through three scores one degree apart. For 940, 960
                // and 900 the denominator is 1920 - 1840 = 80, and the shift is 40 / 160 = 0.25
                // degrees towards the higher angle.
                angle += (qPlus - qMinus) / (2.0f * den);
            }
        }
    }
    // The reported angle has the opposite sign to the template's degree.
    out.angle = -angle;
    out.x = static_cast<float>(b.x);
    out.y = static_cast<float>(b.y);
    if (peak == kNoPeak || peakScores == nullptr) {
        return;
    }
    // The kept window is the one of the best step; the peak lies strictly inside it.
    const int W = m_bestWindowWidth;
    // The index was stored row by row: with a width of 6, peak 15 is row 2, column 3.
    const int pi = peak / W;
    const int pj = peak % W;
    float col[3] = {0, 0, 0};
    float row[3] = {0, 0, 0};
    for (int di = -1; di <= 1; ++di) {
        for (int dj = -1; dj <= 1; ++dj) {
            const auto s = static_cast<float>(peakScores[(pi + di) * W + pj + dj]);
            col[dj + 1] += s;
            row[di + 1] += s;
        }
    }
    // The same vertex formula on the sums of three columns and three rows, with the factor 2
    // already in the denominator. Column sums of 2400, 2700 and 2500 give 100 / 1000 = 0.1 pixel
    // to the right. A flat sum gives 0 and leaves the whole pixel.
    const float denX = 2.0f * (2.0f * col[1] - col[0] - col[2]);
    const float denY = 2.0f * (2.0f * row[1] - row[0] - row[2]);
    if (denX != 0.0f) {
        out.x = static_cast<float>(b.x) + (col[2] - col[0]) / denX;
    }
    if (denY != 0.0f) {
        out.y = static_cast<float>(b.y) + (row[2] - row[0]) / denY;
    }
}

// Appends to m_matches and updates the score extremes. It needs the templates of the search level
// and the levels below, and the search rectangles. An engine or memory failure ends it early with
// m_status set; finding nothing is not an error.
void PatternFindTool::pattern_search()
{
    const int L = m_searchLevel;
    m_candidates.clear();
    m_rotationProfile.clear();
    assign_template_parameters(L, 0);
    m_checkRect = m_boundsRect;
    if (!adjust_check_roi()) {
        return;  // the pattern does not fit the search region: nothing to find
    }
    const tagRECT area = m_checkRect;
    const int W = area.right - area.left + 1;
    const int H = area.bottom - area.top + 1;
    // One score per position: sized for the rectangle, whatever the level.
    auto* scores = reinterpret_cast<int16_t*>(scratch(static_cast<size_t>(W) * H * sizeof(int16_t)));
    if (scores == nullptr) {
        m_status = PF_ERROR_OUT_OF_CPU_MEMORY;
        return;
    }
    if (!correlate(true, L, scores)) {
        printFailedSpans("");
        conPrintf("PF: pattern_search() - (level = %d, degree = %d).", L, 0);
        return;
    }
    const auto at = [&](int i, int j) { return scores[i * W + j]; };
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            const int16_t s = at(i, j);
            if (s <= 80) {
                continue;
            }
            bool maximum = true;
            // The four neighbours earlier in scan order must be lower, the four later ones may be
            // equal. Of two equal neighbours only the earlier one can then become a candidate.
            // Neighbours outside the area are skipped, so border positions can qualify.
            for (int k = 0; k < 8 && maximum; ++k) {
                static constexpr int kDi[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
                static constexpr int kDj[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
                const int ni = i + kDi[k];
                const int nj = j + kDj[k];
                if (ni < 0 || ni >= H || nj < 0 || nj >= W) {
                    continue;
                }
                const int16_t n = at(ni, nj);
                maximum = k < 4 ? s > n : s >= n;
            }
            if (!maximum) {
                continue;
            }
            const NGC_POINT_I candidate{0, area.left + j + m_centreX, area.top + i + m_centreY, s};
            auto place = m_candidates.begin();
            // Keeps the list in falling order of score, with equal scores in scan order, so that
            // the strongest candidates are tried first.
            while (place != m_candidates.end() && place->ngc >= s) {
                ++place;
            }
            m_candidates.insert(place, candidate);
        }
    }
    // Taken now because later calls load other templates and overwrite the centre. The distances
    // are in pixels of the search level: a centre of 10 gives 16.
    const auto dupX = static_cast<int32_t>(m_centreX * 1.6);
    const auto dupY = static_cast<int32_t>(m_centreY * 1.6);

    std::array<int16_t, kWindowScores> window{};
    std::array<int16_t, kWindowScores> bestWindow{};
    // Counts the candidates since the last match; the search gives up after ten without one.
    int misses = 0;
    for (size_t c = 0; c < m_candidates.size(); ++c) {
        ++misses;
        unsigned char peak = kNoPeak;
        if (m_rotationEnabled != 0 && m_candidates[c].degree == 0) {
            NGC_POINT_I p = m_candidates[c];
            search_largest_ngc(L, p, window.data(), peak, static_cast<int>(c));
            if (m_status != PF_SUCCESS) {
                return;
            }
            m_candidates[c] = p;
            // Above level 0 pattern_setup_core builds templates at -7, 0 and 7 degrees, so these
            // are the two rotations that can be tried.
            for (int degree : {7, -7}) {
                const size_t before = m_candidates.size();
                NGC_POINT_I rotated = m_candidates[c];
                rotated.degree = degree;
                search_largest_ngc(L, rotated, window.data(), peak, static_cast<int>(c));
                if (m_status != PF_SUCCESS) {
                    return;
                }
                // The list grew, so the rotated window had several better maxima and the slot
                // already holds a rotated candidate; the opposite rotation is not tried.
                if (m_candidates.size() != before) {
                    break;
                }
            }
        }
        NGC_POINT_I p = m_candidates[c];
        bool rejected = p.ngc <= kRejectScore;
        if (!rejected) {
            // Climbing can bring two candidates to the same place and angle, and the later one is
            // dropped. An earlier entry exists here, so c is at least 1 and the decrement cannot
            // wrap.
            for (size_t e = 0; e < c; ++e) {
                const NGC_POINT_I& earlier = m_candidates[e];
                if (earlier.degree == p.degree && earlier.x == p.x && earlier.y == p.y) {
                    m_candidates.erase(m_candidates.begin() + static_cast<std::ptrdiff_t>(c));
                    --c;
                    rejected = true;
                    break;
                }
            }
            if (rejected) {
                continue;
            }
        }
        for (int level = L - 1; level >= 1 && !rejected; --level) {
            p.x *= 2;
            p.y *= 2;
            // The score of the coarser level does not carry over. Starting at 100 lets the climb
            // find this level's own peak, and a climb that finds nothing better is rejected below.
            p.ngc = 100;
            search_largest_ngc(level, p, window.data(), peak, static_cast<int>(c));
            if (m_status != PF_SUCCESS) {
                return;
            }
            rejected = p.ngc <= kRejectScore;
        }
        if (L > 0) {
            p.x *= 2;
            p.y *= 2;
        }

        // The level-0 walk over the angles.
        int best = -1;
        int bestDegree = 0;
        unsigned char bestPeak = kNoPeak;
        bool ranPast = false;
        if (!rejected) {
            int d = p.degree;
            // The walk starts towards 0 from a positive angle and upwards otherwise. Phase 1 finds
            // out which way the score rises, phase 2 follows it until it falls.
            int direction = d > 0 ? -1 : 1;
            int phase = 1;
            bool riseSeen = false;
            bool fallSeen = false;
            for (;;) {
                p.degree = d;
                p.ngc = 0;
                unsigned char stepPeak = kNoPeak;
                search_largest_ngc(0, p, window.data(), stepPeak, static_cast<int>(c));
                if (m_status != PF_SUCCESS) {
                    return;
                }
                if (p.ngc <= 100) {
                    break;
                }
                int delta = 0;
                // The profile stays in falling order of degrees: a higher angle goes to the front,
                // a lower one to the back, and delta compares it with the neighbour it joins.
                if (!m_rotationProfile.empty() && d > m_rotationProfile.front().degree) {
                    delta = p.ngc - m_rotationProfile.front().ngc;
                    m_rotationProfile.insert(m_rotationProfile.begin(), p);
                } else {
                    delta = m_rotationProfile.empty() ? 0 : p.ngc - m_rotationProfile.back().ngc;
                    m_rotationProfile.push_back(p);
                }
                if (p.ngc > best) {
                    best = p.ngc;
                    bestDegree = d;
                    bestPeak = stepPeak;
                    m_bestWindowWidth = m_checkRect.right - m_checkRect.left + 1;
                    // Swapping keeps the best window without copying it; the next step overwrites
                    // the other one. The width is noted with it because m_checkRect changes at the
                    // next angle.
                    std::swap(window, bestWindow);
                }
                if (m_rotationEnabled == 0) {
                    break;
                }
                if (phase == 1) {
                    if (m_rotationProfile.size() >= 2) {
                        bool reverse = false;
                        // A drop of more than 30 turns the walk at once and a rise of more than 30
                        // confirms it. Smaller changes need a second one of the same kind: 700,
                        // 690, 685 turns at the third angle. No change counts as a rise.
                        if (delta < -30) {
                            reverse = true;
                        } else if (delta < 0) {
                            reverse = fallSeen;
                            fallSeen = true;
                            riseSeen = false;
                        } else if (delta > 30 || riseSeen) {
                            phase = 2;
                        } else {
                            riseSeen = true;
                            fallSeen = false;
                        }
                        if (reverse) {
                            direction = -direction;
                            phase = 2;
                            // Resumes from the other end of the profile, so no angle is scored
                            // twice: after 0 and 1 the walk goes on at -1.
                            d = direction > 0 ? m_rotationProfile.front().degree : m_rotationProfile.back().degree;
                        }
                    }
                } else if (m_rotationProfile.size() > 2 && delta < 0) {
                    break;
                }
                d += direction;
                if (d < -kMaxDegree || d > kMaxDegree) {
                    ranPast = true;
                    break;
                }
            }
        }
        bool accepted = false;
        // A walk that left the taught angles has no confirmed peak. It is refused for search_type
        // 0 and otherwise accepted with the whole degree.
        if (!rejected && best >= m_ngcThreshold && !(ranPast && m_params->search_type == 0)) {
            int bestIndex = 0;
            for (size_t e = 0; e < m_rotationProfile.size(); ++e) {
                // Looked up by degree, because insertions at the front have shifted the positions
                // since the best step.
                if (m_rotationProfile[e].degree == bestDegree) {
                    bestIndex = static_cast<int>(e);
                }
            }
            NGC_POINT_F match;
            interpolate_ngc(m_rotationProfile, bestIndex, bestWindow.data(), bestPeak, match,
                            ranPast || m_rotationEnabled == 0);
            accepted = true;
            for (const NGC_POINT_F& other : *m_matches) {
                // Both distances must be within the limits to make a duplicate, and the match
                // found first stays. The cast drops the fraction, so 60.9 still counts as 60.
                if (static_cast<int32_t>(std::abs(other.x - match.x)) <= m_dupDistX &&
                    static_cast<int32_t>(std::abs(other.y - match.y)) <= m_dupDistY) {
                    accepted = false;
                    break;
                }
            }
            if (accepted) {
                m_matches->push_back(match);
                misses = 0;
                m_maxNgcPercent = std::max(m_maxNgcPercent, match.ngc_percent);
                m_minNgcPercent = std::min(m_minNgcPercent, match.ngc_percent);
                if (m_matches->size() >= m_maxMatches) {
                    break;
                }
            }
        }
        if (accepted) {
            const NGC_POINT_I here = m_candidates[c];
            size_t next = c + 1;
            if (here.degree != 0) {
                // The rotated candidates that follow directly go with this one, up to the next
                // unrotated candidate.
                while (next < m_candidates.size() && m_candidates[next].degree != 0) {
                    m_candidates.erase(m_candidates.begin() + static_cast<std::ptrdiff_t>(next));
                }
            }
            for (size_t e = c + 1; e < m_candidates.size();) {
                // Candidates near the match are removed before they cost a walk of their own. Both
                // positions are at the search level, as dupX and dupY are.
                if (std::abs(m_candidates[e].x - here.x) <= dupX && std::abs(m_candidates[e].y - here.y) <= dupY) {
                    m_candidates.erase(m_candidates.begin() + static_cast<std::ptrdiff_t>(e));
                } else {
                    ++e;
                }
            }
        }
        m_rotationProfile.clear();
        if (misses > 9) {
            break;
        }
    }
    m_candidates.clear();
    m_rotationProfile.clear();
}

}  // namespace lmsx
