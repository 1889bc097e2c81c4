// The pattern find tool's lifecycle, one run, remote teach and the FPGA reload.
#include "tools/pattern/PatternFindTool.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>

#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Two decimals, as positions and angles are stored.
float round2(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 100.0) / 100.0); }

// A status code paired with its console line. Each text carries its own newline, so
// error_message_display prints it unchanged.
struct StatusText {
    uint32_t code;
    const char* text;
};

// Looked up by exact equality, so a new status code needs its own row here to be printed.
constexpr StatusText kStatusTexts[] = {
    {PatternFindTool::PF_SUCCESS, "PF_SUCCESS\n"},
    {PatternFindTool::PF_ERROR_PATTERN_ROI_TOO_SMALL, "PF_ERROR_PATTERN_ROI_TOO_SMALL\n"},
    {PatternFindTool::PF_ERROR_PATTERN_ROI_TOO_BIG, "PF_ERROR_PATTERN_ROI_TOO_BIG\n"},
    {PatternFindTool::PF_ERROR_NO_ENOUGH_VALID_PIXELS, "PF_ERROR_NO_ENOUGH_VALID_PIXELS\n"},
    {PatternFindTool::PF_ERROR_DOUBLE_PATTERN, "PF_ERROR_DOUBLE_PATTERN\n"},
    {PatternFindTool::PF_ERROR_NO_PATTERN, "PF_ERROR_NO_PATTERN\n"},
    {PatternFindTool::PF_ERROR_NO_REFERENCE_IMAGE, "PF_ERROR_NO_REFERENCE_IMAGE\n"},
    {PatternFindTool::PF_ERROR_WRONG_SEARCH_ROI_COORDINATES, "PF_ERROR_WRONG_SEARCH_ROI_COORDINATES\n"},
    {PatternFindTool::PF_ERROR_SEARCH_ROI_OUT_OF_FOV, "PF_ERROR_SEARCH_ROI_OUT_OF_FOV\n"},
    {PatternFindTool::PF_ERROR_PATTERN_ROI_TOO_CLOSE_TO_EDGE, "PF_ERROR_PATTERN_ROI_TOO_CLOSE_TO_EDGE\n"},
    {PatternFindTool::PF_ERROR_PATTERN_ROI_OUT_OF_FOV, "PF_ERROR_PATTERN_ROI_OUT_OF_FOV\n"},
    {PatternFindTool::PF_ERROR_OUT_OF_FPGA_MEMORY, "PF_ERROR_OUT_OF_FPGA_MEMORY\n"},
    {PatternFindTool::PF_ERROR_OUT_OF_CPU_MEMORY, "PF_ERROR_OUT_OF_CPU_MEMORY\n"},
    {PatternFindTool::PF_ERROR_IN_HAL, "PF_ERROR_IN_HAL\n"},
    {PatternFindTool::PF_ERROR_HAL_ERROR_STATUS, "PF_ERROR_HAL_ERROR_STATUS\n"},
};

}  // namespace

// Maps a level and angle to a slot in m_table. Level 0 has one slot per degree: -11 to 11 become 0
// to 22. Higher levels have three slots each, because the integer division turns -7, 0 and 7
// degrees into -1, 0 and 1. Level 1 therefore takes 23 to 25 and level 4 takes 32 to 34, the last
// of the kTemplates slots.
int PatternFindTool::templateIndex(int level, int degree)
{
    return level == 0 ? degree + kMaxDegree : degree / 7 + 3 * level + 21;
}

PatternFindTool::PatternFindTool(const char* name)
    : BaseTool(name),
      m_camHal(CamHal::Instance()),
      m_params(std::make_unique<TY_PATTERN_FIND_TOOL_PARAMS>()),
      m_results(std::make_unique<TY_PATTERN_FIND_TOOL_RESULTS>())
{
    // Points into the heap object held by m_results, so that object must not be replaced while the
    // tool lives. Resets clear the vector in place for the same reason.
    m_matches = &m_results->matches;
    // A missing HAL is tolerated here; initialize asks for the instance again and fails if there
    // is still none.
    if (m_camHal != nullptr) {
        m_camHal->getMaxFov(m_maxFovWidth, m_maxFovHeight);
    }
}

PatternFindTool::~PatternFindTool()
{
    // The region belongs to the tool from initialize on, so it is freed here and not by the
    // caller.
    delete m_patternRoi;
    delete_pattern();
    delete_news();
}

