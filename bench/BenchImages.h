#pragma once
// Shared parts of the benchmarks: the imager sizes, reproducible
// pseudo-random frames (the same bytes for our code and OpenCV's) and the
// timing loop.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace lmsx::bench {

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

}  // namespace lmsx::bench
