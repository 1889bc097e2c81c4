// Blob finding over a whole thresholded image beside
// cv::connectedComponentsWithStats (4-connectivity) on the same binary
// image. Three scenes: a few large blobs, many small ones, and noise. Our
// side is timed with statistics (runs stored, moments, perimeters and radii)
// and without (area, box and centroid, as OpenCV's statistics), each
// including deleting the blobs it hands out; the region's segments are
// cached before timing.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::bench {
namespace {

enum Scene : int64_t { FEW_LARGE = 0, MANY_SMALL = 1, NOISE = 2 };

// Reproducible pseudo-random bytes.
std::vector<unsigned char> randomBytes(size_t n, uint32_t seed = 12345)
{
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return bytes;
}

void reportPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void fillEllipse(std::vector<unsigned char>& px, int w, int h, int cx, int cy, int a, int b)
{
    for (int y = std::max(cy - b, 0); y <= std::min(cy + b, h - 1); ++y)
        for (int x = std::max(cx - a, 0); x <= std::min(cx + a, w - 1); ++x) {
            const double u = static_cast<double>(x - cx) / a;
            const double v = static_cast<double>(y - cy) / b;
            if (u * u + v * v <= 1.0)
                px[static_cast<size_t>(y) * w + x] = 255;
        }
}

// 0 / 255 pixels of the scene.
std::vector<unsigned char> sceneBytes(int w, int h, int64_t scene)
{
    std::vector<unsigned char> px(static_cast<size_t>(w) * h, 0);
    if (scene == NOISE) {
        const std::vector<unsigned char> noise = randomBytes(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = noise[i] > 127 ? 255 : 0;
    } else if (scene == MANY_SMALL) {
        // A blob of 1 to 4 by 1 to 4 pixels in every 7 x 7 cell.
        const std::vector<unsigned char> sizes = randomBytes(px.size() / 49 + 1, 777);
        size_t k = 0;
        for (int y = 1; y + 5 < h; y += 7)
            for (int x = 1; x + 5 < w; x += 7, ++k) {
                const int bw = 1 + (sizes[k] & 3);
                const int bh = 1 + ((sizes[k] >> 2) & 3);
                for (int j = 0; j < bh; ++j)
                    for (int i = 0; i < bw; ++i)
                        px[static_cast<size_t>(y + j) * w + x + i] = 255;
            }
    } else {
        // Six discs and ellipses, one with a hole.
        fillEllipse(px, w, h, w / 5, h / 4, w / 9, h / 6);
        fillEllipse(px, w, h, w / 2, h / 4, w / 10, h / 10);
        fillEllipse(px, w, h, 4 * w / 5, h / 4, w / 12, h / 5);
        fillEllipse(px, w, h, w / 5, 3 * h / 4, w / 8, h / 8);
        fillEllipse(px, w, h, w / 2, 3 * h / 4, w / 7, h / 5);
        fillEllipse(px, w, h, 4 * w / 5, 3 * h / 4, w / 10, h / 6);
        const int cx = w / 2, cy = 3 * h / 4;
        for (int y = cy - h / 20; y <= cy + h / 20; ++y)
            for (int x = cx - w / 20; x <= cx + w / 20; ++x)
                px[static_cast<size_t>(y) * w + x] = 0;
    }
    return px;
}

void sceneArgs(benchmark::internal::Benchmark* b)
{
    for (const int64_t scene : {FEW_LARGE, MANY_SMALL, NOISE}) {
        b->Args({640, 480, scene});
        b->Args({1280, 1024, scene});
    }
    b->ArgNames({"w", "h", "scene"});
}

void runFindBlobs(benchmark::State& state, bool statistics)
{
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    std::vector<unsigned char> bytes = sceneBytes(w, h, state.range(2));
    const Image<unsigned char> image(w, h, bytes.data(), false);
    const RectangularROI region(FloatCartesianPoint(0, 0),
                                FloatCartesianPoint(static_cast<float>(w - 1), static_cast<float>(h - 1)));
    region.getMaskedSegments();
    BlobFinderParameters p;
    p.threshold = 127;
    p.brightBlobs = 1;
    p.minBlobSize = 0;
    p.maxBlobSize = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    p.keepEdgeBlobs = true;
    p.computeStatistics = statistics;
    p.storeStreaks = statistics;
    std::vector<Blob*> blobs;
    size_t found = 0;
    for (auto _ : state) {
        Blob* smallest = nullptr;
        Blob* largest = nullptr;
        findBlobs(image, region, p, blobs, smallest, largest, 0xFFFFFFFFu);
        found = blobs.size();
        for (Blob* b : blobs)
            delete b;
        blobs.clear();
    }
    state.counters["blobs"] = static_cast<double>(found);
    reportPixels(state);
}

void BM_findBlobsWithStatistics(benchmark::State& state) { runFindBlobs(state, true); }
BENCHMARK(BM_findBlobsWithStatistics)->Apply(sceneArgs)->Unit(benchmark::kMicrosecond);

void BM_findBlobsAreasOnly(benchmark::State& state) { runFindBlobs(state, false); }
BENCHMARK(BM_findBlobsAreasOnly)->Apply(sceneArgs)->Unit(benchmark::kMicrosecond);

void BM_cvConnectedComponentsWithStats(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    std::vector<unsigned char> bytes = sceneBytes(w, h, state.range(2));
    const cv::Mat image(h, w, CV_8UC1, bytes.data());
    cv::Mat labels, stats, centroids;
    int found = 0;
    for (auto _ : state) {
        found = cv::connectedComponentsWithStats(image, labels, stats, centroids, 4, CV_32S);
        benchmark::DoNotOptimize(stats.data);
    }
    state.counters["blobs"] = found - 1;
    reportPixels(state);
}
BENCHMARK(BM_cvConnectedComponentsWithStats)->Apply(sceneArgs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lmsx::bench
