// Sobel gradients, one step of cross dilation and the colour statistics of
// a whole frame, each beside the OpenCV calls that do the same job: Sobel
// with CV_16S in x and y, dilate with a 3 x 3 cross, and cvtColor to HSV
// followed by one calcHist per channel.
#include <opencv2/imgproc.hpp>

#include "BenchImages.h"
#include "vision/ImageProcessing/ColorStatistics.h"
#include "vision/ImageProcessing/EdgeFunctions.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/ImageMorphology.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::bench {
namespace {

void sobelAndColourSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 1024});
}

// The frame's bytes turned into a binary image (about half the pixels set).
void binarise(Frame& frame)
{
    for (unsigned char& b : frame.bytes)
        b = b >= 128 ? 255 : 0;
}

RectangularROI wholeFrame(const Frame& frame)
{
    return RectangularROI(FloatCartesianPoint(0.0f, 0.0f),
                          FloatCartesianPoint(static_cast<float>(frame.width - 1), static_cast<float>(frame.height - 1)));
}

void BM_sobel(benchmark::State& state)
{
    Frame frame(state, 1);
    const Image<unsigned char> image(frame.width, frame.height, frame.bytes.data(), false);
    Image<short> gx(frame.width, frame.height);
    Image<short> gy(frame.width, frame.height);
    unsigned short level = 0;
    timeFrames(state, [&] { applySobelFilter(image, gx, gy, level); });
}
BENCHMARK(BM_sobel)->Apply(sobelAndColourSizes);

void BM_cvSobel(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    const cv::Mat image = frame.mat(CV_8UC1);
    cv::Mat gx;
    cv::Mat gy;
    timeFrames(state, [&] {
        cv::Sobel(image, gx, CV_16S, 1, 0, 3);
        cv::Sobel(image, gy, CV_16S, 0, 1, 3);
    });
}
BENCHMARK(BM_cvSobel)->Apply(sobelAndColourSizes);

void BM_dilate(benchmark::State& state)
{
    Frame frame(state, 1);
    binarise(frame);
    const Image<unsigned char> image(frame.width, frame.height, frame.bytes.data(), false);
    Image<unsigned char> target(frame.width, frame.height);
    timeFrames(state, [&] { dilate(image, target, 255); });
}
BENCHMARK(BM_dilate)->Apply(sobelAndColourSizes);

void BM_dilateRegion(benchmark::State& state)
{
    Frame frame(state, 1);
    binarise(frame);
    const Image<unsigned char> image(frame.width, frame.height, frame.bytes.data(), false);
    Image<unsigned char> target(frame.width, frame.height);
    const RectangularROI roi = wholeFrame(frame);
    roi.getMaskedSegments();
    timeFrames(state, [&] { dilate(image, target, roi, 255); });
}
BENCHMARK(BM_dilateRegion)->Apply(sobelAndColourSizes);

void BM_cvDilateCross(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    binarise(frame);
    const cv::Mat image = frame.mat(CV_8UC1);
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    cv::Mat target;
    timeFrames(state, [&] { cv::dilate(image, target, cross); });
}
BENCHMARK(BM_cvDilateCross)->Apply(sobelAndColourSizes);

void BM_colorStatistics(benchmark::State& state)
{
    Frame frame(state, 3);
    const Image<RGBPixel> image(frame.width, frame.height, reinterpret_cast<RGBPixel*>(frame.bytes.data()), false);
    Image<unsigned char> gray;
    rgbToGray(image, gray, CTGWS_OPTIMAL);
    const RectangularROI roi = wholeFrame(frame);
    roi.getMaskedSegments();
    const ColorStatisticsParameters parameters{0, 255, COLOR_SPACE_HSI};
    ColorStatistics statistics;
    timeFrames(state, [&] { computeColorStatistics(image, gray, roi, parameters, statistics); });
}
BENCHMARK(BM_colorStatistics)->Apply(sobelAndColourSizes);

void BM_cvHsvHistograms(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 3);
    const cv::Mat image = frame.mat(CV_8UC3);
    cv::Mat hsv;
    cv::Mat histograms[3];
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    timeFrames(state, [&] {
        cv::cvtColor(image, hsv, cv::COLOR_RGB2HSV_FULL);
        for (int c = 0; c < 3; ++c)
            cv::calcHist(&hsv, 1, &c, cv::Mat(), histograms[c], 1, bins, ranges);
    });
}
BENCHMARK(BM_cvHsvHistograms)->Apply(sobelAndColourSizes);

}  // namespace
}  // namespace lmsx::bench