void PatternFindTool::reset_setup_results()
{
    // These fields describe the teach. execute resets the search results alone, so a run that ends
    // early can still show the teach's search level.
    m_results->success = 0;
    m_results->status_mask = 0;
    m_results->search_level = 0;
}

void PatternFindTool::reset_search_results()
{
    TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    r.success = 0;
    r.execution_time = 0;
    r.match_count = 0;
    r.match_acceptance_level_range_min = 0;
    r.match_acceptance_level_range_max = 0;
    r.toleranced_acceptance_level = 0;
    r.trans_rot = IDENTITY_TRANS_ROT;
    r.matches.clear();
    r.first_match_offset_x = 0.0;
    r.first_match_offset_y = 0.0;
}

void PatternFindTool::reset_results()
{
    reset_setup_results();
    reset_search_results();
}

void PatternFindTool::error_message_display()
{
    for (const StatusText& entry : kStatusTexts) {
        if (entry.code == m_status) {
            conPrintf("%s", entry.text);
            break;
        }
    }
    // These three codes also go to the results, where status_mask otherwise holds the teach flags.
    // The flags stay at or below 0x80 and the codes start at 0x400, so the two cannot be confused.
    if (m_status == PF_ERROR_PATTERN_ROI_TOO_SMALL || m_status == PF_ERROR_PATTERN_ROI_TOO_BIG ||
        m_status == PF_ERROR_NO_ENOUGH_VALID_PIXELS) {
        m_results->status_mask = m_status;
    }
}

void PatternFindTool::delete_pattern()
{
    for (TemplateEntry& entry : m_table) {
        entry = TemplateEntry{};
    }
    // The span list refers to the spans of a table entry, which the loop has just released, so it
    // must not outlive them.
    m_spanList = nullptr;
    m_segDepth = 0;
}

void PatternFindTool::delete_news()
{
    // Assigning an empty vector gives the memory back; clear() would keep the capacity allocated.
    m_refImage = std::vector<unsigned char>();
    m_refBayerImage = std::vector<unsigned char>();
    m_patternImage = std::vector<unsigned char>();
}

int PatternFindTool::initialize(TY_PATTERN_FIND_TOOL_PARAMS& params)
{
    // A working tool is not taught again through this path. The refusal comes before any parameter
    // is copied, so the existing teach and the caller's ownership of pattern_region stay as they
    // were.
    if (m_initialized != 0) {
        m_status = PF_ERROR_DOUBLE_PATTERN;
        error_message_display();
        return 0;
    }
    if (m_camHal == nullptr) {
        m_camHal = CamHal::Instance();
    }
    reset_results();
    m_status = PF_SUCCESS;
    m_flags = 0;
    if (m_camHal == nullptr) {
        m_status = PF_ERROR_HAL_ERROR_STATUS;
        error_message_display();
        return 0;
    }
    m_camHal->resetNgcParams();
    *m_params = params;
    // The comparison keeps a region the tool already holds from being deleted and then used again.
    if (params.pattern_region != m_patternRoi) {
        delete m_patternRoi;
        m_patternRoi = params.pattern_region;
    }
    // Ownership passes even when the teach fails later, so the caller must not use or free the
    // region after this point.
    params.pattern_region = nullptr;  // the tool owns it now
    m_params->pattern_region = m_patternRoi;
    if (m_patternRoi == nullptr || m_patternRoi->m_error_code != ROIData::SEGMENTS_OK) {
        m_status = PF_ERROR_BAD_PATTERN_REGION;
    }
    if (m_status == PF_SUCCESS && !m_camHal->prepare_for_tool_execution("PatternFindTool::initialize")) {
        m_status = PF_ERROR_HAL_ERROR_STATUS;
    }
    if (m_status == PF_SUCCESS) {
        // The left edge is rounded down to even and the right edge up to odd, so the region can
        // only grow: 101 to 200 becomes 100 to 201.
        m_searchRect = tagRECT{m_params->search_left & ~1, m_params->search_top, m_params->search_right | 1,
                               m_params->search_bottom};
        if (m_searchRect.left >= m_searchRect.right || m_searchRect.top >= m_searchRect.bottom) {
            m_status = PF_ERROR_WRONG_SEARCH_ROI_COORDINATES;
        }
    }
    if (m_status == PF_SUCCESS) {
        m_maxMatches = m_params->search_type == 0 ? 1 : (m_params->search_count == 0 ? 255 : m_params->search_count);
        // Scales the percentage to the correlator's 0..1024 range, less the tolerance. The 0.99
        // rounds up before truncation: 80 with no tolerance gives 819.2, stored as 820, which
        // execute reports as 80 again, where 819 would come back as 79. With a tolerance of 10 the
        // result is 738.
        const double threshold =
            m_params->acceptance_level * (100.0 - m_params->acceptance_level_tolerance) * 1024.0 / 10000.0 + 0.99;
        m_ngcThreshold = static_cast<int16_t>(threshold);
        // Whatever was asked for, the threshold does not drop below 205, about 20 percent of 1024.
        if (m_ngcThreshold <= 204) {
            m_ngcThreshold = 205;
        }
        m_searchLevel = m_params->generate_status_and_search_level != 0 ? 0 : m_params->top_search_level;
        m_rotationEnabled = m_params->enable_rotation != 0 ? 1 : 0;
        if (m_rotationEnabled == 0) {
            m_angleOffset = 0.0f;
        }
        tagRECT fov{};
        m_camHal->getCurrentFov(fov);
        // Shifted to start at 0,0, because moveSearchRect compares the search edges with zero and
        // with this width and height.
        m_fovRect = tagRECT{0, 0, fov.right - fov.left, fov.bottom - fov.top};
        pattern_setup(m_params->inspection_number < 0);
    }
    if (m_status == PF_SUCCESS) {
        // m_initialized says the templates are usable now, and is dropped while they are rebuilt.
        // m_taught records that a teach once succeeded, which remote_teach and reload_FPGA
        // require.
        m_initialized = 1;
        m_taught = 1;
        m_results->success = 1;
        m_results->status_mask = m_flags;
        m_results->search_level = static_cast<uint8_t>(m_searchLevel);
    } else {
        error_message_display();
        // m_initialized is still 0 here, so initialize may be called again with new parameters.
        delete_pattern();
        delete_news();
    }
    return m_results->success;
}

