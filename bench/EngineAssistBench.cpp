// The image-processing engine's arithmetic (the simulated engine and the
// camera hardware layer's software paths run the same functions) beside the
// OpenCV calls that do the same jobs, and the correlator's searches by FFT
// beside its direct kernels.
#include <opencv2/imgproc.hpp>

#include <string>
#include <thread>
#include <vector>

#include "BenchImages.h"
#include "hal/CamHal.h"
#include "sensorhw/BusMap.h"
#include "sensorhw/ImageEngine.h"
#include "sensorhw/SensorDevice.h"

namespace lmsx::bench {
namespace {

namespace engine = sensorhw::engine;

// The pyramid's 2x2 mean against INTER_AREA at half size: ours rounds the
// mean down, OpenCV to the nearest, so they agree within 1.
class EngineDecimate {
public:
    explicit EngineDecimate(const benchmark::State& state)
        : frame_(state, 1), cvSource_(frame_.mat(CV_8UC1)), ours_(frame_.height / 2, frame_.width / 2, CV_8UC1),
          theirs_(ours_.size(), CV_8UC1)
    {
    }
    void ours() { engine::decimate2x2(frame_.bytes.data(), frame_.width, ours_.data, ours_.cols, ours_.rows); }
    void opencv() { cv::resize(cvSource_, theirs_, theirs_.size(), 0, 0, cv::INTER_AREA); }
    std::string mismatch() const { return differsBeyond("halved pixels", ours_, theirs_, 1); }

private:
    Frame frame_;
    cv::Mat cvSource_;
    cv::Mat ours_;
    cv::Mat theirs_;
};

// Both 3x3 gradients with their sums of absolute values against
// spatialGradient (both Sobel gradients in one pass) and their L1 norms;
// equal on inner pixels (ours has zero borders).
class EngineGradients {
public:
    explicit EngineGradients(const benchmark::State& state)
        : frame_(state, 1), cvSource_(frame_.mat(CV_8UC1)), gx_(cvSource_.size(), CV_16SC1),
          gy_(cvSource_.size(), CV_16SC1), cvGx_(cvSource_.size(), CV_16SC1), cvGy_(cvSource_.size(), CV_16SC1)
    {
    }
    void ours()
    {
        engine::sobelPair(frame_.bytes.data(), frame_.width, frame_.width, frame_.height, gx_.ptr<int16_t>(), sumX_,
                          gy_.ptr<int16_t>(), sumY_);
    }
    void opencv()
    {
        cv::spatialGradient(cvSource_, cvGx_, cvGy_, 3);
        normX_ = cv::norm(cvGx_(inner()), cv::NORM_L1);
        normY_ = cv::norm(cvGy_(inner()), cv::NORM_L1);
    }
    std::string mismatch() const
    {
        if (sumX_ != normX_ || sumY_ != normY_)
            return "gradient sums differ";
        const std::string x = differsBeyond("horizontal gradients", gx_(inner()), cvGx_(inner()), 0);
        return x.empty() ? differsBeyond("vertical gradients", gy_(inner()), cvGy_(inner()), 0) : x;
    }

private:
    cv::Rect inner() const { return cv::Rect(1, 1, frame_.width - 2, frame_.height - 2); }

