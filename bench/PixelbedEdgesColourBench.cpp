// Sobel gradients, one step of cross dilation and the colour statistics of
// a region, each beside the OpenCV calls that do the same job.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

#include "BenchImages.h"
#include "vision/ImageProcessing/ColorStatistics.h"
#include "vision/ImageProcessing/EdgeFunctions.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/ImageMorphology.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::bench {
namespace {

// Both gradients against cv::spatialGradient (the 3 x 3 Sobel pair in one
// pass, CV_16S). The interiors are equal (ours zeroes the border, OpenCV
// reflects the image).
class Sobel {
public:
    explicit Sobel(const benchmark::State& state)
        : frame_(state, 1), image_(frame_.width, frame_.height, frame_.bytes.data(), false),
          gx_(frame_.width, frame_.height), gy_(frame_.width, frame_.height), cvImage_(frame_.mat(CV_8UC1))
    {
    }

    void ours() { applySobelFilter(image_, gx_, gy_, level_); }
    void opencv() { cv::spatialGradient(cvImage_, cvGx_, cvGy_, 3); }

    std::string mismatch() const
    {
        const cv::Rect interior(1, 1, frame_.width - 2, frame_.height - 2);
        const std::string x = differsBeyond("x gradients", viewOf(gx_, CV_16SC1)(interior), cvGx_(interior), 0);
        return x.empty() ? differsBeyond("y gradients", viewOf(gy_, CV_16SC1)(interior), cvGy_(interior), 0) : x;
    }

private:
    Frame frame_;
    const Image<unsigned char> image_;
    Image<short> gx_;
    Image<short> gy_;
    unsigned short level_ = 0;
    const cv::Mat cvImage_;
    cv::Mat cvGx_;
    cv::Mat cvGy_;
};

[[maybe_unused]] const bool sobel = registerCase<Sobel>("Sobel");

// The frame's bytes turned into a binary image (about half the pixels set).
void binarise(Frame& frame)
{
    for (unsigned char& b : frame.bytes)
        b = b >= 128 ? 255 : 0;
}

// One step of dilation of the 255-pixels against cv::dilate with the 3 x 3
// cross, whole image (Region false) or through a rectangular region that
// covers the whole frame (Region true), which makes the same job. The
// outputs are equal.
template <bool Region>
class DilateCross {
public:
    explicit DilateCross(benchmark::State& state)
        : frame_(binarised(state)), image_(frame_.width, frame_.height, frame_.bytes.data(), false),
          target_(frame_.width, frame_.height),
          roi_(FloatCartesianPoint(0.0f, 0.0f), FloatCartesianPoint(static_cast<float>(frame_.width - 1),
                                                                    static_cast<float>(frame_.height - 1))),
          cvImage_(frame_.mat(CV_8UC1)), cross_(cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)))
    {
        roi_.getMaskedSegments();
    }

    void ours()
    {
        if (Region)
            dilate(image_, target_, roi_, 255);
        else
            dilate(image_, target_, 255);
    }
    void opencv() { cv::dilate(cvImage_, cvTarget_, cross_); }
    std::string mismatch() const { return differsBeyond("dilated pixels", viewOf(target_, CV_8UC1), cvTarget_, 0); }

private:
    static Frame binarised(const benchmark::State& state)
    {
        Frame frame(state, 1);
        binarise(frame);
        return frame;
    }

    Frame frame_;
    const Image<unsigned char> image_;
    Image<unsigned char> target_;
    const RectangularROI roi_;
    const cv::Mat cvImage_;
    const cv::Mat cross_;
    cv::Mat cvTarget_;
};

[[maybe_unused]] const bool dilateCross = registerCase<DilateCross<false>>("DilateCross");
[[maybe_unused]] const bool dilateCrossRegion = registerCase<DilateCross<true>>("DilateCrossRegion");

// Hue, saturation and intensity histograms of an elliptical region. Ours
// makes the grey image (its intensity) and the statistics; OpenCV converts
// to HSV (COLOR_RGB2HSV_FULL, V its intensity) and makes three histograms
// masked by the region. The scales differ (hue in degrees against 1/256
// turns, saturation in percent against 1/255), so the pixel counts must be
// equal and the mean hue and saturation agree within 1 degree and 1 percent;
// the intensities are different measures and not compared.
class ColourStatistics {
public:
    explicit ColourStatistics(const benchmark::State& state)
        : frame_(state, 3),
          image_(frame_.width, frame_.height, reinterpret_cast<RGBPixel*>(frame_.bytes.data()), false),
          gray_(frame_.width, frame_.height), roi_(insetEllipse(frame_.width, frame_.height)),
          cvImage_(frame_.mat(CV_8UC3)), cvMask_(maskOf(roi_, frame_.width, frame_.height))
    {
    }

    void ours()
    {
        rgbToGray(image_, gray_, CTGWS_OPTIMAL);
        computeColorStatistics(image_, gray_, roi_, {0, 255, COLOR_SPACE_HSI}, statistics_);
    }

    void opencv()
    {
        cv::cvtColor(cvImage_, cvHsv_, cv::COLOR_RGB2HSV_FULL);
        const int bins[] = {256};
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        for (int c = 0; c < 3; ++c)
            cv::calcHist(&cvHsv_, 1, &c, cvMask_, cvHistograms_[c], 1, bins, ranges);
    }

    std::string mismatch() const
    {
        const Mean hue = meanOf(statistics_.hue.histogram);
        const Mean saturation = meanOf(statistics_.saturation.histogram);
        const Mean cvHue = meanOf(cvHistograms_[0], 360.0 / 256);
        const Mean cvSaturation = meanOf(cvHistograms_[1], 100.0 / 255);
        const Mean cvValue = meanOf(cvHistograms_[2], 1.0);
        if (hue.count != cvHue.count || saturation.count != cvSaturation.count || cvValue.count != hue.count)
            return "pixel counts differ";
        if (std::fabs(hue.mean - cvHue.mean) > 1.0)
            return "mean hues differ by more than 1 degree";
        if (std::fabs(saturation.mean - cvSaturation.mean) > 1.0)
            return "mean saturations differ by more than 1 percent";
        return "";
    }

private:
    struct Mean {
        double count = 0;
        double mean = 0;
    };

    static Mean meanOf(const Histogram<uint32_t>& histogram)
    {
        Mean m;
        double sum = 0;
        for (uint32_t i = 0; i < histogram.bucketCount; ++i) {
            m.count += histogram.buckets[i];
            sum += static_cast<double>(i) * histogram.buckets[i];
        }
        m.mean = m.count > 0 ? sum / m.count : 0;
        return m;
    }

    static Mean meanOf(const cv::Mat& histogram, double unit)
    {
        Mean m;
        double sum = 0;
        for (int i = 0; i < histogram.rows; ++i) {
            m.count += histogram.at<float>(i);
            sum += i * unit * histogram.at<float>(i);
        }
        m.mean = m.count > 0 ? sum / m.count : 0;
        return m;
    }

    Frame frame_;
    const Image<RGBPixel> image_;
    Image<unsigned char> gray_;
    const EllipticalROI roi_;
    ColorStatistics statistics_;
    const cv::Mat cvImage_;
    const cv::Mat cvMask_;
    cv::Mat cvHsv_;
    cv::Mat cvHistograms_[3];
};

[[maybe_unused]] const bool colourStatistics = registerCase<ColourStatistics>("ColourStatistics");

}  // namespace
}  // namespace lmsx::bench
