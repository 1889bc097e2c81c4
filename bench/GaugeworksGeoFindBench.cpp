// The geometric find on the simulated sensor: a 100 x 100 pattern taught
// from an upright shape and found at any angle (the full turn) in the whole
// frame, beside the same search made with OpenCV: the pattern turned in
// whole degrees and reduced to levels 1 to 3 once, as a teach does; then
// per frame the pyramid (pyrDown three times), matchTemplate
// (TM_CCOEFF_NORMED) of every 6th angle over level 3, the 7 angles 2
// degrees apart around the best within 4 pixels at level 1, and the 5
// angles 1 degree apart around that within 2 pixels at full size. The
// acquired frame is made with OpenCV's warpAffine; both sides must find the
// shape's true place and angle.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchCamera.h"
#include "BenchImages.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "sensorhw/ImagerHead.h"
#include "tools/pattern/GeoTool.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

// The largest imager first: the search pools are sized once, from the first
// facade.
void sizes(benchmark::internal::Benchmark* b) { b->Args({1280, 1024})->Args({640, 480}); }

constexpr double kTurn = 137.0;  // degrees, x toward y

// OpenCV's pattern at every whole degree at one pyramid level.
using TurnedPatterns = std::vector<cv::Mat>;

// OpenCV's best match so far: its score, the top left of its window and its
// angle in degrees.
struct TurnedMatch {
    double score = -2.0;
    cv::Point at;
    int angle = 0;
};

// The pattern cut from the taught frame around centre (100 x 100), turned by
// every whole degree as the acquired frame is, at levels 0 to 3.
std::vector<TurnedPatterns> turnedPatterns(const cv::Mat& taught, cv::Point centre)
{
    const cv::Mat patch = taught(cv::Rect(centre.x - 75, centre.y - 75, 150, 150));
    std::vector<TurnedPatterns> levels(4);
    for (int angle = 0; angle < 360; ++angle) {
        cv::Mat turned;
        const cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(75, 75), -angle, 1.0);
        cv::warpAffine(patch, turned, warp, patch.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        levels[0].push_back(turned(cv::Rect(25, 25, 100, 100)).clone());
        for (int level = 1; level < 4; ++level) {
            cv::Mat reduced;
            cv::pyrDown(levels[level - 1].back(), reduced);
            levels[level].push_back(reduced);
        }
    }
    return levels;
}

