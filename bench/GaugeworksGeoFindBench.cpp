// The geometric find on the simulated sensor: a 100 x 100 pattern taught
// from an upright shape and found at any angle (the full turn) in the whole
// frame, beside OpenCV's single-angle normalised correlation of a 100 x 100
// template over the same frame. The acquired frame is made with OpenCV's
// warpAffine; OpenCV's template is the shape cut out at its true angle, so
// both sides must find the shape's true place (ours also its angle).
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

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
        templ = acquired(cv::Rect(cvRound(truthX) - 50, cvRound(truthY) - 50, 100, 100)).clone();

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
        cv::matchTemplate(acquired, templ, scores, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(scores, nullptr, &best, nullptr, &bestAt);
    }
    std::string mismatch() const
    {
        // OpenCV's best window, by its centre.
        if (std::fabs(bestAt.x + 50 - truthX) > 2.0 || std::fabs(bestAt.y + 50 - truthY) > 2.0) {
            return "OpenCV's best window is not at the shape";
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
    cv::Mat templ;
    cv::Mat scores;
    double truthX = 0;
    double truthY = 0;
    double best = 0;
    cv::Point bestAt;
    bool found = false;
    CamHal* hal = nullptr;
    std::unique_ptr<GeoTool> tool;
};

[[maybe_unused]] const bool geoFind = registerCase<GeoFind>("GeoFindFullTurn", sizes);

}  // namespace
}  // namespace lmsx::bench
