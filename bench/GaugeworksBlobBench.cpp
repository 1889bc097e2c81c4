// The blob tool's whole execution (relocation, fit test, search of the grey
// frame with the threshold applied while scanning, sort, per-blob records)
// on the blob benchmarks' three scenes, beside OpenCV's
// connectedComponentsWithStats with 4-connectivity on the same 0/255 frame.
// Before timing, both sides' blob counts, areas and boxes must agree.
//
// Noise runs at 640 x 480 only: at 1280 x 1024 its blobs exceed what the
// tool's memory budget (the largest free block of the system partition)
// allows, and the tool stops with its blob limit, as specified.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "BlobScenes.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BlobTool.h"
#include "vxworks/console.h"

namespace lmsx::bench {
namespace {

void blobToolSizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1280, 1024}); }
void vgaOnly(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

class SceneSource : public ActiveImageSource {
public:
    const Image<unsigned char>* gray = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const Image<unsigned char>* getGrayImage() override { return gray; }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

template <Scene kScene>
class BlobToolSearch {
public:
    explicit BlobToolSearch(const benchmark::State& state)
        : frame_(state, 1), bytes_(sceneBytes(frame_, kScene)),
          gray_(frame_.width, frame_.height, bytes_.data(), false),
          cvImage_(frame_.height, frame_.width, CV_8UC1, bytes_.data())
    {
        {
            // The tool looks for the camera facade, which has no FPGA here
            // and says so; that must not mix with the benchmark's output.
            ConsoleCapture quiet;
            tool_ = std::make_unique<BlobTool>("bench");
        }
        source_.gray = &gray_;
        source_.width = frame_.width;
        source_.height = frame_.height;
        ActiveImageSource::setCurrent(&source_);
        auto* region = new ROIData(tagRECT{0, 0, frame_.width - 1, frame_.height - 1});
        ROIData::RECTANGLE rect;
        rect.right = frame_.width - 1;
        rect.bottom = frame_.height - 1;
        rect.pivot_x = static_cast<float>(frame_.width) / 2;
        rect.pivot_y = static_cast<float>(frame_.height) / 2;
        region->SetROI(&rect);
        TY_BLOB_TOOL_PARAMS params;
        params.region = region;
        params.min_blob_size = 0;
        params.max_blob_size = frame_.width * frame_.height + 1;
        params.threshold = 127;
        params.reject_level = 255;
        params.blob_type = BLOB_BRIGHT;
        params.blob_threshold_type = BLOB_THRESHOLD_ABSOLUTE;
        params.adaptive_low = 0;
        params.adaptive_high = 255;
        params.sort_order = Blob::SORT_BY_AREA;
        params.sort_direction = Blob::SORT_ASCENDING;
        tool_->initialize(params);
    }
    ~BlobToolSearch() { ActiveImageSource::setCurrent(nullptr); }

    void ours() { tool_->execute(&identity_); }
    void opencv() { cv::connectedComponentsWithStats(cvImage_, cvLabels_, cvStats_, cvCentroids_, 4, CV_32S); }

    std::string mismatch()
    {
        const TY_BLOB_TOOL_RESULTS& r = *tool_->get_results_ptr();
        if (r.success == 0)
            return "the tool failed with status " + std::to_string(r.status);
        std::vector<BlobBox> ours;
        for (const TY_BLOB_DATA& b : r.blobs)
            ours.push_back({b.area, static_cast<int32_t>(b.boundingBox[0]), static_cast<int32_t>(b.boundingBox[1]),
                            static_cast<int32_t>(b.boundingBox[2]), static_cast<int32_t>(b.boundingBox[3])});
        return compareWithComponents(ours, cvStats_);
    }

private:
    Frame frame_;
    std::vector<unsigned char> bytes_;
    Image<unsigned char> gray_;
    SceneSource source_;
    std::unique_ptr<BlobTool> tool_;
    TY_TRANS_ROT_DATA identity_;
    cv::Mat cvImage_;
    cv::Mat cvLabels_;
    cv::Mat cvStats_;
    cv::Mat cvCentroids_;
};

[[maybe_unused]] const bool registered[] = {
    registerCase<BlobToolSearch<FEW_LARGE>>("BlobToolFewLarge", blobToolSizes),
    registerCase<BlobToolSearch<MANY_SMALL>>("BlobToolManySmall", blobToolSizes),
    registerCase<BlobToolSearch<NOISE>>("BlobToolNoise", vgaOnly),
};

}  // namespace
}  // namespace lmsx::bench