// Matches the patterns of angles from, from + step, ... to (degrees, any
// sign) within the window of image, keeping the best in best.
void matchTurned(const cv::Mat& image, cv::Rect window, const TurnedPatterns& patterns, int from, int to, int step,
                 TurnedMatch& best, cv::Mat& scores)
{
    window &= cv::Rect(0, 0, image.cols, image.rows);
    for (int angle = from; angle <= to; angle += step) {
        const cv::Mat& pattern = patterns[static_cast<size_t>((angle % 360 + 360) % 360)];
        if (window.width < pattern.cols || window.height < pattern.rows) {
            continue;
        }
        double score = 0;
        cv::Point at;
        cv::matchTemplate(image(window), pattern, scores, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(scores, nullptr, &score, nullptr, &at);
        if (score > best.score) {
            best = {score, at + window.tl(), (angle % 360 + 360) % 360};
        }
    }
}

// A window reaching reach pixels beyond a pattern's place.
cv::Rect around(cv::Point at, cv::Size pattern, int reach)
{
    return cv::Rect(at.x - reach, at.y - reach, pattern.width + 2 * reach, pattern.height + 2 * reach);
}

class GeoFind {
public:
    explicit GeoFind(const benchmark::State& state)
        : width(static_cast<int32_t>(state.range(0))), height(static_cast<int32_t>(state.range(1))),
          taught(height, width, CV_8UC1, cv::Scalar(40))
    {
        hal = bringUpEngineCamera(width > 640 ? FILLFACTORY_CMOS_1280_1024_IMAGER : SONY_CCD_640_480_IMAGER);
        // An L with a disc and a notch, about 80 x 80, centred in the frame.
        const cv::Point c(width / 2, height / 2);
        const std::vector<cv::Point> outline = {c + cv::Point(-40, -40), c + cv::Point(40, -40),
                                                c + cv::Point(40, -10),  c + cv::Point(-5, -10),
                                                c + cv::Point(-5, 40),   c + cv::Point(-40, 40)};
        cv::fillPoly(taught, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(200), cv::LINE_AA);
        cv::circle(taught, c + cv::Point(22, 20), 14, cv::Scalar(200), cv::FILLED, cv::LINE_AA);
        cv::rectangle(taught, c + cv::Point(-30, -30), c + cv::Point(-20, -20), cv::Scalar(40), cv::FILLED);
        // The acquired frame: the shape turned about its centre and moved.
        truthX = width / 2 - 0.23 * width;
        truthY = height / 2 + 0.17 * height;
        cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(c), -kTurn, 1.0);
        warp.at<double>(0, 2) += truthX - c.x;
        warp.at<double>(1, 2) += truthY - c.y;
        cv::warpAffine(taught, acquired, warp, taught.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
        patterns = turnedPatterns(taught, c);

        if (hal == nullptr) {
            return;
        }
        hal->putImageDirectly(taught.data, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false);
        TY_GEO_TOOL_PARAMS p;
        auto* region = new ROIData(tagRECT{0, 0, width - 1, height - 1});
        ROIData::RECTANGLE r;
        r.left = c.x - 50;
        r.top = c.y - 50;
        r.right = c.x + 49;
        r.bottom = c.y + 49;
        region->SetROI(&r);
        p.roi_mask_segments_ptr = region;
        p.search_roi_right = width - 1;
        p.search_roi_bottom = height - 1;
        p.rotation_degree_ccw = -180;
        p.rotation_degree_cw = 180;
        p.top_search_level = 6;
        tool = std::make_unique<GeoTool>("geo");
        tool->initialize(p);
        hal->putImageDirectly(acquired.data, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false);
    }
    ~GeoFind()
    {
        tool.reset();
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
    }

    void ours() { found = tool != nullptr && tool->execute(nullptr) == 1; }
    void opencv()
    {
        cv::pyrDown(acquired, half);
        cv::pyrDown(half, quarter);
        cv::pyrDown(quarter, eighth);
        TurnedMatch top;
        matchTurned(eighth, cv::Rect(0, 0, eighth.cols, eighth.rows), patterns[3], 0, 359, 6, top, scores);
        TurnedMatch middle;
        matchTurned(half, around(top.at * 4, patterns[1][0].size(), 4), patterns[1], top.angle - 6, top.angle + 6, 2,
                    middle, scores);
        best = TurnedMatch();
        matchTurned(acquired, around(middle.at * 2, patterns[0][0].size(), 2), patterns[0], middle.angle - 2,
                    middle.angle + 2, 1, best, scores);
    }
    std::string mismatch() const
    {
        // OpenCV's best window, by its centre.
        const double cvTurn = std::fmod(best.angle - kTurn + 540.0, 360.0) - 180.0;
        if (std::fabs(best.at.x + 50 - truthX) > 2.0 || std::fabs(best.at.y + 50 - truthY) > 2.0 ||
            std::fabs(cvTurn) > 2.5) {
            return "OpenCV's best window is not at the shape: " + std::to_string(best.at.x + 50) + "," +
                   std::to_string(best.at.y + 50) + " at " + std::to_string(best.angle) + " degrees";
        }
        if (tool == nullptr) {
            return "no camera facade";
        }
        const TY_GEO_TOOL_RESULTS& r = *tool->get_results_ptr();
        if (!found || r.matches.empty()) {
            return "no match, status " + std::to_string(r.status_mask);
        }
        const GEO_MATCH_POINT& m = r.matches[0];
        double turn = std::fmod(m.angle - kTurn + 540.0, 360.0) - 180.0;
        if (std::fabs(m.x - truthX) > 2.0 || std::fabs(m.y - truthY) > 2.0 || std::fabs(turn) > 2.5) {
            char text[160];
            std::snprintf(text, sizeof text, "found %.1f,%.1f at %.2f degrees, shape at %.1f,%.1f at %.1f", m.x, m.y,
                          m.angle, truthX, truthY, kTurn);
            return text;
        }
        return "";
    }

private:
    TempDataRoot root;
    // The bring-up and the tool report on the console; the output is the JSON.
    ConsoleCapture quiet;
    int32_t width;
    int32_t height;
    cv::Mat taught;
    cv::Mat acquired;
    std::vector<TurnedPatterns> patterns;
    cv::Mat half;
    cv::Mat quarter;
    cv::Mat eighth;
    cv::Mat scores;
    double truthX = 0;
    double truthY = 0;
    TurnedMatch best;
    bool found = false;
    CamHal* hal = nullptr;
    std::unique_ptr<GeoTool> tool;
};

[[maybe_unused]] const bool geoFind = registerCase<GeoFind>("GeoFindFullTurn", sizes);

}  // namespace
}  // namespace lmsx::bench