    Frame frame_;
    cv::Mat cvSource_;
    cv::Mat gx_, gy_, cvGx_, cvGy_;
    uint32_t sumX_ = 0, sumY_ = 0;
    double normX_ = 0, normY_ = 0;
};

// The 3-4 chamfer map against OpenCV's L1 map with the 3x3 mask and 8-bit
// output (which saturates at 255; ours caps at 250), on about 1% edge
// pixels. The metrics differ: for uncapped pixels ours / 3 <= L1 <= ours / 2,
// which the comparison checks.
class EngineChamfer {
public:
    explicit EngineChamfer(const benchmark::State& state)
        : frame_(state, 1), edges_(frame_.bytes.size()), scratch_((frame_.width + 2) * (frame_.height + 2)),
          map_(frame_.height, frame_.width, CV_8UC1), nonEdges_(frame_.height, frame_.width, CV_8UC1),
          cvMap_(map_.size(), CV_8UC1)
    {
        for (size_t i = 0; i < edges_.size(); ++i) {
            const bool edge = frame_.bytes[i] < 3;
            edges_[i] = edge ? 1 : 0;
            nonEdges_.data[i] = edge ? 0 : 255;
        }
    }
    void ours() { engine::chamferDistanceMap(edges_.data(), frame_.width, frame_.height, scratch_.data(), map_.data); }
    void opencv() { cv::distanceTransform(nonEdges_, cvMap_, cv::DIST_L1, 3, CV_8U); }
    std::string mismatch() const
    {
        for (int i = 0; i < map_.rows * map_.cols; ++i) {
            const int ours = map_.data[i];
            const int l1 = cvMap_.data[i];
            if (ours < engine::kChamferFar && (3 * l1 < ours || 2 * l1 > ours))
                return "chamfer and L1 distances out of their bounds at " + std::to_string(i);
        }
        return "";
    }

private:
    Frame frame_;
    std::vector<int16_t> edges_;
    std::vector<uint8_t> scratch_;
    cv::Mat map_;
    cv::Mat nonEdges_;
    cv::Mat cvMap_;
};

// Bayer mosaic to colour planes and grey against demosaicing plus a grey
// conversion. The interpolations differ (ours smooths green, copies borders
// and weighs grey 0.3/0.59/0.11), so a smooth scene is compared on inner
// pixels within 3.
class EngineBayer {
public:
    explicit EngineBayer(const benchmark::State& state)
        : frame_(state, 1), planes_(3 * frame_.bytes.size()), grey_(frame_.height, frame_.width, CV_8UC1),
          rgb_(grey_.size(), CV_8UC3), cvGrey_(grey_.size(), CV_8UC1)
    {
        // A smooth scene: each channel a slow ramp, mosaicked with red at (0, 0).
        for (int y = 0; y < frame_.height; ++y) {
            for (int x = 0; x < frame_.width; ++x) {
                const int colour = 2 ^ (x & 1) ^ ((y & 1) << 1);
                const int value = colour == 2 ? (x + y) / 8 + 40 : colour == 1 ? 200 - y / 8 : 100 + x / 16;
                frame_.bytes[static_cast<size_t>(y) * frame_.width + x] = static_cast<uint8_t>(value);
            }
        }
        mosaic_ = frame_.mat(CV_8UC1);
    }
    void ours()
    {
        engine::bayerToPlanes(frame_.bytes.data(), frame_.width, frame_.height, 2, planes_.data(), grey_.data);
    }
    void opencv()
    {
        cv::cvtColor(mosaic_, rgb_, cv::COLOR_BayerBG2RGB);
        cv::cvtColor(rgb_, cvGrey_, cv::COLOR_RGB2GRAY);
    }
    std::string mismatch() const { return greyDiffers(grey_); }
    // Whether a grey image differs from OpenCV's beyond the tolerance.
    std::string greyDiffers(const cv::Mat& grey) const
    {
        const cv::Rect inner(2, 2, frame_.width - 4, frame_.height - 4);
        return differsBeyond("grey", grey(inner), cvGrey_(inner), 3);
    }
    int32_t width() const { return frame_.width; }
    int32_t height() const { return frame_.height; }
    size_t pixels() const { return frame_.bytes.size(); }
    const std::vector<unsigned char>& mosaicBytes() const { return frame_.bytes; }

private:
    Frame frame_;
    std::vector<uint8_t> planes_;
    cv::Mat grey_;
    cv::Mat mosaic_;
    cv::Mat rgb_;
    cv::Mat cvGrey_;
};

// The benchmark's frame as a smooth scene with noise, so that correlation
// scores cover the whole range.
Frame smoothFrame(const benchmark::State& state)
{
    Frame frame(state, 1);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            uint8_t& p = frame.bytes[static_cast<size_t>(y) * frame.width + x];
            p = static_cast<uint8_t>(p / 4 + ((x * 5 + y * 3) % 128));
        }
    }
    return frame;
}

