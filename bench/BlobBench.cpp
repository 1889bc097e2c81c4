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
#include "BlobScenes.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::bench {
namespace {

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

    // Same number of blobs with the same areas and boxes.
    std::string mismatch()
    {
        search();
        std::vector<BlobBox> ours;
        for (const Blob* b : blobs_)
            ours.push_back({static_cast<int32_t>(b->area), b->minColumn, b->minRow, b->maxColumn, b->maxRow});
        for (Blob* b : blobs_)
            delete b;
        blobs_.clear();
        return compareWithComponents(ours, cvStats_);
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
