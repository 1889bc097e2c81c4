// The pattern find tool on the 640x480 CCD (coarse checkerboard correlation
// on the pyramid, hill climbing, the 1-degree walk, all through the
// simulated correlator) beside OpenCV's coarse-to-fine search over the same
// area, for a 64x64 pattern in a 200x200 area and in the whole frame: the
// area reduced with pyrDown to the level the tool's teach chose for its
// coarse search, matchTemplate (TM_CCOEFF_NORMED) of the template reduced
// likewise over that level, then matchTemplate within 4 pixels of the best
// place at full size. Both sides' labels name that level. OpenCV's side
// searches one angle only, also in the cases where ours searches rotation;
// its label says so.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchCamera.h"
#include "BenchImages.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "sensorhw/ImageEngine.h"
#include "tools/pattern/PatternFindTool.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

void vga(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

constexpr int kPatternLeft = 288;
constexpr int kPatternTop = 208;
constexpr int kPatternSize = 64;

// The facade over the simulated device with a textured scene in level 0,
// and a pattern find tool taught on it.
template <int SearchSize, bool Rotation>
class PatternFindRun {
public:
    explicit PatternFindRun(const benchmark::State& state)
        : width_(static_cast<int32_t>(state.range(0))), height_(static_cast<int32_t>(state.range(1)))
    {
        hal_ = bringUpEngineCamera();
        Frame noise(state, 1);
        cv::GaussianBlur(noise.mat(CV_8UC1), scene_, cv::Size(0, 0), 2.0);
        cv::normalize(scene_, scene_, 10, 245, cv::NORM_MINMAX);
        if (hal_ == nullptr) {
            return;
        }
        hal_->putImageDirectly(scene_.data, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), false);
        TY_PATTERN_FIND_TOOL_PARAMS p;
        p.pattern_region = new ROIData(tagRECT{0, 0, width_, height_});
        ROIData::RECTANGLE r;
        r.left = kPatternLeft;
        r.top = kPatternTop;
        r.right = kPatternLeft + kPatternSize;
        r.bottom = kPatternTop + kPatternSize;
        p.pattern_region->SetROI(&r);
        const int cx = kPatternLeft + kPatternSize / 2;
        const int cy = kPatternTop + kPatternSize / 2;
        search_ = SearchSize == 0 ? cv::Rect(0, 0, width_, height_)
                                  : cv::Rect(cx - SearchSize / 2, cy - SearchSize / 2, SearchSize, SearchSize);
        p.search_left = search_.x;
        p.search_top = search_.y;
        p.search_right = search_.x + search_.width - 1;
        p.search_bottom = search_.y + search_.height - 1;
        p.generate_status_and_search_level = 1;
        p.enable_rotation = Rotation ? 1 : 0;
        ConsoleCapture quiet;
        tool_ = std::make_unique<PatternFindTool>("pf");
        tool_->initialize(p);
        level_ = tool_->searchLevel();
        areaLevels_.resize(static_cast<size_t>(level_));
        templ_ = scene_(cv::Rect(kPatternLeft, kPatternTop, kPatternSize, kPatternSize)).clone();
        // Taught once, as the tool's teach does.
        templTop_ = templ_;
        for (int level = 0; level < level_; ++level) {
            cv::Mat reduced;
            cv::pyrDown(templTop_, reduced);
            templTop_ = reduced;
        }
    }
    ~PatternFindRun()
    {
        tool_.reset();
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
    }

    void ours()
    {
        if (!tool_) {
            return;
        }
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        tool_->execute(&identity);
    }
    void opencv()
    {
        constexpr int kReach = 4;
        const cv::Mat area = scene_(search_);
        cv::Mat areaTop = area;
        for (cv::Mat& reduced : areaLevels_) {
            cv::pyrDown(areaTop, reduced);
            areaTop = reduced;
        }
        cv::Point top;
        cv::matchTemplate(areaTop, templTop_, scores_, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(scores_, nullptr, nullptr, nullptr, &top);
        const int scale = 1 << level_;
        const cv::Rect window = cv::Rect(scale * top.x - kReach, scale * top.y - kReach, templ_.cols + 2 * kReach,
                                         templ_.rows + 2 * kReach) &
                                cv::Rect(0, 0, area.cols, area.rows);
        cv::matchTemplate(area(window), templ_, scores_, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(scores_, nullptr, nullptr, nullptr, &best_);
        best_ += window.tl();
    }
    std::string label() const
    {
        const std::string level = "both search level " + std::to_string(level_);
        return Rotation ? "OpenCV one angle, ours rotation; " + level : level;
    }
    std::string oursLabel() const
    {
        return label() + ", correlator " + sensorhw::engine::spanCorrelationPath();
    }
    // Both find the pattern's centre within 2 pixels.
    std::string mismatch()
    {
        if (!tool_) {
            return "no facade";
        }
        const TY_PATTERN_FIND_TOOL_RESULTS& r = *tool_->get_results_ptr();
        if (r.matches.empty()) {
            return "no match";
        }
        const double x = search_.x + best_.x + kPatternSize / 2.0;
        const double y = search_.y + best_.y + kPatternSize / 2.0;
        if (std::abs(r.matches[0].x - x) > 2.0 || std::abs(r.matches[0].y - y) > 2.0) {
            return "positions differ: " + std::to_string(r.matches[0].x) + "," + std::to_string(r.matches[0].y) +
                   " vs " + std::to_string(x) + "," + std::to_string(y);
        }
        return {};
    }

private:
    int32_t width_;
    int32_t height_;
    TempDataRoot root_;
    CamHal* hal_ = nullptr;
    cv::Mat scene_;
    cv::Mat templ_;
    cv::Mat templTop_;
    // The area's reductions, levels 1 to level_, kept between runs.
    std::vector<cv::Mat> areaLevels_;
    cv::Mat scores_;
    cv::Rect search_;
    cv::Point best_;
    // The level of the tool's coarse search, chosen by its teach.
    int level_ = 0;
    std::unique_ptr<PatternFindTool> tool_;
};

const bool registered = registerCase<PatternFindRun<200, true>>("PatternFind200", vga) &&
                        registerCase<PatternFindRun<0, true>>("PatternFindFrame", vga) &&
                        registerCase<PatternFindRun<200, false>>("PatternFind200NoRotation", vga) &&
                        registerCase<PatternFindRun<0, false>>("PatternFindFrameNoRotation", vga);

}  // namespace
}  // namespace lmsx::bench
