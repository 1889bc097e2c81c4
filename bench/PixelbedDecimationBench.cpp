// 2 x 2 decimation of grey images and mosaics beside cv::resize (INTER_AREA)
// and cv::pyrDown.
#include <opencv2/imgproc.hpp>

#include "BenchImages.h"
#include "vision/ImageProcessing/ImageResampling.h"

namespace lmsx::bench {
namespace {

void BM_decimateGray(benchmark::State& state)
{
    Frame frame(state, 1);
    const Image<unsigned char> source(frame.width, frame.height, frame.bytes.data(), false);
    Image<unsigned char> target(frame.width / 2, frame.height / 2);
    timeFrames(state, [&] { decimateImage(source, target); });
}
BENCHMARK(BM_decimateGray)->Apply(imagerSizes);

void BM_decimateBayer(benchmark::State& state)
{
    Frame frame(state, 1);
    const BayerImage source(BAYER_GB, frame.width, frame.height, frame.bytes.data(), false);
    BayerImage target(BAYER_GB, getDecimatedWidth(source), getDecimatedHeight(source));
    timeFrames(state, [&] { decimateImage(source, target); });
}
BENCHMARK(BM_decimateBayer)->Apply(imagerSizes);

void BM_cvResizeArea(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    const cv::Mat source = frame.mat(CV_8UC1);
    cv::Mat target(frame.height / 2, frame.width / 2, CV_8UC1);
    timeFrames(state, [&] { cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA); });
}
BENCHMARK(BM_cvResizeArea)->Apply(imagerSizes);

void BM_cvPyrDown(benchmark::State& state)
{
    singleThreadedOpenCV();
    Frame frame(state, 1);
    const cv::Mat source = frame.mat(CV_8UC1);
    cv::Mat target(frame.height / 2, frame.width / 2, CV_8UC1);
    timeFrames(state, [&] { cv::pyrDown(source, target, target.size()); });
}
BENCHMARK(BM_cvPyrDown)->Apply(imagerSizes);

}  // namespace
}  // namespace lmsx::bench
