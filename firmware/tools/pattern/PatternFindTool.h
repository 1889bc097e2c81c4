#pragma once
// PatternFindTool: finds a taught grey-level pattern by normalised grey
// correlation on the engine's correlator (CamHal::calc_ngc). Teaching puts
// the pattern into the engine's level-0 image and builds 35 span templates
// (23 angles on level 0, three on each level above); the search correlates
// the top template over the decimated search region, hill-climbs each
// candidate down the pyramid and walks the level-0 angles in 1-degree steps.
//   PatternFindTool.cpp        lifecycle, execute, remote teach, FPGA reload
//   PatternFindToolResults.cpp result queries
//   PatternFindTeach.cpp       reference image, templates, quality tests
//   PatternFindSearch.cpp      correlation search
// Runs in its caller's task; two tools never run at the same time (they
// share one scratch buffer and the engine's image memory).
#include <cstdint>
#include <memory>
#include <vector>

#include "messaging/TagRect.h"
#include "tools/inspection/BaseTool.h"

namespace lmsx {

class CamHal;
class ROIData;

struct TY_PATTERN_FIND_TOOL_PARAMS {
    ROIData* pattern_region = nullptr;  // owned by the tool from initialize on
    int32_t search_left = 0;
    int32_t search_top = 0;
    int32_t search_right = 0;
    int32_t search_bottom = 0;
    int32_t search_type = 0;  // 0 first, 1 count
    uint8_t search_count = 1;  // 0 means 255
    uint8_t acceptance_level = 80;
    uint8_t acceptance_level_tolerance = 0;
    Point reference_point{};
    int32_t generate_status_and_search_level = 0;
    uint8_t top_search_level = 1;
    TY_TRANS_ROT_DATA identity_trans_rot{};
    int32_t enable_rotation = 1;
    int32_t remote_teachable = 0;
    int32_t inspection_number = -1;  // negative: teach from the current image
    char ref_image_name[84] = "RefImage1.bmp";
};

struct TY_PATTERN_FIND_TOOL_RESULTS {
    int32_t success = 0;
    int32_t execution_time = 0;  // 100-microsecond units
    uint8_t match_count = 0;
    uint8_t match_acceptance_level_range_min = 0;
    uint8_t match_acceptance_level_range_max = 0;
    uint8_t toleranced_acceptance_level = 0;
    uint32_t status_mask = 0;
    uint8_t search_level = 0;
    TY_TRANS_ROT_DATA trans_rot{};
    std::vector<NGC_POINT_F> matches;
    TY_TRANS_ROT_DATA* relative_trans_rot = nullptr;
    double first_match_offset_x = 0.0;
    double first_match_offset_y = 0.0;
};

// Minimum and maximum, since the statistics were reset, of the execution
// time (100 us units), of the match count and of the match acceptance level
// (the lowest and the highest level of any run).
struct TY_PATTERN_FIND_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
    double match_count_min = 0.0;
    double match_count_max = 0.0;
    double acceptance_level_min = 0.0;
    double acceptance_level_max = 0.0;
};

