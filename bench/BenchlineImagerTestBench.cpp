// The imager quality test's analysis (local and global deltas, row and
// column sums, clusters) beside the OpenCV floor of the same passes: a
// neighbour average by filter2D, the mask's connected components and the
// mean and deviation. OpenCV's average keeps the extremes our test drops, so
// only the image mean is compared; the floor is a bound, not the same job.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

#include "BenchImages.h"
#include "service/ImagerQualityTest.h"

namespace lmsx::bench {
namespace {

class ImagerQuality {
public:
    explicit ImagerQuality(const benchmark::State& state)
        : frame_(state, 1), image_(sceneOf(frame_)),
          test_(image_.data(), static_cast<uint32_t>(frame_.width), static_cast<uint32_t>(frame_.height), false,
                BAYER_GB),
          cvImage_(frame_.height, frame_.width, CV_8UC1, image_.data())
    {
        test_.configure(5, 9, 20, 5, 100, 1, 1, 20, 3, 1);
        kernel_ = cv::Mat::zeros(5, 5, CV_32F);
        for (int i : {0, 1, 3, 4}) {
            kernel_.at<float>(2, i) = 0.125f;
            kernel_.at<float>(i, 2) = 0.125f;
        }
    }

    static const char* label() { return "OpenCV: filter2D + components + meanStdDev (extremes not dropped)"; }

    void ours() { test_.analyse(); }
    void opencv()
    {
        cv::filter2D(cvImage_, average_, CV_8U, kernel_, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::absdiff(cvImage_, average_, delta_);
        cv::threshold(delta_, mask_, 20, 255, cv::THRESH_BINARY);
        cv::connectedComponentsWithStats(mask_, labels_, stats_, centroids_, 4, CV_32S);
        cv::meanStdDev(cvImage_, mean_, deviation_);
    }

    std::string mismatch() const
    {
        const double ourMean = static_cast<double>(test_.averagePixelValue());
        return std::fabs(ourMean - mean_[0]) > 0.01 ? "image means differ" : "";
    }

private:
    // Flat grey with a little noise and a few hot pixels and clumps, as a
    // good imager on the bench gives it.
    static std::vector<unsigned char> sceneOf(const Frame& frame)
    {
        std::vector<unsigned char> scene(frame.bytes.size());
        for (size_t i = 0; i < scene.size(); ++i) {
            scene[i] = static_cast<unsigned char>(100 + (frame.bytes[i] & 3));
        }
        const size_t width = static_cast<size_t>(frame.width);
        for (size_t spot = 1; spot <= 8; ++spot) {
            const size_t at = (spot * scene.size()) / 9 + width / 2;
            scene[at] = 255;
            scene[at + (spot % 2 == 0 ? 1 : width)] = 140;
        }
        return scene;
    }

    Frame frame_;
    std::vector<unsigned char> image_;
    ImagerQualityTest test_;
    cv::Mat cvImage_;
    cv::Mat kernel_;
    cv::Mat average_;
    cv::Mat delta_;
    cv::Mat mask_;
    cv::Mat labels_;
    cv::Mat stats_;
    cv::Mat centroids_;
    cv::Scalar mean_;
    cv::Scalar deviation_;
};

[[maybe_unused]] const bool imagerQuality = registerCase<ImagerQuality>("ImagerQualityTest");

}  // namespace
}  // namespace lmsx::bench
