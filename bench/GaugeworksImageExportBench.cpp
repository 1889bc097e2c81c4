// Image export (the 32-byte header and the BMP file of a grey frame in the
// communication tool's output buffer) beside cv::imencode(".bmp") into a
// vector. Both sides reuse their output from the previous step, as a tool
// that runs every inspection does; both decode to the frame's pixels.
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "BenchImages.h"
#include "tools/output/CommTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataImage.h"

namespace lmsx::bench {
namespace {

class ExportGrey {
public:
    explicit ExportGrey(const benchmark::State& state)
        : frame_(state, 1), image_(frame_.width, frame_.height, frame_.bytes.data(), false),
          cvSource_(frame_.mat(CV_8UC1)), buffer_(CommTool::BUFFER_CAPACITY)
    {
    }

    void ours()
    {
        buffer_.reset_buffer();
        CommToolDataImage::appendImageBlock(&buffer_, image_, 1);
    }
    void opencv() { cv::imencode(".bmp", cvSource_, encoded_); }

    std::string mismatch() const
    {
        const int bytes = buffer_.GetNumBytesInBuffer() - static_cast<int>(CommToolDataImage::HEADER_SIZE);
        if (bytes <= 0) {
            return "no image block";
        }
        const cv::Mat bmp(1, bytes, CV_8UC1,
                          const_cast<char*>(buffer_.get_buffer_head_ptr() + CommToolDataImage::HEADER_SIZE));
        const cv::Mat ours = cv::imdecode(bmp, cv::IMREAD_GRAYSCALE);
        const cv::Mat theirs = cv::imdecode(encoded_, cv::IMREAD_GRAYSCALE);
        if (ours.size() != cvSource_.size() || theirs.size() != cvSource_.size()) {
            return "decoded sizes differ from the frame";
        }
        const std::string oursDiffer = differsBeyond("our exported pixels", ours, cvSource_, 0);
        return oursDiffer.empty() ? differsBeyond("OpenCV's encoded pixels", theirs, cvSource_, 0) : oursDiffer;
    }

private:
    Frame frame_;
    const Image<unsigned char> image_;
    const cv::Mat cvSource_;
    CommToolBuffer buffer_;
    std::vector<uchar> encoded_;
};

void exportSizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1280, 1024}); }

[[maybe_unused]] const bool exportGrey = registerCase<ExportGrey>("ImageExportGrey", exportSizes);

}  // namespace
}  // namespace lmsx::bench