// Starts from the taught rectangle on each call, so shifts do not add up from run to run. Only the
// translation is used; rotation does not turn the rectangle. The level-0 rectangle is written even
// when the answer is false.
bool PatternFindTool::moveSearchRect(const TY_TRANS_ROT_DATA& trans)
{
    // Truncated and then lowered to an even number, which keeps the left edge even and the right
    // edge odd: 5.7 gives 4 and -3.2 gives -4.
    const int32_t dx = static_cast<int32_t>(trans.translation_x) & ~1;
    const int32_t dy = static_cast<int32_t>(trans.translation_y);
    tagRECT& r = m_levelSearchRects[0];
    r = tagRECT{m_searchRect.left + dx, m_searchRect.top + dy, m_searchRect.right + dx, m_searchRect.bottom + dy};
    const auto inX = [this](int32_t v) { return v >= 0 && v <= m_fovRect.right; };
    const auto inY = [this](int32_t v) { return v >= 0 && v <= m_fovRect.bottom; };
    return inX(r.left) && inX(r.right) && inY(r.top) && inY(r.bottom);
}

// Each stage runs only while m_status is still PF_SUCCESS, so the first failure is the one
// reported and the later stages are skipped.
int PatternFindTool::execute(TY_TRANS_ROT_DATA* trans)
{
    StartTiming();
    reset_search_results();
    m_status = PF_SUCCESS;
    // The maximum starts at the bottom of the scale and the minimum at the top, ready to be
    // narrowed by scores.
    m_maxNgcPercent = 0.0f;
    m_minNgcPercent = 100.0f;
    const TY_TRANS_ROT_DATA& in = trans != nullptr ? *trans : IDENTITY_TRANS_ROT;
    if (m_initialized == 0) {
        m_status = PF_ERROR_NO_PATTERN;
    } else {
        // m_camHal needs no null test in this branch, since initialize does not set m_initialized
        // without a HAL.
        m_camHal->resetNgcParams();
        if (!moveSearchRect(in)) {
            m_status = PF_ERROR_SEARCH_ROI_OUT_OF_FOV;
        }
    }
    if (m_status == PF_SUCCESS && !m_camHal->prepare_for_tool_execution("PatternFindTool::execute")) {
        m_status = PF_ERROR_HAL_ERROR_STATUS;
    }
    if (m_status == PF_SUCCESS) {
        // Must follow moveSearchRect, which has just filled entry 0, the level-0 rectangle.
        decimate_roi(m_levelSearchRects);
        // The engine's pyramid of the current image, up to the search level.
        if (m_searchLevel > 0 && !decimateInEngine(m_searchLevel, false)) {
            m_status = PF_ERROR_IN_HAL;
        }
    }
    if (m_status == PF_SUCCESS) {
        pattern_search();
    }
    TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    if (m_status != PF_SUCCESS) {
        error_message_display();
    } else {
        const size_t n = r.matches.size();
        // A first-match search that finds nothing is unsuccessful although m_status stays
        // PF_SUCCESS, so no message is printed. A count search succeeds even with zero matches.
        if (m_params->search_type == 0 && n == 0) {
            r.success = 0;
        } else {
            r.success = 1;
            r.status_mask = m_flags;
            r.match_count = static_cast<uint8_t>(n);
            r.toleranced_acceptance_level = static_cast<uint8_t>(m_ngcThreshold * 100 / 1024);
            if (n > 0) {
                NGC_POINT_F& first = r.matches[0];
                // The lower end is cut down and the upper end rounded up, so the whole-number
                // range encloses the scores: 83.4 and 91.2 give 83 and 92.
                r.match_acceptance_level_range_min = static_cast<uint8_t>(m_minNgcPercent);
                r.match_acceptance_level_range_max = static_cast<uint8_t>(m_maxNgcPercent + 0.99f);
                r.trans_rot.translation_x = static_cast<double>(first.x) - m_params->reference_point.x;
                r.trans_rot.translation_y = static_cast<double>(first.y) - m_params->reference_point.y;
                r.trans_rot.rotation_origin_x = first.x;
                r.trans_rot.rotation_origin_y = first.y;
                if (m_rotationEnabled != 0) {
                    // The match angle is relative to the templates, and m_baseAngle is the angle
                    // at which they were taught remotely. A match at 1.5 degrees after a remote
                    // teach at 5 is reported as 6.5.
                    const float angle = first.angle + m_baseAngle;
                    const double radians = angle * 3.14159265359 / 180.0;
                    r.trans_rot.rotation_in_degrees = angle;
                    r.trans_rot.cos_of_rotation = static_cast<float>(std::cos(radians));
                    r.trans_rot.sin_of_rotation = static_cast<float>(std::sin(radians));
                } else {
                    // With rotation off nothing was measured, so the caller's rotation is passed
                    // through.
                    r.trans_rot.rotation_in_degrees = in.rotation_in_degrees;
                    r.trans_rot.cos_of_rotation = in.cos_of_rotation;
                    r.trans_rot.sin_of_rotation = in.sin_of_rotation;
                }
                const auto rx = static_cast<float>(m_params->reference_point.x);
                const auto ry = static_cast<float>(m_params->reference_point.y);
                r.first_match_offset_x = converter().calcOffsetX(rx, ry, first.x, first.y);
                r.first_match_offset_y = converter().calcOffsetY(rx, ry, first.x, first.y);
                // Rounding comes last, because the transform and offsets above need the full
                // precision. first is a reference, so the stored match itself changes.
                first.angle = round2(first.angle);
                first.x = round2(first.x);
                first.y = round2(first.y);
            }
        }
    }
    // Set on failed runs as well, so the time is valid whatever the outcome.
    r.execution_time = ComputeExecutionTime();
    return r.success;
}

