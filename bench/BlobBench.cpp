// Blob finding over a whole thresholded image, on three scenes: a few large
// blobs, many small ones, and noise (half the pixels, at random).
//
// Like for like: BlobAreas<Scene> times findBlobs with areas only (no runs
// stored, no statistics: area, box, sums and centroid per blob, as OpenCV's
// statistics) beside cv::connectedComponentsWithStats with 4-connectivity
// on the same 0/255 image. Our side includes deleting the blobs it hands
// out; OpenCV's output matrices are kept from step to step. Before timing,
// both sides' blob counts, areas and boxes must agree.
//
// Our own figure: BlobStatistics<Scene> times findBlobs with statistics
// (runs stored, moments, axes, perimeter with its boundary pixels, radii).
// OpenCV has no such function; the table shows it without a ratio, to be
// read beside BlobAreas' OpenCV time.
//
// The region's segments are cached before timing.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::bench {
namespace {

enum Scene { FEW_LARGE, MANY_SMALL, NOISE };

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

// 0 / 255 pixels of the scene; the frame's random bytes decide the noise
// and the sizes of the small blobs.
std::vector<unsigned char> sceneBytes(const Frame& frame, Scene scene)
{
    const int w = frame.width;
    const int h = frame.height;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h, 0);
    if (scene == NOISE) {
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = frame.bytes[i] > 127 ? 255 : 0;
    } else if (scene == MANY_SMALL) {
        // A blob of 1 to 4 by 1 to 4 pixels in every 7 x 7 cell.
        size_t k = 0;
        for (int y = 1; y + 5 < h; y += 7)
            for (int x = 1; x + 5 < w; x += 7, ++k) {
                const int bw = 1 + (frame.bytes[k] & 3);
                const int bh = 1 + ((frame.bytes[k] >> 2) & 3);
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
        const int cx = w / 2;
        const int cy = 3 * h / 4;
        for (int y = cy - h / 20; y <= cy + h / 20; ++y)
            for (int x = cx - w / 20; x <= cx + w / 20; ++x)
                px[static_cast<size_t>(y) * w + x] = 0;
    }
    return px;
}

// One scene and one kind of our search; OpenCV's side is always
// connectedComponentsWithStats.
template <Scene kScene, bool kStatistics>
class BlobSearch {
public:
    explicit BlobSearch(const benchmark::State& state)
        : frame_(state, 1), bytes_(sceneBytes(frame_, kScene)),
          image_(frame_.width, frame_.height, bytes_.data(), false),
          region_(FloatCartesianPoint(0, 0), FloatCartesianPoint(static_cast<float>(frame_.width - 1),
                                                                 static_cast<float>(frame_.height - 1))),
          cvImage_(frame_.height, frame_.width, CV_8UC1, bytes_.data())
    {
        region_.getMaskedSegments();
        parameters_.threshold = 127;
        parameters_.brightBlobs = 1;
        parameters_.minBlobSize = 0;
        parameters_.maxBlobSize = static_cast<uint32_t>(frame_.width) * static_cast<uint32_t>(frame_.height);
        parameters_.keepEdgeBlobs = true;
        parameters_.computeStatistics = kStatistics;
        parameters_.storeStreaks = kStatistics;
    }

    void ours()
    {
        search();
        for (Blob* b : blobs_)
            delete b;
        blobs_.clear();
    }

    void opencv() { cv::connectedComponentsWithStats(cvImage_, cvLabels_, cvStats_, cvCentroids_, 4, CV_32S); }

    // Same number of blobs with the same areas and boxes (OpenCV numbers
    // its labels in another order, so both lists are sorted).
    std::string mismatch()
    {
        search();
        std::vector<std::array<int32_t, 5>> ours;
        for (const Blob* b : blobs_)
            ours.push_back({static_cast<int32_t>(b->area), b->minColumn, b->minRow, b->maxColumn, b->maxRow});
        for (Blob* b : blobs_)
            delete b;
        blobs_.clear();
        std::vector<std::array<int32_t, 5>> theirs;
        for (int label = 1; label < cvStats_.rows; ++label) {
            const int32_t* s = cvStats_.ptr<int32_t>(label);
            theirs.push_back({s[cv::CC_STAT_AREA], s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP],
                              s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] - 1,
                              s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] - 1});
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        if (ours.size() != theirs.size())
            return std::to_string(ours.size()) + " blobs, OpenCV " + std::to_string(theirs.size());
        return ours == theirs ? "" : "blob areas or boxes differ";
    }

private:
    void search()
    {
        Blob* smallest = nullptr;
        Blob* largest = nullptr;
        findBlobs(image_, region_, parameters_, blobs_, smallest, largest, 0xFFFFFFFFu);
    }

    Frame frame_;
    std::vector<unsigned char> bytes_;
    const Image<unsigned char> image_;
    const RectangularROI region_;
    BlobFinderParameters parameters_;
    std::vector<Blob*> blobs_;
    cv::Mat cvImage_;
    cv::Mat cvLabels_;
    cv::Mat cvStats_;
    cv::Mat cvCentroids_;
};

// Our side only: BM_<name>_Ours at the imager sizes.
template <class Case>
bool registerOurs(const std::string& name)
{
    benchmark::RegisterBenchmark(("BM_" + name + "_Ours").c_str(),
                                 [](benchmark::State& s) { runSide<Case>(s, &Case::ours); })
        ->Apply(imagerSizes)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->MinTime(kMinSecondsPerRepetition);
    return true;
}

[[maybe_unused]] const bool registered[] = {
    registerCase<BlobSearch<FEW_LARGE, false>>("BlobAreasFewLarge"),
    registerCase<BlobSearch<MANY_SMALL, false>>("BlobAreasManySmall"),
    registerCase<BlobSearch<NOISE, false>>("BlobAreasNoise"),
    registerOurs<BlobSearch<FEW_LARGE, true>>("BlobStatisticsFewLarge"),
    registerOurs<BlobSearch<MANY_SMALL, true>>("BlobStatisticsManySmall"),
    registerOurs<BlobSearch<NOISE, true>>("BlobStatisticsNoise"),
};

}  // namespace
}  // namespace lmsx::bench
