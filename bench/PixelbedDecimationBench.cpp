// Halving of grey images and Bayer mosaics beside cv::resize.
#include <opencv2/imgproc.hpp>

#include <string>

#include "BenchImages.h"
#include "vision/ImageProcessing/ImageResampling.h"

namespace lmsx::bench {
namespace {

// 2 x 2 averaging against INTER_AREA at half size: ours rounds the mean
// down, OpenCV to the nearest, so the outputs agree within 1.
class DecimateGrey {
public:
    explicit DecimateGrey(const benchmark::State& state)
        : frame_(state, 1), source_(frame_.width, frame_.height, frame_.bytes.data(), false),
          target_(frame_.width / 2, frame_.height / 2), cvSource_(frame_.mat(CV_8UC1)),
          cvTarget_(frame_.height / 2, frame_.width / 2, CV_8UC1)
    {
    }

    void ours() { decimateImage(source_, target_); }
    void opencv() { cv::resize(cvSource_, cvTarget_, cvTarget_.size(), 0, 0, cv::INTER_AREA); }
    std::string mismatch() const { return differsBeyond("halved pixels", viewOf(target_, CV_8UC1), cvTarget_, 1); }

private:
    Frame frame_;
    const Image<unsigned char> source_;
    Image<unsigned char> target_;
    const cv::Mat cvSource_;
    cv::Mat cvTarget_;
};

[[maybe_unused]] const bool decimateGrey = registerCase<DecimateGrey>("DecimateGrey");

// Keeping every other 2 x 2 mosaic cell. OpenCV does the same job with
// INTER_NEAREST at half size over the cells' top and bottom rows, each seen
// as one 16-bit value per cell row with a stride of two image rows: it
// keeps elements 0, 2, 4... of rows 0, 2, 4... The outputs are equal.
class DecimateBayer {
public:
    explicit DecimateBayer(const benchmark::State& state)
        : frame_(state, 1), source_(BAYER_GB, frame_.width, frame_.height, frame_.bytes.data(), false),
          target_(BAYER_GB, getDecimatedWidth(source_), getDecimatedHeight(source_)),
          cvTarget_(target_.height, target_.width, CV_8UC1)
    {
        for (int half = 0; half < 2; ++half) {
            cvCellRows_[half] = cv::Mat(frame_.height / 4 * 2, frame_.width / 4 * 2, CV_16UC1,
                                        frame_.bytes.data() + half * frame_.width, 2 * frame_.width);
            cvTargetRows_[half] = cv::Mat(target_.height / 2, target_.width / 2, CV_16UC1,
                                          cvTarget_.data + half * target_.width, 2 * target_.width);
        }
    }

    void ours() { decimateImage(source_, target_); }
    void opencv()
    {
        for (int half = 0; half < 2; ++half)
            cv::resize(cvCellRows_[half], cvTargetRows_[half], cvTargetRows_[half].size(), 0, 0, cv::INTER_NEAREST);
    }
    std::string mismatch() const { return differsBeyond("mosaic bytes", viewOf(target_, CV_8UC1), cvTarget_, 0); }

private:
    Frame frame_;
    const BayerImage source_;
    BayerImage target_;
    cv::Mat cvTarget_;
    cv::Mat cvCellRows_[2];
    cv::Mat cvTargetRows_[2];
};

[[maybe_unused]] const bool decimateBayer = registerCase<DecimateBayer>("DecimateBayer");

}  // namespace
}  // namespace lmsx::bench