// A search the thread has not set up for the transform runs directly until
// its direct runs have earned the set-up, as it would on the first images of
// an inspection. The benchmarks time the searches once settled; this bounds
// the calls that settling may take, far beyond what it takes here.
constexpr int kMostSettlingCalls = 1000;

bool settled(const char* path) { return std::string(path) == "fft"; }

// A span template cut from a frame (templateWidth x templateHeight pixels
// from column px, row py, each clamped to 1-254; the width odd, so that the
// terminator makes each span's bytes even) searched over the area x area
// pixels at the frame's origin: the correlator's rectangle of every position,
// as pairs of adjacent positions.
class SpanSearch {
public:
    SpanSearch(const Frame& frame, int templateWidth, int templateHeight, int area, int px, int py)
        : frame_(frame), templateWidth_(templateWidth), templateHeight_(templateHeight), area_(area),
          pairs_(static_cast<size_t>(area - templateWidth + 2) / 2),
          rows_(static_cast<size_t>(area - templateHeight + 1))
    {
        uint64_t sum = 0, squares = 0;
        for (int row = 0; row < templateHeight; ++row) {
            for (int col = 0; col < templateWidth; ++col) {
                const uint8_t v = std::clamp<uint8_t>(frame.bytes[(py + row) * frame.width + px + col], 1, 254);
                stream_.push_back(v);
                sum += v;
                squares += static_cast<uint64_t>(v) * v;
            }
            stream_.push_back(255);
            spans_.push_back(static_cast<uint32_t>((templateWidth + 1) / 2) << 20 |
                             static_cast<uint32_t>(row * frame.width) / 2);
        }
        n_ = static_cast<uint32_t>(templateWidth * templateHeight);
        sum_ = static_cast<uint32_t>(sum);
        variance_ = n_ * squares - sum * sum;
    }
    size_t pairs() const { return pairs_; }
    size_t rows() const { return rows_; }
    size_t words() const { return 7 * pairs_ * rows_; }
    // The whole rectangle in one call, as the device runs a rectangle's start.
    void rect(uint32_t* words) const
    {
        engine::spanCorrelationRect(frame_.bytes.data(), pitch(), spans_.data(), spans_.size(), stream_.data(), pairs_,
                                    2, rows_, words);
    }
    // The direct kernels row by row.
    void direct(uint32_t* words) const
    {
        for (size_t row = 0; row < rows_; ++row) {
            engine::spanCorrelationRuns(frame_.bytes.data() + row * pitch(), spans_.data(), spans_.size(),
                                        stream_.data(), pairs_, 2, words + 7 * pairs_ * row);
        }
    }
    // The path rect() takes on this thread now.
    const char* path() const
    {
        return engine::spanCorrelationRectPlan(frame_.bytes.data(), pitch(), spans_.data(), spans_.size(),
                                               stream_.data(), pairs_, 2, rows_)
            .path;
    }
    // 1024 r^2 of each position of row y of the rectangle's words.
    void scores(const uint32_t* words, size_t y, int16_t* out, uint32_t count) const
    {
        CamHal::ngcRunValues(words + 7 * pairs_ * y, static_cast<uint32_t>(pairs_), 2, n_, sum_, variance_, out, count);
    }
    cv::Mat cvTemplate() const
    {
        return cv::Mat(templateHeight_, templateWidth_, CV_8UC1, const_cast<uint8_t*>(stream_.data()),
                       static_cast<size_t>(templateWidth_ + 1))
            .clone();
    }
    cv::Mat cvArea(cv::Mat frame) const { return frame(cv::Rect(0, 0, area_, area_)); }

private:
    size_t pitch() const { return static_cast<size_t>(frame_.width); }

