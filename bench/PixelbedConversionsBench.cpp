// Demosaicing and weighted colour-to-grey conversion beside cv::cvtColor.
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <string>

#include "BenchImages.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ImageConversions.h"

namespace lmsx::bench {
namespace {

// Bilinear demosaicing of a GB mosaic, ours against COLOR_BayerGR2RGB (the
// same mosaic in OpenCV's naming). Compared on the interior, within 1 (our
// sums round down); with smoothGreen, green at green sites is left out of
// the comparison (ours smooths it with the diagonal greens, OpenCV keeps it).
template <void (*Demosaic)(const BayerImage&, Image<RGBPixel>&), bool SmoothGreen>
class DemosaicCase {
public:
    explicit DemosaicCase(const benchmark::State& state)
        : frame_(state, 1), mosaic_(BAYER_GB, frame_.width, frame_.height, frame_.bytes.data(), false),
          rgb_(frame_.width, frame_.height), cvMosaic_(frame_.mat(CV_8UC1)),
          cvRgb_(frame_.height, frame_.width, CV_8UC3)
    {
    }

    void ours() { Demosaic(mosaic_, rgb_); }
    void opencv() { cv::cvtColor(cvMosaic_, cvRgb_, cv::COLOR_BayerGR2RGB); }

    std::string mismatch() const
    {
        const cv::Mat ours = viewOf(rgb_, CV_8UC3);
        for (int y = 1; y < frame_.height - 1; ++y) {
            for (int x = 1; x < frame_.width - 1; ++x) {
                const bool greenSite = (x + y) % 2 == 0;
                const cv::Vec3b a = ours.at<cv::Vec3b>(y, x);
                const cv::Vec3b b = cvRgb_.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c) {
                    if (SmoothGreen && c == 1 && greenSite)
                        continue;
                    if (std::abs(a[c] - b[c]) > 1)
                        return "demosaiced pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") differs by more than 1";
                }
            }
        }
        return "";
    }

private:
    Frame frame_;
    const BayerImage mosaic_;
    Image<RGBPixel> rgb_;
    const cv::Mat cvMosaic_;
    cv::Mat cvRgb_;
};

[[maybe_unused]] const bool demosaic = registerCase<DemosaicCase<bayerToRGB, true>>("Demosaic");
[[maybe_unused]] const bool demosaicType2 = registerCase<DemosaicCase<bayerToRGBType2, false>>("DemosaicType2");

// Weighted grey, ours with the weights 0.30, 0.59, 0.11 against COLOR_RGB2GRAY
// with 0.299, 0.587, 0.114: the weights differ, so the outputs agree within 2.
class GreyWeighted {
public:
    explicit GreyWeighted(const benchmark::State& state)
        : frame_(state, 3),
          rgb_(frame_.width, frame_.height, reinterpret_cast<RGBPixel*>(frame_.bytes.data()), false),
          gray_(frame_.width, frame_.height), cvRgb_(frame_.mat(CV_8UC3)),
          cvGray_(frame_.height, frame_.width, CV_8UC1)
    {
    }

    void ours() { rgbToGray(rgb_, gray_, CTGWS_OPTIMAL); }
    void opencv() { cv::cvtColor(cvRgb_, cvGray_, cv::COLOR_RGB2GRAY); }
    std::string mismatch() const { return differsBeyond("grey values", viewOf(gray_, CV_8UC1), cvGray_, 2); }

private:
    Frame frame_;
    const Image<RGBPixel> rgb_;
    Image<unsigned char> gray_;
    const cv::Mat cvRgb_;
    cv::Mat cvGray_;
};

[[maybe_unused]] const bool greyWeighted = registerCase<GreyWeighted>("GreyWeighted");

}  // namespace
}  // namespace lmsx::bench
