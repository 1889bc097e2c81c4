// Grey-level histogram of an elliptical region beside cv::calcHist with the
// same region as a mask. Both sides get the region ready-made: our segments
// are cached and OpenCV's mask is drawn before timing. The counts are equal.
#include <opencv2/imgproc.hpp>

#include <string>

#include "BenchImages.h"
#include "vision/ImageProcessing/ImageStatistics.h"

namespace lmsx::bench {
namespace {

class RegionHistogram {
public:
    explicit RegionHistogram(const benchmark::State& state)
        : frame_(state, 1), image_(frame_.width, frame_.height, frame_.bytes.data(), false),
          roi_(insetEllipse(frame_.width, frame_.height)), histogram_(256), cvImage_(frame_.mat(CV_8UC1)),
          cvMask_(maskOf(roi_, frame_.width, frame_.height))
    {
    }

    void ours() { computeHistogram(image_, roi_, histogram_); }
    void opencv()
    {
        const int channels[] = {0};
        const int bins[] = {256};
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::calcHist(&cvImage_, 1, channels, cvMask_, cvHistogram_, 1, bins, ranges);
    }

    std::string mismatch() const
    {
        cv::Mat counts;
        cv::Mat(256, 1, CV_32SC1, histogram_.buckets).convertTo(counts, CV_32F);
        return differsBeyond("histogram counts", counts, cvHistogram_, 0);
    }

private:
    Frame frame_;
    const Image<unsigned char> image_;
    const EllipticalROI roi_;
    Histogram<uint32_t> histogram_;
    cv::Mat cvImage_;
    const cv::Mat cvMask_;
    cv::Mat cvHistogram_;
};

[[maybe_unused]] const bool regionHistogram = registerCase<RegionHistogram>("RegionHistogram");

}  // namespace
}  // namespace lmsx::bench