int PatternFindTool::remote_teach(TY_PATTERN_FIND_TOOL_PARAMS&, TY_TRANS_ROT_DATA* trans)
{
    if (m_taught == 0) {
        conPrintf("Attempt to remote teach uninitialized\n");
        conPrintf("Pattern tool\n");
        return 0;
    }
    const TY_TRANS_ROT_DATA& in = trans != nullptr ? *trans : IDENTITY_TRANS_ROT;
    if (!moveSearchRect(in)) {
        // The previous teach stays in force: its templates are rebuilt.
        m_status = PF_ERROR_SEARCH_ROI_OUT_OF_FOV;
        error_message_display();
        // reload_FPGA restores m_status when it finishes, so the out-of-view error is still there
        // for the caller.
        reload_FPGA();
        return 0;
    }
    // Until the new teach is known to work, the old one can be restored.
    std::vector<unsigned char> previousPattern = m_patternImage;
    // Together with the pattern image, these are the values reload_FPGA needs to rebuild the old
    // templates; any new state it comes to depend on must be saved here too.
    const float previousBase = m_baseAngle;
    const int16_t previousLevel = m_searchLevel;
    const uint32_t previousFlags = m_flags;
    tagRECT previousRects[kLevels];
    std::copy(std::begin(m_levelPatternRects), std::end(m_levelPatternRects), previousRects);
    const tagRECT previousRefRect = m_refPatternRect;
    // Until a teach or a reload completes, execute answers PF_ERROR_NO_PATTERN instead of
    // searching with a half-built table.
    m_initialized = 0;
    reset_results();
    delete_pattern();
    m_status = PF_SUCCESS;
    m_patternRoi->ApplyTranslationRotation(static_cast<float>(in.translation_x), static_cast<float>(in.translation_y),
                                           static_cast<float>(in.rotation_origin_x),
                                           static_cast<float>(in.rotation_origin_y), in.rotation_in_degrees);
    if (m_patternRoi->m_error_code != ROIData::SEGMENTS_OK) {
        m_status = PF_ERROR_PATTERN_ROI_OUT_OF_FOV;
    } else {
        pattern_setup(true);
    }
    if (m_status == PF_SUCCESS) {
        m_initialized = 1;
        // Set only after success, since execute adds it to each angle found with the new
        // templates.
        m_baseAngle = in.rotation_in_degrees;
        m_results->success = 1;
        m_results->status_mask = m_flags;
        m_results->search_level = static_cast<uint8_t>(m_searchLevel);
        return 1;
    }
    conPrintf("PatternFindTool::remote_teach()  - Remote Teach failed!\n");
    error_message_display();
    delete_pattern();
    delete_news();
    // Back to the last good teach, so that the tool keeps working.
    m_patternImage = std::move(previousPattern);
    m_baseAngle = previousBase;
    // All of this has to be back before reload_FPGA runs: it keeps this level, publishes these
    // flags and places the pattern by the level-0 rectangle.
    m_searchLevel = previousLevel;
    m_flags = previousFlags;
    std::copy(std::begin(previousRects), std::end(previousRects), m_levelPatternRects);
    m_refPatternRect = previousRefRect;
    reload_FPGA();
    return 0;
}