    const Frame& frame_;
    int templateWidth_, templateHeight_, area_;
    size_t pairs_, rows_;
    std::vector<uint8_t> stream_;
    std::vector<uint32_t> spans_;
    uint32_t n_ = 0;
    uint32_t sum_ = 0;
    uint64_t variance_ = 0;
};

// A 65 x 64 span template correlated over a 200 x 200 search area: the
// engine's 40-bit sums per position pair and the facade's 1024 r^2 against
// matchTemplate's normalised coefficient squared. The fixed point reports 1
// below 1024 / 16; above, the two agree within 2 + 1/64 of the value.
class EngineCorrelation {
public:
    explicit EngineCorrelation(const benchmark::State& state)
        : frame_(smoothFrame(state)), search_(frame_, 65, 64, 200, 60, 50),
          sums_(search_.words()),
          scores_(static_cast<int>(search_.rows()), static_cast<int>(2 * search_.pairs()), CV_16SC1),
          cvTemplate_(search_.cvTemplate()), cvArea_(search_.cvArea(frame_.mat(CV_8UC1)))
    {
        settle();
    }
    // The whole search rectangle per template load, then each row's values.
    void ours()
    {
        search_.rect(sums_.data());
        for (int y = 0; y < scores_.rows; ++y) {
            search_.scores(sums_.data(), static_cast<size_t>(y), scores_.ptr<int16_t>(y),
                           static_cast<uint32_t>(scores_.cols));
        }
    }
    void opencv() { cv::matchTemplate(cvArea_, cvTemplate_, cvScores_, cv::TM_CCOEFF_NORMED); }
    std::string oursLabel() const { return std::string("correlator ") + search_.path(); }
    std::string mismatch() const
    {
        for (int y = 0; y < cvScores_.rows; ++y) {
            for (int x = 0; x < cvScores_.cols; ++x) {
                const double r = cvScores_.at<float>(y, x);
                const double expected = 1024.0 * r * r;
                const int16_t got = scores_.at<int16_t>(y, x);
                const bool ok = got == 1 ? expected < 64.0 : std::abs(got - expected) <= 2.0 + expected / 64;
                if (!ok)
                    return "correlation differs at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
        return "";
    }

private:
    void settle()
    {
        for (int call = 0; call < kMostSettlingCalls && !settled(search_.path()); ++call) {
            search_.rect(sums_.data());
        }
    }

    Frame frame_;
    SpanSearch search_;
    std::vector<uint32_t> sums_;
    cv::Mat scores_;
    cv::Mat cvTemplate_;
    cv::Mat cvArea_;
    cv::Mat cvScores_;
};

// Two searches of different sizes, as two correlation tools of one
// inspection run on every image: the 65 x 64 template over 200 x 200 pixels
// of EngineCorrelation and a 41 x 40 one over 150 x 150. A turn runs each
// rectangle in one call, or each by the direct kernels row by row; the
// words agree exactly.
class TwoSearches {
public:
    explicit TwoSearches(const benchmark::State& state)
        : frame_(smoothFrame(state)), large_(frame_, 65, 64, 200, 60, 50), small_(frame_, 41, 40, 150, 100, 120),
          rect_(large_.words() + small_.words()), direct_(rect_.size())
    {
    }
    void rectTurn()
    {
        large_.rect(rect_.data());
        small_.rect(rect_.data() + large_.words());
    }
    void directTurn()
    {
        large_.direct(direct_.data());
        small_.direct(direct_.data() + large_.words());
    }
    bool settled() const { return lmsx::bench::settled(large_.path()) && lmsx::bench::settled(small_.path()); }
    std::string paths() const { return std::string(large_.path()) + " and " + small_.path(); }
    std::string mismatch() const { return rect_ == direct_ ? "" : "the words differ from the direct kernels'"; }

private:
    Frame frame_;
    SpanSearch large_;
    SpanSearch small_;
    std::vector<uint32_t> rect_;
    std::vector<uint32_t> direct_;
};

// The two searches taking turns on one thread once both have settled.
class EngineCorrelationTwoSizes {
public:
    explicit EngineCorrelationTwoSizes(const benchmark::State& state) : searches_(state)
    {
        for (int call = 0; call < kMostSettlingCalls && !searches_.settled(); ++call) {
            searches_.rectTurn();
        }
    }
    void ours() { searches_.rectTurn(); }
    void opencv() { searches_.directTurn(); }
    std::string oursLabel() const { return "correlator " + searches_.paths(); }
    std::string mismatch() const { return searches_.mismatch(); }

private:
    TwoSearches searches_;
};

// The two searches from a thread's first image on: a new thread takes
// kTurns turns, beside a new thread taking them by the direct kernels. The
// transform's states are set up once the first turns' direct runs have
// earned them.
class EngineCorrelationTwoSizesFromCold {
public:
    static constexpr int kTurns = 100;

    explicit EngineCorrelationTwoSizesFromCold(const benchmark::State& state) : searches_(state) {}
    void ours() { onNewThread(&TwoSearches::rectTurn); }
    void opencv() { onNewThread(&TwoSearches::directTurn); }
    std::string label() const { return std::to_string(kTurns) + " turns on a new thread"; }
    std::string mismatch() const { return searches_.mismatch(); }

private:
    void onNewThread(void (TwoSearches::*turn)())
    {
        std::thread([&] {
            for (int n = 0; n < kTurns; ++n) {
                (searches_.*turn)();
            }
        }).join();
    }

    TwoSearches searches_;
};

void vgaOnly(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

// The simulated engine driven through its registers as the facade drives it:
// a 2x2 decimation from SDRAM to SDRAM, beside the same resize.
class DeviceDecimate {
public:
    explicit DeviceDecimate(const benchmark::State& state)
        : frame_(state, 1), cvSource_(frame_.mat(CV_8UC1)), theirs_(frame_.height / 4 * 2, frame_.width / 4 * 2, CV_8UC1)
    {
        device().reset();
        std::copy(frame_.bytes.begin(), frame_.bytes.end(), device().memory().host(sensorhw::kFpgaSdramBase, frame_.bytes.size()));
    }
    ~DeviceDecimate() { device().reset(); }
    void ours()
    {
        const auto w = static_cast<uint32_t>(frame_.width);
        const auto h = static_cast<uint32_t>(frame_.height);
        write(sensorhw::fpga::kImageProcessingSourceA, 0x04000000);
        write(sensorhw::fpga::kImageProcessingLengthA, ((h << 12) & ~0x3FFFu) | ((w / 2) & ~1u));
        write(sensorhw::fpga::kImageProcessingSourceB, kTarget | 0x04000000);
        write(sensorhw::fpga::kImageProcessingLengthB, (w % 4) / 2);
        write(sensorhw::fpga::kImageProcessingControl, 0x41);
    }
    void opencv() { cv::resize(cvSource_(cv::Rect(0, 0, theirs_.cols * 2, theirs_.rows * 2)), theirs_, theirs_.size(), 0, 0, cv::INTER_AREA); }
    std::string mismatch() const
    {
        const cv::Mat ours(theirs_.size(), CV_8UC1,
                           device().memory().host(sensorhw::kFpgaSdramBase + kTarget, theirs_.total()));
        return differsBeyond("halved pixels", ours, theirs_, 1);
    }

private:
    static constexpr uint32_t kTarget = 0x800000;
    static sensorhw::SensorDevice& device() { return sensorhw::SensorDevice::instance(); }
    static void write(uint32_t offset, uint32_t value) { device().writeRegister(sensorhw::kFpgaRegisterBase + offset, value); }

    Frame frame_;
    cv::Mat cvSource_;
    cv::Mat theirs_;
};

// The simulated engine's Bayer conversion driven as the facade drives it:
// colour planes, then grey into level 0 and the processor, beside the same
// OpenCV calls as EngineBayer (compared likewise on the grey).
class DeviceBayer {
public:
    explicit DeviceBayer(const benchmark::State& state) : reference_(state), pixels_(reference_.pixels())
    {
        device().reset();
        std::copy(reference_.mosaicBytes().begin(), reference_.mosaicBytes().end(),
                  device().memory().host(sensorhw::kFpgaSdramBase + kMosaic, pixels_));
        planes_ = static_cast<uint8_t*>(device().memory().allocate(3 * pixels_));
        grey_ = static_cast<uint8_t*>(device().memory().allocate(pixels_));
    }
    ~DeviceBayer()
    {
        device().memory().release(planes_);
        device().memory().release(grey_);
        device().reset();
    }
    DeviceBayer(const DeviceBayer&) = delete;
    DeviceBayer& operator=(const DeviceBayer&) = delete;
    void ours()
    {
        const auto w = static_cast<uint32_t>(reference_.width());
        const auto h = static_cast<uint32_t>(reference_.height());
        write(sensorhw::fpga::kImageProcessingSourceA, device().memory().busAddress(planes_));
        write(sensorhw::fpga::kImageProcessingLengthA, 0);
        write(sensorhw::fpga::kImageProcessingSourceB, kMosaic | 0x02000000);
        write(sensorhw::fpga::kImageProcessingLengthB, ((w << 10) & ~0x7FFu) | h);
        write(sensorhw::fpga::kImageProcessingRotationDx, kStartColour | 4);
        write(sensorhw::fpga::kImageProcessingControl, 0x4C);
        write(sensorhw::fpga::kImageProcessingSourceA, device().memory().busAddress(grey_));
        write(sensorhw::fpga::kImageProcessingRotationDx, kStartColour | 8);
        write(sensorhw::fpga::kImageProcessingScaling, kLevel0);
        write(sensorhw::fpga::kImageProcessingControl, 0x44C);
    }
    void opencv() { reference_.opencv(); }
    std::string mismatch() const
    {
        const cv::Mat grey(reference_.height(), reference_.width(), CV_8UC1, grey_);
        return reference_.greyDiffers(grey);
    }

private:
    static constexpr uint32_t kMosaic = 0x800000;
    static constexpr uint32_t kLevel0 = 0x100000;
    static constexpr uint32_t kStartColour = 2;
    static sensorhw::SensorDevice& device() { return sensorhw::SensorDevice::instance(); }
    static void write(uint32_t offset, uint32_t value) { device().writeRegister(sensorhw::kFpgaRegisterBase + offset, value); }

    EngineBayer reference_;
    size_t pixels_;
    uint8_t* planes_ = nullptr;
    uint8_t* grey_ = nullptr;
};

[[maybe_unused]] const bool decimate = registerCase<EngineDecimate>("EngineDecimate");
[[maybe_unused]] const bool gradients = registerCase<EngineGradients>("EngineGradients");
[[maybe_unused]] const bool chamfer = registerCase<EngineChamfer>("EngineChamfer");
[[maybe_unused]] const bool bayer = registerCase<EngineBayer>("EngineBayer");
[[maybe_unused]] const bool correlation = registerCase<EngineCorrelation>("EngineCorrelation");
[[maybe_unused]] const bool correlationTwoSizes =
    registerCase<EngineCorrelationTwoSizes>("EngineCorrelationTwoSizes", vgaOnly, "Direct");
[[maybe_unused]] const bool correlationTwoSizesFromCold =
    registerCase<EngineCorrelationTwoSizesFromCold>("EngineCorrelationTwoSizesFromCold", vgaOnly, "Direct");
[[maybe_unused]] const bool deviceDecimate = registerCase<DeviceDecimate>("DeviceDecimate");
[[maybe_unused]] const bool deviceBayer = registerCase<DeviceBayer>("DeviceBayer");

}  // namespace
}  // namespace lmsx::bench
