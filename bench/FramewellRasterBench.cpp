// Raster rotation and correlation of the acquisition code beside
// cv::warpAffine and Pearson's coefficient from cv::meanStdDev and Mat::dot.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "acquisition/RasterBLOCK.h"

namespace lmsx::bench {
namespace {

// The imager frame the rotation is used on.
void vgaOnly(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

// A smooth frame in [68, 188], away from the fill value 0 (our interpolation
// answers the fill value beside a pixel that has it).
std::vector<unsigned char> smoothFrame(int32_t width, int32_t height)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            bytes[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(128.0 + 60.0 * std::sin(x / 25.0) * std::cos(y / 19.0));
    }
    return bytes;
}

// A turn by 30 degrees clockwise, 640 x 480 into 795 x 737, fill 0. Both
// sides build a new output image from the frame each time; ours also takes
// an owned copy of the frame it borrows, as the operation does.
//
// Our interpolation is not bilinear: each neighbour weighs one minus the
// area to its own corner, which places a sample up to a third of a pixel
// off the bilinear position. On this frame (gradients up to 3.2 grey levels
// per pixel) that is at most 3 levels; the comparison covers the pixels
// whose source lies 2 pixels or more inside the frame (the border rules
// differ).
class RotateRaster {
public:
    static constexpr double kDegrees = 30.0;
    static constexpr unsigned char kFill = 0;

    explicit RotateRaster(const benchmark::State& state)
        : width_(static_cast<int32_t>(state.range(0))), height_(static_cast<int32_t>(state.range(1))),
          bytes_(smoothFrame(width_, height_)), cvFrame_(height_, width_, CV_8UC1, bytes_.data())
    {
        // Output (i, k) samples the frame at (w / 2, h / 2) + R(r) (i - W / 2, H / 2 - k),
        // y turned back up: the inverse map warpAffine takes.
        const double r = kDegrees * 0.017453292519944444;
        const double c = std::cos(r);
        const double s = std::sin(r);
        outWidth_ = 2 * static_cast<int32_t>(std::lround(width_ / 2.0 * c + height_ / 2.0 * s)) + 1;
        outHeight_ = 2 * static_cast<int32_t>(std::lround(width_ / 2.0 * s + height_ / 2.0 * c)) + 1;
        const double hw = outWidth_ / 2;
        const double hh = outHeight_ / 2;
        inverse_ = (cv::Mat_<double>(2, 3) << c, s, width_ / 2 - hw * c - hh * s, -s, c, height_ / 2 + hw * s - hh * c);
    }

    void ours()
    {
        block_.setup(bytes_.data(), false, 8, width_, height_);
        block_.rotate(kDegrees, kFill, nullptr, 0);
    }
    void opencv()
    {
        cvTurned_ = cv::Mat();
        cv::warpAffine(cvFrame_, cvTurned_, inverse_, cv::Size(outWidth_, outHeight_),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(kFill));
    }

    std::string mismatch() const
    {
        if (block_.getNumCols() != cvTurned_.cols || block_.getNumRows() != cvTurned_.rows)
            return "turned sizes differ";
        const cv::Mat ours(block_.getNumRows(), block_.getNumCols(), CV_8UC1, block_.getPixPtr(0, 0));
        cv::Mat inside = cv::Mat::zeros(ours.size(), CV_8UC1);
        const double* m = inverse_.ptr<double>();
        for (int k = 0; k < inside.rows; ++k) {
            for (int i = 0; i < inside.cols; ++i) {
                const double x = m[0] * i + m[1] * k + m[2];
                const double y = m[3] * i + m[4] * k + m[5];
                if (x >= 2 && y >= 2 && x <= width_ - 3 && y <= height_ - 3)
                    inside.at<unsigned char>(k, i) = 255;
            }
        }
        const double worst = cv::norm(ours, cvTurned_, cv::NORM_INF, inside);
        return worst <= 3 ? "" : "turned pixels differ by " + std::to_string(worst) + ", more than 3";
    }

private:
    int32_t width_;
    int32_t height_;
    std::vector<unsigned char> bytes_;
    RasterBLOCK block_;
    const cv::Mat cvFrame_;
    int32_t outWidth_ = 0;
    int32_t outHeight_ = 0;
    cv::Mat inverse_;
    cv::Mat cvTurned_;
};

[[maybe_unused]] const bool rotateRaster = registerCase<RotateRaster>("RotateRaster", vgaOnly);

// Pearson's coefficient of two frames over the whole frame, against the
// coefficient a user computes with OpenCV for one pair of images: both
// means and deviations (meanStdDev) and the sum of products (Mat::dot). The
// second frame is the first averaged with noise (coefficient about 0.7);
// the coefficients agree within 1e-7.
class CorrelateRaster {
public:
    explicit CorrelateRaster(const benchmark::State& state) : frame_(state, 1), other_(frame_.bytes.size())
    {
        uint32_t seed = 777;
        for (size_t i = 0; i < other_.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            other_[i] = static_cast<unsigned char>((frame_.bytes[i] + (seed >> 24)) / 2);
        }
        block_.setup(frame_.bytes.data(), false, 8, frame_.width, frame_.height);
        otherBlock_.setup(other_.data(), false, 8, frame_.width, frame_.height);
        SETUP_RECT(whole_, 0, 0, frame_.width - 1, frame_.height - 1);
        cvFrame_ = frame_.mat(CV_8UC1);
        cvOther_ = cv::Mat(frame_.height, frame_.width, CV_8UC1, other_.data());
    }

    void ours()
    {
        // A call into the library through a reference: nothing to keep alive.
        block_.calcCorrelation(whole_, otherBlock_, coefficient_);
    }
    void opencv()
    {
        cv::Scalar mean, dev, otherMean, otherDev;
        cv::meanStdDev(cvFrame_, mean, dev);
        cv::meanStdDev(cvOther_, otherMean, otherDev);
        const double n = static_cast<double>(cvFrame_.total());
        theirs_ = (cvFrame_.dot(cvOther_) / n - mean[0] * otherMean[0]) / (dev[0] * otherDev[0]);
    }

    std::string mismatch() const
    {
        if (std::fabs(coefficient_ - theirs_) <= 1e-7)
            return "";
        return "coefficients " + std::to_string(coefficient_) + " and " + std::to_string(theirs_) + " differ";
    }

private:
    Frame frame_;
    std::vector<unsigned char> other_;
    RasterBLOCK block_;
    RasterBLOCK otherBlock_;
    tagRECT whole_;
    double coefficient_ = 0.0;
    cv::Mat cvFrame_;
    cv::Mat cvOther_;
    double theirs_ = 0.0;
};

[[maybe_unused]] const bool correlateRaster = registerCase<CorrelateRaster>("CorrelateRaster");

}  // namespace
}  // namespace lmsx::bench
