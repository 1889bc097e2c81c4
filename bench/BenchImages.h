#pragma once
// Shared parts of the benchmarks: the imager sizes, reproducible
// pseudo-random frames (the same bytes for our code and OpenCV's), the
// pairing of our side with OpenCV's, and output comparison.
//
// Every case is registered as the pair BM_<Case>_Ours/<width>/<height> and
// BM_<Case>_OpenCV/<width>/<height> (bench/compare matches them by that
// name). Both benchmarks of a pair first run both sides once and compare
// the outputs; a mismatch beyond the case's stated tolerance fails the
// benchmark instead of timing it. Each benchmark runs kRepetitions times
// and reports the aggregates (bench/compare reads the medians).
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchRunLength.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"

namespace lmsx::bench {

inline const int kRepetitions = repetitions(5);
inline const double kMinSecondsPerRepetition = minSeconds(0.2);

// 640 x 480 CCD, 752 x 480 and 1280 x 1024 imagers.
inline void imagerSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({752, 480})->Args({1280, 1024});
}

// A frame of the benchmark's size with channels bytes per pixel.
struct Frame {
    Frame(const benchmark::State& state, int channels)
        : width(static_cast<int32_t>(state.range(0))), height(static_cast<int32_t>(state.range(1)))
    {
        bytes.resize(static_cast<size_t>(width) * height * channels);
        uint32_t seed = 12345;
        for (unsigned char& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(seed >> 24);
        }
    }

    // The bytes as an OpenCV matrix of the given type (no copy).
    cv::Mat mat(int type) { return cv::Mat(height, width, type, bytes.data()); }

    int32_t width;
    int32_t height;
    std::vector<unsigned char> bytes;
};

// Times step, counting the frame's pixels as the items processed.
template <class Step>
void timeFrames(benchmark::State& state, Step step)
{
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// OpenCV measured single-threaded, as our functions run.
inline void singleThreadedOpenCV() { cv::setNumThreads(1); }

// An OpenCV view of one of our images (no copy), for comparing outputs.
template <class T>
cv::Mat viewOf(const Image<T>& image, int type)
{
    return cv::Mat(image.height, image.width, type, static_cast<void*>(image.pixels));
}

// "" when the largest absolute difference of a and b is at most tolerance,
// else a description naming what.
inline std::string differsBeyond(const char* what, const cv::Mat& a, const cv::Mat& b, double tolerance)
{
    const double worst = cv::norm(a, b, cv::NORM_INF);
    if (worst <= tolerance)
        return "";
    return std::string(what) + " differ by " + std::to_string(worst) + ", more than " + std::to_string(tolerance);
}

// The region's pixels inside a width x height image as a 255/0 mask.
inline cv::Mat maskOf(const AreaROI& roi, int32_t width, int32_t height)
{
    cv::Mat mask = cv::Mat::zeros(height, width, CV_8UC1);
    for (const ROISegment& s : roi.getMaskedSegments()) {
        const int from = std::max(s.fromColumn, 0);
        const int to = std::min(s.toColumn, width - 1);
        if (s.row >= 0 && s.row < height && from <= to)
            mask.row(s.row).colRange(from, to + 1).setTo(255);
    }
    return mask;
}

// The ellipse inscribed in a width x height image, a little inset.
inline EllipticalROI insetEllipse(int32_t width, int32_t height)
{
    const FloatCartesianPoint centre(static_cast<float>(width) / 2, static_cast<float>(height) / 2);
    return EllipticalROI(FloatCartesianEllipse(centre, 0.45 * width, 0.45 * height, 0.0));
}

// Runs one side of a case: Case is built from the state (inputs and
// outputs of both sides), ours() and opencv() each do one step, and
// mismatch() returns "" when their outputs agree. A case whose sides do not
// do quite the same job says how in a label(), which both benchmarks report
// (bench/compare prints it beside the ratio); one whose own side runs a path
// the processor or the job picks says which in an oursLabel(), which our side
// reports instead. Both are asked of the built case, so they may name what it chose.
template <class Case>
void runSide(benchmark::State& state, void (Case::*side)())
{
    singleThreadedOpenCV();
    Case c(state);
    std::string label;
    if constexpr (requires { c.label(); }) {
        label = c.label();
    }
    if constexpr (requires { c.oursLabel(); }) {
        label = side == &Case::ours ? c.oursLabel() : label;
    }
    if (!label.empty()) {
        state.SetLabel(label);
    }
    c.ours();
    c.opencv();
    const std::string mismatch = c.mismatch();
    if (!mismatch.empty()) {
        state.SkipWithError(mismatch.c_str());
        return;
    }
    timeFrames(state, [&] { (c.*side)(); });
}

// Registers BM_<name>_Ours and BM_<name>_<reference> (OpenCV unless told;
// the Case's opencv() is that side) at the given sizes.
template <class Case>
bool registerCase(const std::string& name, void (*sizes)(benchmark::internal::Benchmark*) = imagerSizes,
                  const std::string& reference = "OpenCV")
{
    const auto configure = [&](benchmark::internal::Benchmark* b) {
        sizes(b);
        b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->MinTime(kMinSecondsPerRepetition);
    };
    configure(benchmark::RegisterBenchmark(("BM_" + name + "_Ours").c_str(),
                                           [](benchmark::State& s) { runSide<Case>(s, &Case::ours); }));
    configure(benchmark::RegisterBenchmark(("BM_" + name + "_" + reference).c_str(),
                                           [](benchmark::State& s) { runSide<Case>(s, &Case::opencv); }));
    return true;
}

}  // namespace lmsx::bench
