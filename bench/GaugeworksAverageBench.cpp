// The average grey and average colour tools over a 640 x 480 frame in a
// rectangle, a rotated rectangle and an ellipse, beside OpenCV's meanStdDev
// of the same region: on the rectangle's view without a mask where the
// region is an upright rectangle (as a user would call it), with a mask of
// the region otherwise. Ours runs the whole tool execution (relocation, fit
// test, statistics); the outputs must agree: the rounded means exactly, the
// deviations within 0.01.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "BenchImages.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/AvgGrayTool.h"
#include "vision/ImageProcessing/ColorAnalysis.h"

namespace lmsx::bench {
namespace {

// Times two averaging tools against OpenCV on the same pixels and region, with one class template
// per tool and one instantiation per shape. Each constructor fills a frame, makes its FrameSource
// the current image source, gives the region to the tool and builds a RegionView of that region
// for OpenCV. ours() and opencv() leave their results in the tool and in the cv::Scalar members,
// where mismatch() reads them, so both must have run before it. The current source is one shared
// setting, which each case's destructor clears.
void vgaOnly(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

enum Shape { RECTANGLE, ROTATED_RECTANGLE, ELLIPSE };

// The region as the script binding hands it over, inset from the frame.
std::unique_ptr<ROIData> regionOf(Shape shape, int32_t w, int32_t h)
{
    auto region = std::make_unique<ROIData>(tagRECT{0, 0, w - 1, h - 1});
    if (shape == ELLIPSE) {
        ROIData::ELLIPSE e;
        e.center_x = w / 2;
        e.center_y = h / 2;
        // Multiplying before dividing matters in integer arithmetic: 640 * 8 / 10 is 512 and 480 *
        // 8 / 10 is 384, while 8 / 10 on its own would be 0.
        e.width = w * 8 / 10;
        e.height = h * 8 / 10;
        e.pivot_x = static_cast<float>(e.center_x);
        e.pivot_y = static_cast<float>(e.center_y);
        region->SetROI(&e);
    } else {
        ROIData::RECTANGLE r;
        const bool rotated = shape == ROTATED_RECTANGLE;
        // At 640 x 480 the upright rectangle runs from (64, 48) to (576, 432) and the rotated one
        // from (160, 120) to (480, 360). The smaller one's corners lie 200 pixels from the pivot
        // (320, 240), less than the 240 to the nearest edge, so it fits at any angle. The larger
        // one's corners lie 320 pixels away, and a turn by 30 degrees would push them out of the
        // frame.
        r.left = rotated ? w / 4 : w / 10;
        r.top = rotated ? h / 4 : h / 10;
        r.right = rotated ? w * 3 / 4 : w * 9 / 10;
        r.bottom = rotated ? h * 3 / 4 : h * 9 / 10;
        r.pivot_x = static_cast<float>(w / 2);
        r.pivot_y = static_cast<float>(h / 2);
        r.angle = rotated ? 30.0f : 0.0f;
        region->SetROI(&r);
    }
    return region;
}

// Serves images through plain pointers it does not own, so they must stay alive while it is
// current. A null pointer means the case has no such image: the grey case leaves rgb null.
class FrameSource : public ActiveImageSource {
public:
    const Image<unsigned char>* gray = nullptr;
    const Image<RGBPixel>* rgb = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const Image<unsigned char>* getGrayImage() override { return gray; }
    const Image<RGBPixel>* getRGBImage() override { return rgb; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

std::string compareMoments(const char* what, int ours, float oursDev, double mean, double dev)
{
    // Adding 0.5 and truncating rounds a non-negative mean to the nearest integer, so 127.5 gives
    // 128 and 127.49 gives 127. The tool reports its average as an integer, hence the exact
    // comparison.
    if (ours != static_cast<int>(mean + 0.5))
        return std::string(what) + ": means differ";
    if (std::fabs(oursDev - dev) > 0.01)
        return std::string(what) + ": deviations differ";
    return "";
}

// OpenCV's view of the region: the mask's bounding rectangle alone when the
// mask fills it (no mask needed), else the whole image with the mask.
class RegionView {
public:
    RegionView(const cv::Mat& image, const AreaROI& area)
    {
        const cv::Mat mask = maskOf(area, image.cols, image.rows);
        const cv::Rect box = cv::boundingRect(mask);
        // Equal counts mean the box holds no pixel outside the region, so the sub-image alone
        // describes it. An ellipse covers only about pi / 4 of its box and takes the other branch.
        if (cv::countNonZero(mask) == box.area()) {
            view_ = image(box);
        } else {
            view_ = image;
            mask_ = mask;
        }
    }
    // An empty mask_ makes cv::meanStdDev use every pixel of view_, so one call serves both cases.
    void meanStdDev(cv::Scalar& mean, cv::Scalar& dev) const { cv::meanStdDev(view_, mean, dev, mask_); }

private:
    cv::Mat view_;
    cv::Mat mask_;
};

template <Shape S>
class AverageGray {
public:
    explicit AverageGray(const benchmark::State& state)
        : frame_(state, 1), gray_(frame_.width, frame_.height, frame_.bytes.data(), false),
          cvGray_(frame_.mat(CV_8UC1))
    {
        source_.gray = &gray_;
        source_.width = frame_.width;
        source_.height = frame_.height;
        ActiveImageSource::setCurrent(&source_);
        std::unique_ptr<ROIData> region = regionOf(S, frame_.width, frame_.height);
        // Must come before release() below, which leaves region null. This area only draws
        // OpenCV's mask and is freed when the constructor ends.
        std::unique_ptr<AreaROI> area(constructAreaROI(*region));
        cvRegion_ = std::make_unique<RegionView>(cvGray_, *area);
        TY_AVGGRAY_TOOL_PARAMS params;
        params.region = region.release();
        tool_.initialize(params);
    }
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while source_ still exists.
    ~AverageGray() { ActiveImageSource::setCurrent(nullptr); }

    void ours() { tool_.execute(&identity_); }
    void opencv() { cvRegion_->meanStdDev(cvMean_, cvDev_); }
    std::string mismatch()
    {
        const TY_AVGGRAY_TOOL_RESULTS& r = *tool_.get_results_ptr();
        return compareMoments("grey", r.average, r.stdDev, cvMean_[0], cvDev_[0]);
    }

private:
    // Stays first: gray_ and cvGray_ are initialised from it, and members are initialised in
    // declaration order. It is also destroyed last.
    Frame frame_;
    Image<unsigned char> gray_;
    FrameSource source_;
    AvgGrayTool tool_{"bench"};
    TY_TRANS_ROT_DATA identity_;
    cv::Mat cvGray_;
    std::unique_ptr<RegionView> cvRegion_;
    cv::Scalar cvMean_;
    cv::Scalar cvDev_;
};

template <Shape S>
class AverageColour {
public:
    explicit AverageColour(const benchmark::State& state)
        : frame_(state, 3),
          rgb_(frame_.width, frame_.height, reinterpret_cast<RGBPixel*>(frame_.bytes.data()), false),
          gray_(frame_.width, frame_.height), cvImage_(frame_.mat(CV_8UC3))
    {
        // The grey image is derived from the same colours, so both images the source offers show
        // one scene.
        for (int32_t i = 0; i < frame_.width * frame_.height; ++i) {
            gray_.pixels[i] = computeGrayLevel(rgb_.pixels[i]);
        }
        source_.gray = &gray_;
        source_.rgb = &rgb_;
        source_.width = frame_.width;
        source_.height = frame_.height;
        ActiveImageSource::setCurrent(&source_);
        std::unique_ptr<ROIData> region = regionOf(S, frame_.width, frame_.height);
        // A reference to the tool's own parameters, so region and colour space must be set before
        // Initialize(). RegionView draws its mask from the same area object.
        AverageColorToolParams& params = *tool_.GetParamsPtr();
        params.region = constructAreaROI(*region);
        params.colorSpace = AVGCOLOR_SPACE_RGBI;
        cvRegion_ = std::make_unique<RegionView>(cvImage_, *params.region);
        tool_.Initialize();
    }
    ~AverageColour() { ActiveImageSource::setCurrent(nullptr); }

    void ours() { tool_.Execute(&identity_); }
    void opencv() { cvRegion_->meanStdDev(cvMean_, cvDev_); }
    std::string mismatch()
    {
        const AverageColorToolResults& r = *tool_.GetResultsPtr();
        // Channel 0 is matched with red, unlike OpenCV's customary BGR order, because the frame's
        // bytes are read as RGBPixel. The first channel that differs decides the message.
        std::string m = compareMoments("red", r.red.average, r.red.stdDev, cvMean_[0], cvDev_[0]);
        if (m.empty())
            m = compareMoments("green", r.green.average, r.green.stdDev, cvMean_[1], cvDev_[1]);
        if (m.empty())
            m = compareMoments("blue", r.blue.average, r.blue.stdDev, cvMean_[2], cvDev_[2]);
        return m;
    }

private:
    Frame frame_;
    Image<RGBPixel> rgb_;
    Image<unsigned char> gray_;
    FrameSource source_;
    AverageColorTool tool_{"bench"};
    TY_TRANS_ROT_DATA identity_;
    cv::Mat cvImage_;
    std::unique_ptr<RegionView> cvRegion_;
    cv::Scalar cvMean_;
    cv::Scalar cvDev_;
};

// These constants exist for their initialisers, which call registerCase during static
// initialisation.
[[maybe_unused]] const bool grayRect = registerCase<AverageGray<RECTANGLE>>("AvgGrayRect", vgaOnly);
[[maybe_unused]] const bool grayRotated =
    registerCase<AverageGray<ROTATED_RECTANGLE>>("AvgGrayRotatedRect", vgaOnly);
[[maybe_unused]] const bool grayEllipse = registerCase<AverageGray<ELLIPSE>>("AvgGrayEllipse", vgaOnly);
[[maybe_unused]] const bool colourRect =
    registerCase<AverageColour<RECTANGLE>>("AvgColourRect", vgaOnly);
[[maybe_unused]] const bool colourRotated =
    registerCase<AverageColour<ROTATED_RECTANGLE>>("AvgColourRotatedRect", vgaOnly);
[[maybe_unused]] const bool colourEllipse =
    registerCase<AverageColour<ELLIPSE>>("AvgColourEllipse", vgaOnly);

}  // namespace
}  // namespace lmsx::bench
