// The FPGA's image-processing engine: decodes the engine registers of an
// operation, runs its arithmetic (ImageEngine.h) on the bus memories and
// raises "operation complete" (source 19); the board's "FPGA running" lines
// are high from its start to its end. Operations finish within the
// register write that starts them, or within the FIFO write of their last
// input word, so the firmware's poll budgets never run out on a healthy
// engine. Addresses that leave the memories are not touched: the engine
// then writes nothing there.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sensorhw/BusMap.h"
#include "sensorhw/ImageEngine.h"
#include "sensorhw/SensorDevice.h"

namespace sensorhw {

namespace {

constexpr int kEngineDoneSource = 19;

constexpr uint32_t kOperationMask = 0xF;
constexpr uint32_t kDecimate = 1;
constexpr uint32_t kFilter = 2;  // also the image copy and the distance-map scans
constexpr uint32_t kRotate = 5;
constexpr uint32_t kRotatePattern = 7;
constexpr uint32_t kComferr = 4;
constexpr uint32_t kRegionStatistics = 9;
constexpr uint32_t kCorrelate = 10;
constexpr uint32_t kSobelPair = 11;
constexpr uint32_t kBayer = 12;
constexpr uint32_t kBlobStreaks = 13;
constexpr uint32_t kFifoCopy = 14;  // input-FIFO words into SDRAM
constexpr uint32_t kLoadPointList = 15;

constexpr uint32_t kDistanceBackward = 0x200;  // with 0x400: the seed's first scan
constexpr uint32_t kBayerGrey = 0x400;         // with operation 12: the grey step

// The rotation-dx words that select the filter operation's other uses.
constexpr uint32_t kCopyCode = 0x08000000;
constexpr uint32_t kDistanceCode = 0x0C718000;

// FPGA addresses: SDRAM offsets are 25 bits (with flag bits 25 and 26 above
// them), processor addresses 26 bits.
constexpr uint32_t kSdramOffsetMask = 0x01FFFFFF;
constexpr uint32_t kProcessorMask = 0x03FFFFFF;
constexpr uint32_t kSramWordFlag = 0x04000000;  // R8's SRAM target: offset * 2 in bits 0-19
constexpr uint32_t kSramWordOffsetMask = 0x000FFFFF;

// The length word: width (even) from bit 11 up, height in bits 0-10.
int32_t lengthWidth(uint32_t word) { return static_cast<int32_t>((word >> 10) & 0x3FFE); }
int32_t lengthHeight(uint32_t word) { return static_cast<int32_t>(word & 0x7FF); }

}  // namespace

uint8_t* SensorDevice::sdram(uint32_t word, size_t bytes)
{
    return memory_.host(kFpgaSdramBase + (word & kSdramOffsetMask), bytes);
}

SensorDevice::EngineImage SensorDevice::sourceImage()
{
    const size_t pitch = cell(fpga::kImageProcessingLengthB);
    const uint32_t source = kFpgaSdramBase + (cell(fpga::kImageProcessingSourceB) & kSdramOffsetMask);
    const size_t rows = pitch == 0 ? 0 : (kFpgaSdramBase + kFpgaSdramSize - source) / pitch;
    return EngineImage{memory_.host(source, pitch * rows), pitch, static_cast<int32_t>(rows)};
}

uint8_t* SensorDevice::processorMemory(uint32_t word, size_t bytes) { return memory_.host(word & kProcessorMask, bytes); }

void SensorDevice::finishEngine()
{
    engineOperation_ = 0;
    pendingWord_.reset();
    gpio_.setEngineRunning(false);
    interrupts_.raise(kEngineDoneSource);
}

void SensorDevice::startEngine(uint32_t control)
{
    engineOperation_ = 0;
    pendingWord_.reset();
    // A stalled engine stays running.
    gpio_.setEngineRunning(true);
    // A correlation run and row count apply to the start that follows them
    // only, whatever that start is.
    const uint32_t correlationRuns = atomicCell(fpga::kCorrelationRuns).exchange(0, std::memory_order_relaxed);
    const uint32_t correlationRows = atomicCell(fpga::kCorrelationRows).exchange(0, std::memory_order_relaxed);
    if (engineStalled_) {
        return;
    }
    switch (control & kOperationMask) {
    case kDecimate:
        decimate();
        break;
    case kFilter:
        filterOrDistance(control);
        break;
    case kLoadPointList:
        loadPointList();
        break;
    case kRotate:
        if (!pointList_.empty()) {
            samplePointList();
            break;
        }
        [[fallthrough]];
    case kRotatePattern:
        // The lines follow through the input FIFO; the last one ends the operation.
        engineOperation_ = control & kOperationMask;
        engineOutput_ = cell(fpga::kImageProcessingSourceA) & kProcessorMask;
        return;
    case kBayer:
        bayer(control);
        break;
    case kSobelPair:
        sobelPair();
        break;
    case kComferr:
        comferr(control);
        break;
    case kCorrelate:
        correlate(correlationRuns, correlationRows);
        break;
    case kFifoCopy:
        // Length B words follow through the FIFO into SDRAM at the scaling offset.
        engineOperation_ = kFifoCopy;
        engineOutput_ = cell(fpga::kImageProcessingScaling) & kSdramOffsetMask;
        copyRemaining_ = cell(fpga::kImageProcessingLengthB);
        if (copyRemaining_ == 0) {
            break;
        }
        return;
    case kBlobStreaks:
        // Segment words follow through the input FIFO; a word 0 ends the batch.
        engineOperation_ = kBlobStreaks;
        segmentIndex_ = 0;
        return;
    case kRegionStatistics:
        // The region's segments follow through the input FIFO.
        engineOperation_ = kRegionStatistics;
        std::fill(std::begin(regionSums_), std::end(regionSums_), 0);
        return;
    default:
        // An operation this engine does not compute completes without output.
        break;
    }
    finishEngine();
}

void SensorDevice::engineFifoWord(uint32_t word)
{
    if (engineOperation_ == kFifoCopy) {
        if (uint8_t* at = sdram(engineOutput_, 4)) {
            std::memcpy(at, &word, 4);
        }
        engineOutput_ += 4;
        if (--copyRemaining_ == 0) {
            finishEngine();
        }
        return;
    }
    if (engineOperation_ == kBlobStreaks) {
        if (word == 0) {
            finishEngine();
        } else {
            blobSegment(word);
        }
        return;
    }
    if (!pendingWord_) {
        pendingWord_ = word;
        return;
    }
    const uint32_t first = *pendingWord_;
    pendingWord_.reset();
    if (engineOperation_ == kRegionStatistics) {
        regionSegment(first, word);
    } else {
        rotationLine(first, word);
    }
    if (first & 0x80000000u) {
        if (engineOperation_ == kRegionStatistics) {
            for (const uint64_t sum : regionSums_) {
                emitResult(static_cast<uint32_t>(sum));
            }
        }
        finishEngine();
    }
}

void SensorDevice::blobSegment(uint32_t word)
{
    // Segment word: its first pixel's offset from source B in bits 0-20, its
    // length in bits 21-31. Streak word: the segment's index in the batch in
    // bits 22-31, first and last column from the segment's start in bits
    // 11-21 and 0-10.
    constexpr uint32_t kAddressMask = 0x1FFFFF;
    const uint32_t index = segmentIndex_++ & 0x3FF;
    const uint32_t length = word >> 21;
    const uint32_t source = (cell(fpga::kImageProcessingSourceB) & kSdramOffsetMask) + (word & kAddressMask);
    const uint8_t* pixels = sdram(source, length);
    if (!pixels) {
        return;
    }
    // Rotation dx: first threshold in bits 8-15, second in bits 0-7; bit 16
    // selects the band first < v <= second, else v <= first.
    const uint32_t thresholds = cell(fpga::kImageProcessingRotationDx);
    const uint32_t first = (thresholds >> 8) & 0xFF;
    const uint32_t second = thresholds & 0xFF;
    const bool band = (thresholds & 0x10000) != 0;
    const uint32_t lo = band ? first + 1 : 0;
    const uint32_t hi = band ? second : first;
    uint32_t start = 0;
    bool open = false;
    for (uint32_t i = 0; i <= length; ++i) {
        const bool selected = i < length && pixels[i] >= lo && pixels[i] <= hi;
        if (selected && !open) {
            start = i;
        } else if (!selected && open) {
            emitResult(index << 22 | (start & 0x7FF) << 11 | ((i - 1) & 0x7FF));
        }
        open = selected;
    }
}

void SensorDevice::loadPointList()
{
    // Four transform words wait in the FIFO: cosine and sine times 4096, the
    // moved origin times 16, each a signed 16-bit value.
    pointList_.clear();
    unstashReplay();
    if (fifo_.size() < 4) {
        return;
    }
    int32_t t[4];
    for (int i = 0; i < 4; ++i) {
        t[i] = static_cast<int16_t>(fifo_[fifo_.size() - 4 + i] & 0xFFFF);
    }
    fifo_.clear();
    const uint32_t words = cell(fpga::kImageProcessingLengthB);
    const uint8_t* list = sdram(cell(fpga::kImageProcessingSourceB), static_cast<size_t>(words) * 2);
    if (!list) {
        return;
    }
    for (uint32_t i = 0; i + 1 < words; i += 2) {
        uint16_t point[2];
        std::memcpy(point, list + 2 * i, 4);
        const int64_t x = point[0];
        const int64_t y = point[1];
        // Positions in sixteenths of a pixel, then in the engine's 14-bit fixed point.
        const int64_t px = ((t[0] * x - t[1] * y) >> 12) + t[2];
        const int64_t py = ((t[1] * x + t[0] * y) >> 12) + t[3];
        pointList_.emplace_back(static_cast<int32_t>(px * 1024), static_cast<int32_t>(py * 1024));
    }
}

void SensorDevice::samplePointList()
{
    const EngineImage image = sourceImage();
    uint8_t* out = processorMemory(cell(fpga::kImageProcessingSourceA), pointList_.size());
    if (image.pixels && out) {
        for (size_t i = 0; i < pointList_.size(); ++i) {
            engine::sampleLine(image.pixels, image.pitch, static_cast<int32_t>(image.pitch), image.rows,
                               pointList_[i].first, pointList_[i].second, 0, 0, 1, false, out + i);
        }
    }
    pointList_.clear();
}

void SensorDevice::decimate()
{
    const uint32_t lengthA = cell(fpga::kImageProcessingLengthA);
    const int32_t width = static_cast<int32_t>(lengthA & 0x3FFF);
    const int32_t height = static_cast<int32_t>(lengthA >> 12) / 2;
    const size_t pitch = 2 * static_cast<size_t>(width) + 2 * (cell(fpga::kImageProcessingLengthB) & 1);
    const uint8_t* source = sdram(cell(fpga::kImageProcessingSourceA), pitch * 2 * height);
    uint8_t* target = sdram(cell(fpga::kImageProcessingSourceB), static_cast<size_t>(width) * height);
    if (source && target && width > 0 && height > 0) {
        engine::decimate2x2(source, pitch, target, width, height);
    }
}

void SensorDevice::filterOrDistance(uint32_t control)
{
    const uint32_t code = cell(fpga::kImageProcessingRotationDx);
    const uint32_t lengthB = cell(fpga::kImageProcessingLengthB);
    const int32_t width = lengthWidth(lengthB);
    const int32_t height = lengthHeight(lengthB);
    const size_t pixels = static_cast<size_t>(width) * height;
    const uint32_t sourceA = cell(fpga::kImageProcessingSourceA);
    if (code == kDistanceCode) {
        if (control & kDistanceBackward) {
            distanceBackward();
            return;
        }
        // Forward scan of the (reversed) seed: sourceB is its last row and
        // the length word counts the rows above it.
        const size_t rows = static_cast<size_t>(height) + 1;
        const uint32_t first = cell(fpga::kImageProcessingSourceB) - static_cast<uint32_t>(width * height);
        uint8_t* seed = sdram(first, static_cast<size_t>(width) * rows);
        if (!seed || width < 3 || height < 2) {
            return;
        }
        engine::chamferBackward(seed, width, static_cast<int32_t>(rows));
        const int32_t innerWidth = width - 2;
        const int32_t innerHeight = static_cast<int32_t>(rows) - 2;
        std::vector<uint8_t> map(static_cast<size_t>(innerWidth) * innerHeight);
        for (int32_t y = 0; y < innerHeight; ++y) {
            const uint8_t* row = seed + static_cast<size_t>(innerHeight - y) * width;
            for (int32_t x = 0; x < innerWidth; ++x) {
                map[static_cast<size_t>(y) * innerWidth + x] = row[innerWidth - x];
            }
        }
        uint8_t* target = nullptr;
        uint8_t* processor = nullptr;
        const uint32_t scaling = cell(fpga::kImageProcessingScaling);
        if (control & 0x400) {
            target = sdram(scaling, map.size());
            processor = processorMemory(sourceA, map.size());
        } else if (control & 0x800) {
            target = memory_.host(kFpgaSramBase + (scaling & (kFpgaSramSize - 1)), map.size());
            processor = processorMemory(sourceA, map.size());
        } else if (sourceA & kSramWordFlag) {
            target = memory_.host(kFpgaSramBase + (sourceA & kSramWordOffsetMask) / 2, map.size());
        }
        for (uint8_t* out : {target, processor}) {
            if (out) {
                std::copy(map.begin(), map.end(), out);
            }
        }
        return;
    }
    if (code == kCopyCode) {
        const uint8_t* window = sdram(cell(fpga::kImageProcessingSourceB), pixels);
        uint8_t* out = processorMemory(sourceA, pixels);
        if (window && out) {
            std::copy(window, window + pixels, out);
        }
        return;
    }
    const EngineWindow window = levelWindow();
    uint8_t* out = processorMemory(sourceA, pixels * 2 + 4);
    if (!window.pixels || !out || pixels == 0) {
        return;
    }
    std::vector<int16_t> gradient(pixels);
    uint32_t sum = 0;
    if (!engine::gradient3x3(code, window.pixels, window.pitch, width, height, gradient.data(), sum)) {
        return;  // an unknown kernel computes nothing
    }
    std::memcpy(out, gradient.data(), pixels * 2);
    std::memcpy(out + pixels * 2, &sum, 4);
}

SensorDevice::EngineWindow SensorDevice::levelWindow()
{
    // Length A is half the columns the level has beside the window.
    const uint32_t lengthB = cell(fpga::kImageProcessingLengthB);
    const int32_t width = lengthWidth(lengthB);
    const int32_t height = lengthHeight(lengthB);
    const size_t pitch = static_cast<size_t>(width) + 2 * static_cast<size_t>(cell(fpga::kImageProcessingLengthA));
    const uint8_t* pixels =
        sdram(cell(fpga::kImageProcessingSourceB), pitch * (height > 0 ? height - 1 : 0) + static_cast<size_t>(width));
    return EngineWindow{pixels, pitch, width, height};
}

void SensorDevice::sobelPair()
{
    // Output words: the horizontal gradients as 16-bit values and their
    // 32-bit absolute sum, then the vertical ones and theirs (the width is
    // even, so every part starts on a word).
    const EngineWindow window = levelWindow();
    const size_t pixels = static_cast<size_t>(window.width) * window.height;
    uint8_t* out = processorMemory(cell(fpga::kImageProcessingSourceA), (pixels + 2) * 4);
    if (!window.pixels || !out || pixels == 0) {
        return;
    }
    std::vector<int16_t> gradients(2 * pixels);
    uint32_t sums[2] = {};
    engine::sobelPair(window.pixels, window.pitch, window.width, window.height, gradients.data(), sums[0],
                      gradients.data() + pixels, sums[1]);
    for (size_t part = 0; part < 2; ++part) {
        uint8_t* at = out + part * (pixels * 2 + 4);
        std::memcpy(at, gradients.data() + part * pixels, pixels * 2);
        std::memcpy(at + pixels * 2, &sums[part], 4);
    }
}

void SensorDevice::distanceBackward()
{
    const uint32_t lengthB = cell(fpga::kImageProcessingLengthB);
    const int32_t width = lengthWidth(lengthB);
    const int32_t height = lengthHeight(lengthB);
    // The seed lies reversed, so the image's backward scan runs forward here.
    uint8_t* seed = sdram(cell(fpga::kImageProcessingSourceB), static_cast<size_t>(width) * height);
    if (seed) {
        engine::chamferForward(seed, width, height);
    }
}

void SensorDevice::bayer(uint32_t control)
{
    const uint32_t lengthB = cell(fpga::kImageProcessingLengthB);
    const int32_t width = lengthWidth(lengthB);
    const int32_t height = lengthHeight(lengthB);
    const size_t pixels = static_cast<size_t>(width) * height;
    const uint8_t* mosaic = sdram(cell(fpga::kImageProcessingSourceB), pixels);
    if (!mosaic || pixels == 0) {
        return;
    }
    const uint32_t start = cell(fpga::kImageProcessingRotationDx) & 3;
    const uint32_t sourceA = cell(fpga::kImageProcessingSourceA);
    const bool greyStep = (control & kBayerGrey) != 0;
    uint8_t* out = processorMemory(sourceA, greyStep ? pixels : 3 * pixels);
    uint8_t* level0 = greyStep ? sdram(cell(fpga::kImageProcessingScaling), pixels) : nullptr;
    if (!out && !level0) {
        return;
    }
    // Each step computes only what it delivers, in place unless its output
    // overlaps the mosaic.
    const size_t bytes = greyStep ? pixels : 3 * pixels;
    const auto apart = [mosaic, pixels](const uint8_t* p, size_t count) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        const auto from = reinterpret_cast<uintptr_t>(mosaic);
        return at + count <= from || from + pixels <= at;
    };
    uint8_t* result = out ? out : level0;
    if (!apart(result, bytes)) {
        bayerScratch_.resize(bytes);
        result = bayerScratch_.data();
    }
    engine::bayerToPlanes(mosaic, width, height, start, greyStep ? nullptr : result, greyStep ? result : nullptr);
    for (uint8_t* target : {out, level0}) {
        if (target && target != result) {
            std::copy(result, result + bytes, target);
        }
    }
}

void SensorDevice::rotationLine(uint32_t first, uint32_t second)
{
    const engine::FifoLine line = engine::decodeLine(first, second);
    const EngineImage image = sourceImage();
    uint8_t* out = processorMemory(engineOutput_, line.count);
    engineOutput_ += line.count;
    if (!image.pixels || !out) {
        return;
    }
    engine::sampleLine(image.pixels, image.pitch, static_cast<int32_t>(image.pitch), image.rows, line.x, line.y,
                       static_cast<int32_t>(cell(fpga::kImageProcessingRotationDx)),
                       static_cast<int32_t>(cell(fpga::kImageProcessingRotationDy)), line.count,
                       engineOperation_ == kRotatePattern, out);
}

}  // namespace sensorhw
