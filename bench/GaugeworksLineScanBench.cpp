// The locate and object tools on the 640x480 CCD (the strip through the
// simulated rotation engine, the summed profile, the marks and the tool's
// statistics) beside OpenCV's bilinear remap of the same strip (its maps
// built once, as a user of remap builds them), its row sum and the
// threshold crossings.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCamera.h"
#include "BenchImages.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/ObjectTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

void vga(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480});
}

// The facade over the simulated device, with a scene of vertical bars (a
// slightly turned edge at x = 320 for the locate tool) in level 0.
class Sensor {
public:
    explicit Sensor(const benchmark::State& state)
        : width(static_cast<int32_t>(state.range(0))), height(static_cast<int32_t>(state.range(1))),
          scene(height, width, CV_8UC1)
    {
        hal = bringUpEngineCamera();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const double edge = 320.0 + 0.1 * (y - 240);
                const bool bright = x >= edge && (x / 25) % 3 != 0;
                scene.at<uint8_t>(y, x) = bright ? 210 : 30;
            }
        }
        if (hal != nullptr) {
            const size_t bytes = static_cast<size_t>(width) * height;
            std::memcpy(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(0), bytes), scene.data, bytes);
            std::memcpy(hal->getCpuImagePtr(0), scene.data, bytes);
        }
    }
    ~Sensor()
    {
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
    }

    // The strip of rows 2 pixels apart below and above a horizontal line
    // from x0: the maps of OpenCV's bilinear remap, made once.
    void prepareStrip(float x0, float y, int samples, int rows)
    {
        mapX_.create(rows, samples, CV_32FC1);
        mapY_.create(rows, samples, CV_32FC1);
        for (int r = 0; r < rows; ++r) {
            const float dy = static_cast<float>(2 * (r - rows / 2));
            for (int i = 0; i < samples; ++i) {
                mapX_.at<float>(r, i) = x0 + static_cast<float>(i);
                mapY_.at<float>(r, i) = y + dy;
            }
        }
    }

    // The prepared strip sampled and summed per sample.
    const cv::Mat& stripSums()
    {
        cv::remap(scene, strip_, mapX_, mapY_, cv::INTER_LINEAR);
        cv::reduce(strip_, sums_, 0, cv::REDUCE_SUM, CV_32S);
        return sums_;
    }

    int32_t width;
    int32_t height;
    cv::Mat scene;
    CamHal* hal = nullptr;
    TempDataRoot root;

private:
    cv::Mat mapX_;
    cv::Mat mapY_;
    cv::Mat strip_;
    cv::Mat sums_;
};

// The locate tool with the angle fit over 7 rows of a 240-pixel line.
class LocateRun {
public:
    explicit LocateRun(const benchmark::State& state) : sensor_(state), tool_("locate")
    {
        TY_LOCATE_TOOL_PARAMS p;
        p.start_point = Point{200, 240};
        p.end_point = Point{440, 240};
        p.roi_width = 13;
        p.sample_rate = 1;
        p.detection_type = LOCATE_DETECT_ABSOLUTE;
        p.detection_value = 120;
        p.edge_type = LOCATE_EDGE_DARK_TO_BRIGHT;
        p.min_edge_width = 2;
        p.enable_rotation = 1;
        p.reference_point = Point{300, 240};
        tool_.initialize(p);
        sensor_.prepareStrip(200, 240, 240, 7);
    }
    void ours() { found_ = tool_.execute(nullptr); }
    void opencv()
    {
        const cv::Mat& sums = sensor_.stripSums();
        theirs_ = -1;
        for (int i = 1; i < sums.cols; ++i) {
            if (sums.at<int32_t>(0, i - 1) <= 120 * 7 && sums.at<int32_t>(0, i) > 120 * 7) {
                theirs_ = 200 + i;
                break;
            }
        }
    }
    std::string mismatch() const
    {
        if (found_ != 1)
            return "the locate tool found no edge";
        const double x = tool_.get_results_ptr()->edge_location_point.x;
        return std::fabs(x - theirs_) <= 1.0 ? "" : "edge positions differ";
    }

private:
    Sensor sensor_;
    mutable LocateTool tool_;
    int found_ = 0;
    int theirs_ = -1;
};

// The object tool over a 440-pixel line with both polarities.
class ObjectRun {
public:
    explicit ObjectRun(const benchmark::State& state) : sensor_(state), tool_("objects")
    {
        TY_OBJECT_TOOL_PARAMS& p = *tool_.GetParamsPtr();
        p.start_point = Point{100, 240};
        p.end_point = Point{540, 240};
        p.roi_width = 5;
        p.sample_rate = 1;
        p.detection_type = 0;
        p.detection_value = 120;
        p.object_type = OBJECT_ANY;
        p.min_object_width = 2;
        p.max_object_width = 400;
        tool_.initialize();
        sensor_.prepareStrip(100, 240, 440, 3);
    }
    void ours() { ran_ = tool_.execute(nullptr); }
    void opencv()
    {
        const cv::Mat& sums = sensor_.stripSums();
        int transitions = 0;
        for (int i = 1; i < sums.cols; ++i) {
            transitions += (sums.at<int32_t>(0, i - 1) > 360) != (sums.at<int32_t>(0, i) > 360) ? 1 : 0;
        }
        theirs_ = transitions - 1;  // objects between transitions
    }
    std::string mismatch() const
    {
        if (ran_ != 1)
            return "the object tool did not run";
        return tool_.GetResultsPtr()->total_object_count == theirs_ ? "" : "object counts differ";
    }

private:
    Sensor sensor_;
    mutable ObjectTool tool_;
    int ran_ = 0;
    int theirs_ = -1;
};

const bool registered = registerCase<LocateRun>("LocateTool", vga) && registerCase<ObjectRun>("ObjectTool", vga);

}  // namespace
}  // namespace lmsx::bench