class PatternFindTool : public BaseTool {
public:
    // Status codes of the last operation (m_status).
    enum Status : uint32_t {
        PF_SUCCESS = 0,
        PF_ERROR_PATTERN_ROI_TOO_SMALL = 0x400,
        PF_ERROR_PATTERN_ROI_TOO_BIG = 0x800,
        PF_ERROR_NO_ENOUGH_VALID_PIXELS = 0x1000,
        PF_ERROR_DOUBLE_PATTERN = 0x2000,
        PF_ERROR_NO_PATTERN = 0x4000,
        PF_ERROR_NO_REFERENCE_IMAGE = 0x8000,
        PF_ERROR_WRONG_SEARCH_ROI_COORDINATES = 0x10000,
        PF_ERROR_SEARCH_ROI_OUT_OF_FOV = 0x20000,
        PF_ERROR_PATTERN_ROI_TOO_CLOSE_TO_EDGE = 0x40000,
        PF_ERROR_PATTERN_ROI_OUT_OF_FOV = 0x80000,
        PF_ERROR_OUT_OF_FPGA_MEMORY = 0x100000,
        PF_ERROR_OUT_OF_CPU_MEMORY = 0x200000,
        PF_ERROR_IN_HAL = 0x400000,
        PF_ERROR_HAL_ERROR_STATUS = 0x800000,
        PF_ERROR_BAD_PATTERN_REGION = 0x1000000,
    };
    // Teach warnings (m_flags).
    enum Flag : uint32_t {
        PF_FLAG_SATURATED = 0x1,
        PF_FLAG_TRANSLATION = 0x2,
        PF_FLAG_ROTATION = 0x4,
        PF_FLAG_DESIRABILITY = 0x8,
        PF_FLAG_NO_ROOM = 0x20,
        PF_FLAG_DISTORTION = 0x80,
    };
    // One candidate during teaching and search: centre coordinates.
    struct NGC_POINT_I {
        int32_t degree = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t ngc = 0;  // 0..1024
    };
    static constexpr int kTemplates = 35;
    static constexpr int kLevels = 5;
    static constexpr int kMaxSpans = 511;
    static constexpr int kMaxDegree = 11;

    explicit PatternFindTool(const char* name);
    ~PatternFindTool() override;

    // Copies the parameters (taking over pattern_region) and teaches; the
    // new success flag.
    int initialize(TY_PATTERN_FIND_TOOL_PARAMS& params);
    // One search on the current image; success.
    int execute(TY_TRANS_ROT_DATA* trans);
    // Re-teaches from the current image with the region moved by trans.
    // 0 when the tool was never taught; otherwise 1 when the new teach
    // succeeded, 0 when it failed or the moved search region leaves the
    // field of view (the previous templates are then rebuilt and the tool
    // stays usable). params is not read.
    int remote_teach(TY_PATTERN_FIND_TOOL_PARAMS& params, TY_TRANS_ROT_DATA* trans);
    int pattern_tool_update(TY_TRANS_ROT_DATA* trans, TY_PATTERN_FIND_TOOL_PARAMS& params)
    {
        return remote_teach(params, trans);
    }
    void reload_FPGA() override;

    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool useReference) override;
    int GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot) override;

    void reset_results();
    void reset_setup_results();
    void reset_search_results();
    void error_message_display();
    TY_PATTERN_FIND_TOOL_RESULTS* get_results_ptr() { return m_results.get(); }
    void set_success_flag(bool on) { m_results->success = on ? 1 : 0; }
    void set_execution_time(long t) { m_results->execution_time = static_cast<int32_t>(t); }
    bool is_initialized() const { return m_initialized != 0; }
    uint32_t status() const { return m_status; }
    uint32_t flags() const { return m_flags; }
    int searchLevel() const { return m_searchLevel; }
    void delete_pattern();
    void delete_news();

    // The template table index of a level and angle.
    static int templateIndex(int level, int degree);