// Rebuilds the templates from the saved pattern pixels, without a new teach. The engine's image is
// borrowed: the current image is copied out, the pattern loaded in its place, the templates built,
// and the copy handed back.
void PatternFindTool::reload_FPGA()
{
    if (m_taught == 0 || m_patternImage.empty() || m_camHal == nullptr) {
        return;
    }
    // Has to come before the pattern is loaded, which overwrites the engine's level-0 image.
    get_ref_image(true);
    m_patternRoi->ApplyTranslationRotation(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const tagRECT bounds = patternBounds();
    std::vector<unsigned char> full(static_cast<size_t>(m_refWidth) * m_refHeight);
    rebuild_pattern_img(full.data());
    // The shift is the distance from the region's present bounds to the rectangle where the
    // pattern was taught: lefts of 120 and 100 give 20.
    const bool loaded = put_pattern_into_sram(m_levelPatternRects[0].left - bounds.left,
                                              m_levelPatternRects[0].top - bounds.top, full.data());
    // Kept aside because the rebuild uses both members; they are put back at the end on success
    // and failure alike.
    const int16_t level = m_searchLevel;
    const uint32_t status = m_status;
    reset_results();
    delete_pattern();
    m_initialized = 0;
    m_status = PF_SUCCESS;
    // After a failed load the engine still holds some earlier image, and templates built from it
    // would describe the wrong pixels.
    if (loaded) {
        pattern_setup_core();
    } else {
        imageLoadFailed();
    }
    // Without the current image handed back, the next run would search the pattern image.
    if (!hand_back_reference() && m_status == PF_SUCCESS) {
        // The hand-back is the first operand of the condition, so it is attempted even after a
        // failed rebuild. The status test only keeps an earlier error from being replaced.
        imageLoadFailed();
    }
    if (m_status != PF_SUCCESS) {
        conPrintf("PatternFindTool::reload_FPGA() : pattern_setup_core() failed\n");
    } else {
        m_initialized = 1;
        m_results->success = 1;
        m_results->status_mask = m_flags;
        m_results->search_level = static_cast<uint8_t>(level);
    }
    m_searchLevel = level;
    // The caller's status returns here, so the outcome of the reload itself shows in
    // is_initialized() and not in status().
    m_status = status;
    if (m_searchLevel > 0) {
        // Runs after the hand-back, so that the upper levels are made from the current image and
        // not from the pattern.
        decimateInEngine(m_searchLevel, false);
    }
}

}  // namespace lmsx
