// Demosaicing and colour-to-grey conversion beside cv::cvtColor.
#include <opencv2/imgproc.hpp>

#include "BenchImages.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ImageConversions.h"

namespace lmsx::bench {
namespace {

void BM_bayerToRGB(benchmark::State& state)
{
    Frame frame(state, 1);
    const BayerImage mosaic(BAYER_GB, frame.width, frame.height, frame.bytes.data(), false);
    Image<RGBPixel> rgb(frame.width, frame.height);
    timeFrames(state, [&] { bayerToRGB(mosaic, rgb); });
}
BENCHMARK(BM_bayerToRGB)->Apply(imagerSizes);

void BM_bayerToRGBType2(benchmark::State& state)
{
    Frame frame(state, 1);
    const BayerImage mosaic(BAYER_GB, frame.width, frame.height, frame.bytes.data(), false);
    Image<RGBPixel> rgb(frame.width, frame.height);
    timeFrames(state, [&] { bayerToRGBType2(mosaic, rgb); });
}
BENCHMARK(BM_bayerToRGBType2)->Apply(imagerSizes);

void BM_cvBayerToRGB(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    const cv::Mat mosaic = frame.mat(CV_8UC1);
    cv::Mat rgb(frame.height, frame.width, CV_8UC3);
    timeFrames(state, [&] { cv::cvtColor(mosaic, rgb, cv::COLOR_BayerGB2RGB); });
}
BENCHMARK(BM_cvBayerToRGB)->Apply(imagerSizes);

void BM_rgbToGray(benchmark::State& state)
{
    Frame frame(state, 3);
    const Image<RGBPixel> rgb(frame.width, frame.height, reinterpret_cast<RGBPixel*>(frame.bytes.data()), false);
    Image<unsigned char> gray(frame.width, frame.height);
    timeFrames(state, [&] { rgbToGray(rgb, gray, CTGWS_OPTIMAL); });
}
BENCHMARK(BM_rgbToGray)->Apply(imagerSizes);

void BM_cvRgbToGray(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 3);
    const cv::Mat rgb = frame.mat(CV_8UC3);
    cv::Mat gray(frame.height, frame.width, CV_8UC1);
    timeFrames(state, [&] { cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY); });
}
BENCHMARK(BM_cvRgbToGray)->Apply(imagerSizes);

}  // namespace
}  // namespace lmsx::bench
