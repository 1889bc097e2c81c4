// Grey-level histogram of an elliptical region beside cv::calcHist with the
// same region as a mask. Both sides get the region ready-made: our segments
// are cached and OpenCV's mask is drawn before timing.
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "BenchImages.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"

namespace lmsx::bench {
namespace {

// The ellipse inscribed in the image, a little inset.
EllipticalROI regionFor(const Frame& frame)
{
    const FloatCartesianPoint centre(static_cast<float>(frame.width) / 2, static_cast<float>(frame.height) / 2);
    return EllipticalROI(FloatCartesianEllipse(centre, 0.45 * frame.width, 0.45 * frame.height, 0.0));
}

void BM_regionHistogram(benchmark::State& state)
{
    Frame frame(state, 1);
    const Image<unsigned char> image(frame.width, frame.height, frame.bytes.data(), false);
    const EllipticalROI roi = regionFor(frame);
    roi.getMaskedSegments();
    Histogram<uint32_t> histogram(256);
    timeFrames(state, [&] { computeHistogram(image, roi, histogram); });
}
BENCHMARK(BM_regionHistogram)->Apply(imagerSizes);

void BM_cvCalcHistMasked(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    const cv::Mat image = frame.mat(CV_8UC1);
    cv::Mat mask = cv::Mat::zeros(frame.height, frame.width, CV_8UC1);
    // Segments may reach outside the image; the mask holds the part inside.
    const EllipticalROI roi = regionFor(frame);
    for (const ROISegment& s : roi.getMaskedSegments()) {
        const int from = std::max(s.fromColumn, 0);
        const int to = std::min(s.toColumn, frame.width - 1);
        if (s.row >= 0 && s.row < frame.height && from <= to)
            mask.row(s.row).colRange(from, to + 1).setTo(255);
    }
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat histogram;
    timeFrames(state, [&] { cv::calcHist(&image, 1, channels, mask, histogram, 1, bins, ranges); });
}
BENCHMARK(BM_cvCalcHistMasked)->Apply(imagerSizes);

}  // namespace
}  // namespace lmsx::bench