private:
    struct TemplateEntry {
        std::vector<uint32_t> spans;
        int32_t segDepth = 0;
        uint32_t templateId = 0;
        int16_t width = 0;
        int16_t height = 0;
        int32_t sumLen = 0;
        uint32_t pixelSum = 0;
        uint64_t varianceTerm = 0;
        int16_t centreX = 0;
        int16_t centreY = 0;
    };

    // Teaching (PatternFindTeach.cpp).
    // The image loads into the engine below answer false when the load
    // failed (the engine then holds some earlier image).
    void pattern_setup(bool fromCurrent);
    bool get_ref_image(bool useCurrent);
    void capture_pattern_img();
    void rebuild_pattern_img(unsigned char* dst);
    bool put_pattern_into_sram(int dx, int dy, unsigned char* image);
    void pattern_setup_core();
    bool build_template(int level, int degree);
    void valid_pixel_test();
    void distortion_test(float cx, float cy);
    void desirability_test(float cx, float cy);
    void rotation_test(float cx, float cy);
    void translation_test(float cx, float cy);
    // Makes the reference copy the current image again (the mosaic where
    // there is one) and frees both copies; false when the engine refused it.
    bool hand_back_reference();
    // Status 0x400000 for an image load that failed.
    void imageLoadFailed();
    // The bounding rectangle of the pattern region, inclusive.
    tagRECT patternBounds() const;
    void printFailedSpans(const char* line);

    // Search (PatternFindSearch.cpp).
    void decimate_roi(tagRECT* rects);
    void assign_template_parameters(int level, int degree);
    bool adjust_check_roi();
    void pattern_search();
    void search_largest_ngc(int level, NGC_POINT_I& point, int16_t* scores, unsigned char& peak, int start);
    void interpolate_ngc(const std::vector<NGC_POINT_I>& profile, int best, const int16_t* peakScores,
                         unsigned char peak, NGC_POINT_F& out, bool noAngle);
    // One correlation of the current template over m_checkRect on a level
    // into scores (sized for the rectangle); false on a failure.
    bool correlate(bool checkerboard, int level, int16_t* scores);
    // False for an array result whose index lies outside the matches (a
    // negative index is reported).
    bool arrayIndexValid(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const;
    // Moves the taught search rectangle by the translation into level 0;
    // false when an edge leaves the field of view.
    bool moveSearchRect(const TY_TRANS_ROT_DATA& trans);
    // Levels 1 to levels of the engine's pyramid of its level-0 image, in
    // the engine's memory whichever way they were made; false on a failure.
    bool decimateInEngine(int levels, bool patternMode);
    // The shared scratch buffer, grown to hold at least bytes.
    static unsigned char* scratch(size_t bytes);

    CamHal* m_camHal;
    std::unique_ptr<TY_PATTERN_FIND_TOOL_PARAMS> m_params;
    std::unique_ptr<TY_PATTERN_FIND_TOOL_RESULTS> m_results;
    std::vector<NGC_POINT_F>* m_matches;
    std::vector<NGC_POINT_I> m_candidates;
    std::vector<NGC_POINT_I> m_rotationProfile;
    ROIData* m_patternRoi = nullptr;
    tagRECT m_searchRect{};
    uint8_t m_maxMatches = 1;
    int16_t m_ngcThreshold = 205;
    int16_t m_searchLevel = 0;
    tagRECT m_fovRect{};
    int32_t m_initialized = 0;
    int32_t m_taught = 0;
    uint32_t m_status = 0;
    uint32_t m_flags = 0;
    tagRECT m_levelSearchRects[kLevels]{};
    tagRECT m_levelPatternRects[kLevels]{};
    tagRECT m_refPatternRect{};
    tagRECT m_boundsRect{};
    tagRECT m_checkRect{};
    TemplateEntry m_table[kTemplates];
    // The current template (a copy of one table entry).
    const uint32_t* m_spanList = nullptr;
    int32_t m_segDepth = 0;
    int32_t m_sumLen = 0;
    uint32_t m_templateId = 0;
    uint32_t m_pixelSum = 0;
    uint64_t m_varianceTerm = 0;
    int16_t m_centreX = 0;
    int16_t m_centreY = 0;
    int16_t m_templateWidth = 0;
    int16_t m_templateHeight = 0;
    // Width of the score window kept for the best step of the angle walk.
    int m_bestWindowWidth = 0;
    int16_t m_dupDistX = 0;
    int16_t m_dupDistY = 0;
    float m_maxNgcPercent = 0.0f;
    float m_minNgcPercent = 100.0f;
    uint32_t m_refWidth = 0;
    uint32_t m_refHeight = 0;
    // The reference copies, during teaching and reloading only: grey, and
    // on a colour imager the raw mosaic, which is what is handed back.
    std::vector<unsigned char> m_refImage;
    std::vector<unsigned char> m_refBayerImage;
    std::vector<unsigned char> m_patternImage;
    int32_t m_rotationEnabled = 1;
    float m_angleOffset = 0.1f;
    float m_baseAngle = 0.0f;
    uint32_t m_maxFovWidth = 0;
    uint32_t m_maxFovHeight = 0;
};

}  // namespace lmsx
