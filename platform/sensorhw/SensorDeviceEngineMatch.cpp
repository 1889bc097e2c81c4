// The engine's matching operations: the edge-template match error (comferr),
// the grey correlation of a span template at pairs of adjacent positions, and the
// region statistics over rasterised segments.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "sensorhw/BusMap.h"
#include "sensorhw/ImageEngine.h"
#include "sensorhw/SensorDevice.h"

namespace sensorhw {

namespace {

constexpr uint32_t kSdramFlag = 0x02000000;
constexpr uint32_t kSensorDeviceEngineMatchProcessorMask = 0x03FFFFFC;
constexpr uint32_t kLastMark = 0x80000000u;
constexpr uint32_t kDoubleWordFlag = 0x80;  // the control word's "not second" bit
constexpr uint32_t kMaxLocations = 128;
constexpr uint32_t kMaxSpans = 511;

int32_t signExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

}  // namespace

void SensorDevice::comferr(uint32_t control)
{
    const bool doubleWord = (control & kDoubleWordFlag) != 0;
    const uint32_t points = cell(fpga::kImageProcessingLengthA);
    const uint8_t* pointBytes = sdram(cell(fpga::kImageProcessingSourceA), points * (doubleWord ? 4 : 2));
    const uint32_t mapWord = cell(fpga::kImageProcessingSourceB);
    const uint32_t sizeWord = cell(fpga::kImageProcessingLengthB);
    const int32_t width = static_cast<int32_t>(sizeWord & 0x7FF);
    const int32_t height = static_cast<int32_t>(sizeWord >> 11);
    const size_t mapBytes = static_cast<size_t>(width) * height;
    const uint8_t* map = (mapWord & kSdramFlag) ? sdram(mapWord, mapBytes)
                                                : memory_.host(kFpgaSramBase + (mapWord & (kFpgaSramSize - 1)), mapBytes);
    const int32_t scale = static_cast<int32_t>(cell(fpga::kImageProcessingScaling) & 0x1FF);
    const uint32_t output = cell(fpga::kCpuPointer) & kSensorDeviceEngineMatchProcessorMask;
    if (!pointBytes || !map || points == 0) {
        return;
    }
    for (uint32_t k = 0; k < kMaxLocations; ++k) {
        const uint32_t location = cell(fpga::kComferrLocations + 8 * k);
        const uint32_t rotation = cell(fpga::kComferrLocations + 8 * k + 4);
        const int32_t x0 = static_cast<int32_t>(location & 0x7FF);
        const int32_t y0 = static_cast<int32_t>((location & ~kLastMark) >> 11);
        const int32_t cosine = signExtend(rotation & 0x7FF, 11);
        const int32_t sine = signExtend((rotation >> 11) & 0x7FF, 11);
        uint32_t sum = 0;
        uint32_t missing = 0;
        for (uint32_t i = 0; i < points; ++i) {
            int32_t x = 0;
            int32_t y = 0;
            if (doubleWord) {
                int16_t words[2];
                std::memcpy(words, pointBytes + 4 * i, 4);
                y = words[0];
                x = words[1];
            } else {
                uint16_t word = 0;
                std::memcpy(&word, pointBytes + 2 * i, 2);
                y = static_cast<int8_t>(word >> 8);
                x = static_cast<int8_t>(word & 0xFF);
            }
            // Rotation and scale in the search's fixed point: sine and
            // cosine times 512, the scale times 256.
            const int64_t px = x0 + ((scale * (static_cast<int64_t>(cosine) * x + static_cast<int64_t>(sine) * y)) >> 17);
            const int64_t py = y0 + ((scale * (static_cast<int64_t>(cosine) * y - static_cast<int64_t>(sine) * x)) >> 17);
            if (px >= 0 && py >= 0 && px < width && py < height) {
                sum += map[static_cast<size_t>(py) * width + static_cast<size_t>(px)];
            } else {
                ++missing;
            }
        }
        // The result fields are 16 and 12 bits wide; they saturate rather than wrap.
        const uint32_t word = kLastMark | std::min<uint32_t>(missing, 0xFFF) << 16 | std::min<uint32_t>(sum, 0xFFFF);
        if (uint8_t* out = processorMemory(output + 4 * k, 4)) {
            std::memcpy(out, &word, 4);
        }
        if (location & kLastMark) {
            break;
        }
    }
}

const SensorDevice::SpanParse& SensorDevice::parseSpans()
{
    // The correlator reads its span words out of the input FIFO up to the
    // marked last one; a restore pulse puts them back for the next run. The
    // template holds exactly the bytes the length register names.
    SpanParse& parse = spanParse_;
    const size_t streamBytes = 2 * static_cast<size_t>(cell(fpga::kImageProcessingLengthB));
    // Restored words that the last run read alone, under the same length,
    // are read alike: the FIFO gives them up again as they were.
    if (replayRestored_ && parse.matchesReplay && parse.streamBytes == streamBytes && (!parse.ranDry || fifo_.empty())) {
        replayRestored_ = false;
        return parse;
    }
    unstashReplay();
    parse.matchesReplay = fifoReplay_.empty();
    parse.spans.clear();
    parse.streamBytes = streamBytes;
    parse.used = 0;
    bool ended = false;
    while (!fifo_.empty() && parse.spans.size() < kMaxSpans) {
        const uint32_t word = fifo_.front();
        const size_t bytes = 2 * static_cast<size_t>((word >> 20) & 0x7FF);
        if (bytes == 0 || parse.used + bytes > streamBytes) {
            ended = true;
            break;
        }
        fifo_.pop_front();
        fifoReplay_.push_back(word);
        parse.spans.push_back(word & ~kLastMark);
        parse.used += bytes;
        if (word & kLastMark) {
            ended = true;
            break;
        }
    }
    parse.ranDry = !ended && parse.spans.size() < kMaxSpans;
    parse.extent = engine::spanExtent(parse.spans.data(), parse.spans.size());
    return parse;
}

void SensorDevice::correlate(uint32_t runs, uint32_t rowWord)
{
    const SpanParse& parse = parseSpans();
    const size_t pairs = runs & 0xFFFF;
    const size_t step = (runs >> 16) & 0xFF;
    const uint8_t* stream = sdram(cell(fpga::kImageProcessingSourceB), parse.used);
    if (pairs == 0) {
        const uint8_t* image = sdram(cell(fpga::kImageProcessingSourceA), parse.extent);
        uint32_t words[7] = {};
        if (stream && image) {
            engine::spanCorrelation(image, parse.spans.data(), parse.spans.size(), stream, words);
        }
        for (const uint32_t word : words) {
            emitResult(word);
        }
        return;
    }
    // Several pairs in one start, on one row or on several: their words go
    // to processor memory at cpu_pointer, seven per pair, row after row, as
    // the single runs would have given them.
    const size_t rows = std::max<size_t>(rowWord & 0xFFFF, 1);
    const size_t pitch = rowWord >> 16;
    const size_t bytes = 7 * sizeof(uint32_t) * pairs * rows;
    uint8_t* out = processorMemory(cell(fpga::kCpuPointer), bytes);
    if (!out) {
        return;
    }
    const uint8_t* image =
        sdram(cell(fpga::kImageProcessingSourceA), parse.extent + (rows - 1) * pitch + (pairs - 1) * step);
    // Processor memory is apart from SDRAM, so an aligned output takes the
    // words straight away; a whole rectangle's would be a large copy.
    const bool aligned = reinterpret_cast<uintptr_t>(out) % alignof(uint32_t) == 0;
    if (!aligned) {
        runWords_.resize(7 * pairs * rows);
    }
    uint32_t* words = aligned ? reinterpret_cast<uint32_t*>(out) : runWords_.data();
    if (stream && image) {
        engine::spanCorrelationRect(image, pitch, parse.spans.data(), parse.spans.size(), stream, pairs, step, rows,
                                    words);
    } else {
        std::fill(words, words + 7 * pairs * rows, 0);
    }
    if (!aligned) {
        std::memcpy(out, runWords_.data(), bytes);
    }
}

void SensorDevice::regionSegment(uint32_t first, uint32_t second)
{
    const engine::FifoLine line = engine::decodeLine(first, second);
    const EngineImage image = sourceImage();
    const int32_t dx = static_cast<int32_t>(cell(fpga::kImageProcessingRotationDx));
    const int32_t dy = static_cast<int32_t>(cell(fpga::kImageProcessingRotationDy));
    const uint32_t thresholds = cell(fpga::kImageProcessingThresholds);
    const uint32_t split = (thresholds >> 8) & 0xFF;  // class 1 from this value up
    const uint32_t reject = thresholds & 0xFF;        // values below it are not counted
    if (!image.pixels) {
        return;
    }
    int64_t px = line.x;
    int64_t py = line.y;
    for (uint32_t i = 0; i < line.count; ++i, px += dx, py += dy) {
        const int64_t column = px >> 14;
        const int64_t row = py >> 14;
        if (px < 0 || py < 0 || column >= static_cast<int64_t>(image.pitch) || row >= image.rows) {
            continue;
        }
        const uint32_t value = image.pixels[static_cast<size_t>(row) * image.pitch + static_cast<size_t>(column)];
        if (value < reject) {
            continue;
        }
        const int cls = value >= split ? 2 : 0;
        regionSums_[cls] += value;
        regionSums_[cls + 1] += 1;
    }
}

}  // namespace sensorhw
