// The device's image-processing engine driven through its registers as the
// firmware drives it, checked against the engine arithmetic on the same
// input; "operation complete" (source 19) marks the end of each operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "SensorHwTestSupport.h"
#include "sensorhw/ImageEngine.h"

namespace sensorhw::test::sensor_device_engine_test {

constexpr int kDone = 19;
constexpr uint32_t kStart = 0x40;  // the first flag of a control word

uint8_t* sdramAt(uint32_t offset, size_t bytes) { return device().memory().host(kFpgaSdramBase + offset, bytes); }

uint32_t lengthWord(uint32_t width, uint32_t height) { return ((width << 10) & ~0x7FFu) | height; }

bool done() { return (device().interruptPending() >> kDone) & 1; }

class SensorDeviceEngineTest : public DeviceTest {
protected:
    // A buffer of processor memory, as the firmware's cacheDmaMalloc gives.
    uint8_t* processorBuffer(size_t bytes)
    {
        auto* buffer = static_cast<uint8_t*>(device().memory().allocate(bytes));
        buffers_.push_back(buffer);
        return buffer;
    }
    uint32_t bus(const void* pointer) { return device().memory().busAddress(pointer); }
    void TearDown() override
    {
        for (void* buffer : buffers_) {
            device().memory().release(buffer);
        }
        DeviceTest::TearDown();
    }

private:
    std::vector<void*> buffers_;
};

TEST_F(SensorDeviceEngineTest, StatusReportsTheAssistsOnlyWhenTheyAreFitted)
{
    EXPECT_EQ(readReg(fpga::kStatus1) & 0x3800, 0u);
    device().setHardwareAssists(true);
    EXPECT_EQ(readReg(fpga::kStatus1) & 0x3800, 0x3800u);
}

TEST_F(SensorDeviceEngineTest, DecimationHalvesALevelIntoTheNext)
{
    const uint32_t width = 14;  // not a multiple of 4: the pitch comes from length B
    const uint32_t height = 9;
    const std::vector<uint8_t> level0 = noise(width * height, 1);
    std::memcpy(sdramAt(0x1000, level0.size()), level0.data(), level0.size());
    writeReg(fpga::kImageProcessingSourceA, 0x1000 | 0x04000000);
    writeReg(fpga::kImageProcessingLengthA, ((height << 12) & ~0x3FFFu) | ((width / 2) & ~1u));
    writeReg(fpga::kImageProcessingSourceB, 0x8000 | 0x04000000);
    writeReg(fpga::kImageProcessingLengthB, (width % 4) / 2);
    writeReg(fpga::kImageProcessingControl, 1 | kStart);
    ASSERT_TRUE(done());
    const uint32_t outWidth = width / 4 * 2;
    const uint32_t outHeight = height / 4 * 2;
    std::vector<uint8_t> expected(outWidth * outHeight);
    engine::decimate2x2(level0.data(), width, expected.data(), static_cast<int32_t>(outWidth),
                        static_cast<int32_t>(outHeight));
    const uint8_t* out = sdramAt(0x8000, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(out, out + expected.size()), expected);
}

TEST_F(SensorDeviceEngineTest, FilterOfAWindowWritesGradientsAndTheirSum)
{
    const uint32_t levelWidth = 40;
    const std::vector<uint8_t> level = noise(levelWidth * 20, 2);
    std::memcpy(sdramAt(0x2000, level.size()), level.data(), level.size());
    const uint32_t x = 5, y = 3, width = 16, height = 10;
    auto* out = processorBuffer(width * height * 2 + 4);
    writeReg(fpga::kImageProcessingSourceA, bus(out));
    writeReg(fpga::kImageProcessingLengthA, (levelWidth - width) / 2);
    writeReg(fpga::kImageProcessingSourceB, (0x2000 | 0x02000000) + x + y * levelWidth);
    writeReg(fpga::kImageProcessingLengthB, lengthWord(width, height));
    writeReg(fpga::kImageProcessingRotationDx, engine::kVerticalGradient);
    writeReg(fpga::kImageProcessingRotationDy, 0x4000);
    writeReg(fpga::kImageProcessingControl, 2 | kStart);
    ASSERT_TRUE(done());
    std::vector<int16_t> expected(width * height);
    uint32_t sum = 0;
    engine::gradient3x3(engine::kVerticalGradient, level.data() + x + y * levelWidth, levelWidth, width, height,
                        expected.data(), sum);
    std::vector<int16_t> got(expected.size());
    std::memcpy(got.data(), out, got.size() * 2);
    uint32_t gotSum = 0;
    std::memcpy(&gotSum, out + got.size() * 2, 4);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotSum, sum);
}

// A level image whose pixels are pixel(x, y).
template <class Pixel>
std::vector<uint8_t> levelOf(uint32_t width, uint32_t height, Pixel pixel)
{
    std::vector<uint8_t> level(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            level[size_t{y} * width + x] = pixel(x, y);
        }
    }
    return level;
}

// Operation 11 writes the window's horizontal gradients and their absolute
// sum, then the vertical ones and theirs, and nothing past them. A step
// across the window shows the sign of the gradient that crosses it.
TEST_F(SensorDeviceEngineTest, SobelPairWritesBothGradientsWithTheirSums)
{
    const uint32_t levelWidth = 24, levelHeight = 16;
    const auto darkThenBrightColumns = [](uint32_t x, uint32_t) -> uint8_t { return x < 12 ? 20 : 180; };
    const auto brightThenDarkRows = [](uint32_t, uint32_t y) -> uint8_t { return y < 8 ? 200 : 30; };
    const struct {
        const char* name;
        std::vector<uint8_t> level;
        uint32_t x, y, width, height;
    } cases[] = {
        {"vertical edge", levelOf(levelWidth, levelHeight, darkThenBrightColumns), 4, 3, 16, 10},
        {"horizontal edge", levelOf(levelWidth, levelHeight, brightThenDarkRows), 2, 1, 20, 14},
        {"noise", noise(size_t{levelWidth} * levelHeight, 4), 1, 2, 22, 13},
        {"all border", noise(size_t{levelWidth} * levelHeight, 5), 6, 6, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(sdramAt(0x2000, c.level.size()), c.level.data(), c.level.size());
        const size_t pixels = size_t{c.width} * c.height;
        const size_t partBytes = pixels * 2 + 4;
        const size_t guardBytes = 8;
        auto* out = processorBuffer(2 * partBytes + guardBytes);
        std::memset(out, 0xEE, 2 * partBytes + guardBytes);
        writeReg(fpga::kImageProcessingSourceA, bus(out));
        writeReg(fpga::kImageProcessingLengthA, (levelWidth - c.width) / 2);
        writeReg(fpga::kImageProcessingSourceB, (0x2000 | 0x02000000) + c.x + c.y * levelWidth);
        writeReg(fpga::kImageProcessingLengthB, lengthWord(c.width, c.height));
        writeReg(fpga::kImageProcessingControl, 11 | kStart);
        ASSERT_TRUE(done());
        const uint8_t* window = c.level.data() + c.x + size_t{c.y} * levelWidth;
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
            std::vector<int16_t> expected(pixels, 0);
            uint32_t expectedSum = 0;
            for (uint32_t y = 1; y + 1 < c.height; ++y) {
                for (uint32_t x = 1; x + 1 < c.width; ++x) {
                    const int g = referenceSobel(window, levelWidth, static_cast<int32_t>(x),
                                                 static_cast<int32_t>(y), horizontal);
                    expected[size_t{y} * c.width + x] = static_cast<int16_t>(g);
                    expectedSum += static_cast<uint32_t>(std::abs(g));
                }
            }
            const uint8_t* part = out + (horizontal ? 0 : partBytes);
            std::vector<int16_t> got(pixels);
            std::memcpy(got.data(), part, pixels * 2);
            uint32_t gotSum = 0;
            std::memcpy(&gotSum, part + pixels * 2, 4);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(gotSum, expectedSum);
        }
        EXPECT_EQ(std::vector<uint8_t>(out + 2 * partBytes, out + 2 * partBytes + guardBytes),
                  std::vector<uint8_t>(guardBytes, 0xEE))
            << "written past the output";
        writeReg(fpga::kInterruptClear, 1u << kDone);
        writeReg(fpga::kInterruptClear, 0);
    }
}

TEST_F(SensorDeviceEngineTest, RotationSamplesEachFifoLineAndCompletesOnTheMarkedOne)
{
    const uint32_t pitch = 32;
    const std::vector<uint8_t> level = noise(pitch * 24, 3);
    std::memcpy(sdramAt(0x3000, level.size()), level.data(), level.size());
    auto* out = processorBuffer(64);
    const int32_t dx = 0x3000;   // 0.75
    const int32_t dy = -0x1200;  // negative steps arrive as two's complement
    writeReg(fpga::kImageProcessingSourceA, bus(out));
    writeReg(fpga::kImageProcessingRotationDx, static_cast<uint32_t>(dx));
    writeReg(fpga::kImageProcessingRotationDy, static_cast<uint32_t>(dy));
    writeReg(fpga::kImageProcessingSourceB, 0x3000 | 0x02000000);
    writeReg(fpga::kImageProcessingLengthB, pitch);
    writeReg(fpga::kImageProcessingControl, 5 | kStart);
    struct Line {
        int32_t x, y;
        uint32_t count;
    };
    const Line lines[] = {{0x8A00, 0x4F000, 10}, {0x10000, 0x50000, 12}, {0x2000, 0x40000, 200}};
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < 3; ++i) {
        const Line& l = lines[i];
        writeReg(fpga::kImageProcessingInFifo,
                 (i == 2 ? 0x80000000u : 0) | ((l.count >> 7) & 0x3F) << 25 | static_cast<uint32_t>(l.x));
        EXPECT_FALSE(done());
        writeReg(fpga::kImageProcessingInFifo, (l.count & 0x7F) << 25 | static_cast<uint32_t>(l.y));
        std::vector<uint8_t> samples(l.count);
        engine::sampleLine(level.data(), pitch, pitch, 24, l.x, l.y, dx, dy, l.count, false, samples.data());
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    EXPECT_TRUE(done());
    EXPECT_EQ(std::vector<uint8_t>(out, out + 22), std::vector<uint8_t>(expected.begin(), expected.begin() + 22));
    // The third line runs off the 64-byte buffer's end in the arena: the
    // engine writes where the firmware points it, so the firmware bounds it.
    EXPECT_TRUE(device().fifoWords().empty());
}

TEST_F(SensorDeviceEngineTest, DistanceMapFromAReversedSeedEqualsTheSoftwareMap)
{
    const int32_t width = 20, height = 12;  // the length word holds even widths only
    const int32_t W = width + 2, H = height + 2;
    std::vector<int16_t> edges(static_cast<size_t>(width) * height, 0);
    edges[3 * width + 4] = 1;
    edges[10 * width + 17] = 9;
    edges[6 * width + 19] = 2;
    // The seed as the firmware lays it out: padded, last pixel first.
    std::vector<uint8_t> padded(static_cast<size_t>(W) * H);
    engine::chamferSeed(edges.data(), width, height, padded.data());
    const uint32_t seed = 0x140000;
    uint8_t* s = sdramAt(seed, padded.size());
    std::copy(padded.rbegin(), padded.rend(), s);
    auto* out = processorBuffer(edges.size());

    writeReg(fpga::kImageProcessingSourceA, 0);
    writeReg(fpga::kImageProcessingScaling, seed);
    writeReg(fpga::kImageProcessingSourceB, kFpgaSdramBase + seed);
    writeReg(fpga::kImageProcessingLengthB, lengthWord(W, H));
    writeReg(fpga::kImageProcessingRotationDx, 0x0C718000);
    writeReg(fpga::kImageProcessingRotationDy, 250);
    writeReg(fpga::kImageProcessingControl, 0x602 | kStart);
    ASSERT_TRUE(done());
    writeReg(fpga::kInterruptClear, 1u << kDone);
    writeReg(fpga::kInterruptClear, 0);
    ASSERT_FALSE(done());

    const uint32_t target = 0x200000;
    writeReg(fpga::kImageProcessingSourceB, kFpgaSdramBase + seed + static_cast<uint32_t>(W * (H - 1)));
    writeReg(fpga::kImageProcessingLengthB, lengthWord(W, H - 1));
    writeReg(fpga::kImageProcessingRotationDy, 0x40FA);
    writeReg(fpga::kImageProcessingSourceA, bus(out));
    writeReg(fpga::kImageProcessingScaling, target);
    writeReg(fpga::kImageProcessingControl, 0x402 | kStart);
    ASSERT_TRUE(done());

    std::vector<uint8_t> scratch(padded.size());
    std::vector<uint8_t> expected(edges.size());
    engine::chamferDistanceMap(edges.data(), width, height, scratch.data(), expected.data());
    EXPECT_EQ(std::vector<uint8_t>(out, out + expected.size()), expected);
    const uint8_t* inSdram = sdramAt(target, expected.size());
    EXPECT_EQ(std::vector<uint8_t>(inSdram, inSdram + expected.size()), expected);
}

TEST_F(SensorDeviceEngineTest, BayerConversionWritesPlanesThenGreyIntoLevelZero)
{
    const uint32_t width = 12, height = 6;
    const size_t size = width * height;
    const std::vector<uint8_t> mosaic = noise(size, 4);
    std::memcpy(sdramAt(0x50000, size), mosaic.data(), size);
    auto* planes = processorBuffer(3 * size);
    auto* grey = processorBuffer(size);
    writeReg(fpga::kImageProcessingSourceA, bus(planes));
    writeReg(fpga::kImageProcessingLengthA, 0);
    writeReg(fpga::kImageProcessingSourceB, 0x50000 | 0x02000000);
    writeReg(fpga::kImageProcessingLengthB, lengthWord(width, height));
    writeReg(fpga::kImageProcessingRotationDx, 1 | 4);
    writeReg(fpga::kImageProcessingControl, 12 | kStart);
    ASSERT_TRUE(done());
    writeReg(fpga::kImageProcessingSourceA, bus(grey));
    writeReg(fpga::kImageProcessingRotationDx, 1 | 8);
    writeReg(fpga::kImageProcessingScaling, 0x60000);
    writeReg(fpga::kImageProcessingControl, 0x40C | kStart);

    std::vector<uint8_t> expectedPlanes(3 * size);
    std::vector<uint8_t> expectedGrey(size);
    engine::bayerToPlanes(mosaic.data(), width, height, 1, expectedPlanes.data(), expectedGrey.data());
    EXPECT_EQ(std::vector<uint8_t>(planes, planes + 3 * size), expectedPlanes);
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + size), expectedGrey);
    const uint8_t* level0 = sdramAt(0x60000, size);
    EXPECT_EQ(std::vector<uint8_t>(level0, level0 + size), expectedGrey);
}

// The streak engine: a segment word (offset | length << 21) per segment, a
// word 0 ends the batch; one word per run of selected pixels comes back
// (segment index << 22 | first << 11 | last, columns from the segment's start).
TEST_F(SensorDeviceEngineTest, StreaksAreTheSelectedRunsOfEachSegment)
{
    const uint32_t width = 200;
    std::vector<uint8_t> image(width * 4, 80);
    for (uint32_t x = 101; x <= 105; ++x) {
        image[3 * width + x] = 10;  // segment 3 starts at column 100
    }
    image[2 * width + 7] = 130;
    image[2 * width + 8] = 255;
    std::memcpy(sdramAt(0x2000, image.size()), image.data(), image.size());
    const auto segment = [&](uint32_t row, uint32_t first, uint32_t last) {
        return (row * width + first) | (last - first + 1) << 21;
    };
    struct Case {
        uint32_t thresholds;
        std::vector<uint32_t> expected;
    };
    const std::vector<Case> cases = {
        // Dark: v <= 60; segment 2 (row 2) is all above it.
        {60u << 8, {0x00C00805u}},
        // Band 100 < v <= 200 (bit 16): only the pixel of 130.
        {100u << 8 | 200u | 0x10000u, {2u << 22 | 7u << 11 | 7u}},
        // Band 40 < v <= 255: whole segments 0 and 1, row 2 in full, row 3 around the dark run.
        {40u << 8 | 255u | 0x10000u,
         {0u << 22 | 0u << 11 | 9u, 1u << 22 | 0u << 11 | 19u, 2u << 22 | 0u << 11 | 29u,
          3u << 22 | 0u << 11 | 0u, 3u << 22 | 6u << 11 | 9u}},
    };
    for (const Case& c : cases) {
        writeReg(fpga::kImageProcessingSourceB, 0x2000 | 0x02000000);
        writeReg(fpga::kImageProcessingRotationDx, c.thresholds);
        writeReg(fpga::kImageProcessingControl, 13 | kStart);
        for (const uint32_t word : {segment(0, 5, 14), segment(1, 0, 19), segment(2, 0, 29), segment(3, 100, 109)}) {
            writeReg(fpga::kImageProcessingInFifo, word);
        }
        EXPECT_FALSE(done()) << "the batch ends with its word 0";
        writeReg(fpga::kImageProcessingInFifo, 0);
        ASSERT_TRUE(done());
        std::vector<uint32_t> got;
        while (readReg(fpga::kStatus1) & (1u << 14)) {
            got.push_back(readReg(fpga::kImageProcessingResult));
        }
        EXPECT_EQ(got, c.expected) << std::hex << c.thresholds;
        writeReg(fpga::kInterruptClear, 1u << kDone);
        writeReg(fpga::kInterruptClear, 0);
    }
}

}  // namespace sensorhw::test::sensor_device_engine_test

namespace sensorhw::test::sensor_device_engine_test {

// A comferr batch whose distances add up past 16 bits reports 0xFFFF, not
// the sum modulo 65536 (which would make a poor placement look good).
TEST_F(SensorDeviceEngineTest, ComferrSumsSaturateInTheirSixteenBitField)
{
    const uint32_t points = 1022;
    std::vector<uint16_t> words(points, 0);  // every point at the location itself
    std::memcpy(sdramAt(0x1000, points * 2), words.data(), points * 2);
    std::memset(sdramAt(0x9000, 64), 250, 64);  // an 8x8 map of far pixels
    auto* out = processorBuffer(4);
    writeReg(fpga::kImageProcessingSourceA, 0x1000 | 0x02000000);
    writeReg(fpga::kImageProcessingLengthA, points);
    writeReg(fpga::kImageProcessingSourceB, 0x9000 | 0x02000000);
    writeReg(fpga::kImageProcessingLengthB, 8 | 8 << 11);
    writeReg(fpga::kCpuPointer, bus(out));
    writeReg(fpga::kImageProcessingScaling, 256);
    writeReg(fpga::kComferrLocations, 0x80000000u | 3 | 3 << 11);
    writeReg(fpga::kComferrLocations + 4, 512);
    writeReg(fpga::kImageProcessingControl, 4 | kStart);
    ASSERT_TRUE(done());
    uint32_t result = 0;
    std::memcpy(&result, out, 4);
    EXPECT_EQ(result, 0x8000FFFFu);
}

}  // namespace sensorhw::test::sensor_device_engine_test

namespace sensorhw::test::sensor_device_engine_test {

// A correlation template in SDRAM at 0x8000: three rows of five pixels,
// each row closed by 255 to an even length, one span word per row.
struct ThreeRowTemplate {
    explicit ThreeRowTemplate(uint32_t pitch)
    {
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t col = 0; col < 5; ++col) {
                stream.push_back(static_cast<uint8_t>(40 + 30 * row + 7 * col));
            }
            stream.push_back(255);
            spans.push_back(3u << 20 | row * pitch / 2);
        }
        std::memcpy(sdramAt(0x8000, stream.size()), stream.data(), stream.size());
    }
    // Loads it as the facade does: the span words into the emptied input
    // FIFO, the last one marked, then source B and length B.
    void load() const
    {
        writeReg(fpga::kImageProcessingControl, 0x20);
        writeReg(fpga::kImageProcessingControl, 0);
        for (size_t i = 0; i < spans.size(); ++i) {
            writeReg(fpga::kImageProcessingInFifo, spans[i] | (i + 1 == spans.size() ? 0x80000000u : 0));
        }
        writeReg(fpga::kImageProcessingSourceB, 0x8000 | 0x02000000);
        writeReg(fpga::kImageProcessingLengthB, static_cast<uint32_t>(stream.size()) / 2);
    }
    std::vector<uint8_t> stream;
    std::vector<uint32_t> spans;
};

// The correlator reads its template's span words out of the input FIFO, so
// the FIFO is empty when the run ends and a later FIFO user (an image copy)
// finds it so; a restore pulse gives the same words to the next run.
TEST_F(SensorDeviceEngineTest, TheCorrelatorEmptiesTheFifoAndARestoreRefillsIt)
{
    constexpr uint32_t kPitch = 64;
    constexpr uint32_t kNotEmpty = 1u << 15;
    const std::vector<uint8_t> image = noise(kPitch * 8, 21);
    std::memcpy(sdramAt(0x4000, image.size()), image.data(), image.size());
    const ThreeRowTemplate tmpl(kPitch);
    const std::vector<uint8_t>& stream = tmpl.stream;
    const std::vector<uint32_t>& spans = tmpl.spans;
    uint32_t expected[7] = {};
    engine::spanCorrelation(image.data() + kPitch + 2, spans.data(), spans.size(), stream.data(), expected);

    tmpl.load();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        for (int pulse = 0; run > 0 && pulse < run; ++pulse) {
            writeReg(fpga::kImageProcessingControl, 0x10);
            writeReg(fpga::kImageProcessingControl, 0);
        }
        if (run > 0) {
            ASSERT_EQ(device().fifoWords().size(), spans.size()) << "restored once, however often pulsed";
        }
        writeReg(fpga::kImageProcessingSourceA, (0x4000 + kPitch + 2) | 0x02000000);
        writeReg(fpga::kImageProcessingControl, 10 | kStart);
        EXPECT_EQ(readReg(fpga::kStatus1) & kNotEmpty, 0u);
        for (const uint32_t word : expected) {
            EXPECT_EQ(readReg(fpga::kImageProcessingResult), word);
        }
    }
    // A reset forgets the template: a restore then brings nothing back.
    writeReg(fpga::kImageProcessingControl, 0x20);
    writeReg(fpga::kImageProcessingControl, 0x10);
    EXPECT_TRUE(device().fifoWords().empty());
}

}  // namespace sensorhw::test::sensor_device_engine_test

namespace sensorhw::test::sensor_device_engine_test {

// With a run count, one start correlates several pairs of positions, a step
// apart, into processor memory: each pair's words those of a single run
// there, nothing in the output FIFO, the template's span words read as by
// one run. With a row count too, it correlates such rows a pitch apart,
// their words row after row; 0 or 1 row is the one row. The counts serve
// the start that follows them only, a start of a stalled engine included:
// the next start without a count gives its words to the output FIFO again.
TEST_F(SensorDeviceEngineTest, ARunCountCorrelatesSeveralPairsIntoProcessorMemory)
{
    constexpr uint32_t kPitch = 64;
    constexpr uint32_t kOutputWaiting = 1u << 14;
    const std::vector<uint8_t> image = noise(kPitch * 8, 27);
    std::memcpy(sdramAt(0x4000, image.size()), image.data(), image.size());
    const ThreeRowTemplate tmpl(kPitch);
    tmpl.load();
    const auto start = [](uint32_t first) {
        writeReg(fpga::kInterruptClear, 1u << kDone);
        writeReg(fpga::kInterruptClear, 0);
        writeReg(fpga::kImageProcessingSourceA, (0x4000 + first) | 0x02000000);
        writeReg(fpga::kImageProcessingControl, 10 | kStart);
    };
    const auto restore = [] {
        writeReg(fpga::kImageProcessingControl, 0x10);
        writeReg(fpga::kImageProcessingControl, 0);
    };
    struct Case {
        uint32_t first, pairs, step, rows, pitch;
    };
    // The fifth case has more pairs than the engine carries its pixel sums
    // over; a pitch other than the image's skips the rows between.
    for (const Case c : {Case{kPitch + 1, 1, 2, 0, 0}, Case{kPitch, 20, 2, 0, 0}, Case{2 * kPitch + 3, 12, 4, 0, 0},
                         Case{5, 6, 9, 0, 0}, Case{0, 300, 1, 0, 0}, Case{7, 5, 3, 1, kPitch},
                         Case{kPitch + 1, 10, 2, 4, kPitch}, Case{2, 3, 5, 3, 2 * kPitch + 1},
                         Case{9, 1, 0, 5, kPitch}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows " << c.pitch << " apart of " << c.pairs << " pairs, step "
                                        << c.step);
        const uint32_t rows = std::max(c.rows, 1u);
        std::vector<uint32_t> expected(7 * c.pairs * rows);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t p = 0; p < c.pairs; ++p) {
                engine::spanCorrelation(image.data() + c.first + r * c.pitch + p * c.step, tmpl.spans.data(),
                                        tmpl.spans.size(), tmpl.stream.data(), &expected[7 * (r * c.pairs + p)]);
            }
        }
        uint8_t* out = processorBuffer(expected.size() * 4);
        std::fill(out, out + expected.size() * 4, 0xEE);
        writeReg(fpga::kCpuPointer, bus(out));
        writeReg(fpga::kCorrelationRuns, c.pairs | c.step << 16);
        writeReg(fpga::kCorrelationRows, c.rows | c.pitch << 16);
        start(c.first);
        EXPECT_TRUE(done());
        std::vector<uint32_t> got(expected.size());
        std::memcpy(got.data(), out, expected.size() * 4);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(readReg(fpga::kStatus1) & kOutputWaiting, 0u);
        EXPECT_TRUE(device().fifoWords().empty());
        EXPECT_EQ(readReg(fpga::kCorrelationRuns), 0u) << "the start takes the count";
        EXPECT_EQ(readReg(fpga::kCorrelationRows), 0u) << "the start takes the rows";
        restore();
    }

    uint32_t single[7] = {};
    engine::spanCorrelation(image.data() + kPitch, tmpl.spans.data(), tmpl.spans.size(), tmpl.stream.data(), single);
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "the counted start stalled" : "after a counted start");
        if (stalled) {
            device().setEngineStalled(true);
            writeReg(fpga::kCorrelationRuns, 3 | 2 << 16);
            start(0);
            device().setEngineStalled(false);
        }
        start(kPitch);
        for (const uint32_t word : single) {
            EXPECT_EQ(readReg(fpga::kImageProcessingResult), word);
        }
        EXPECT_EQ(readReg(fpga::kStatus1) & kOutputWaiting, 0u);
        restore();
    }
}

}  // namespace sensorhw::test::sensor_device_engine_test

namespace sensorhw::test::sensor_device_engine_test {

// A start whose rectangle reads past the end of SDRAM, in its last row or
// its last pair, is refused whole as such a run is: every word 0. The same
// start a row or a pair smaller reads up to SDRAM's last byte and is correlated.
TEST_F(SensorDeviceEngineTest, ARectangleReachingPastSdramIsRefusedWhole)
{
    constexpr uint32_t kPitch = 64;
    const ThreeRowTemplate tmpl(kPitch);
    const size_t extent = engine::spanExtent(tmpl.spans.data(), tmpl.spans.size());
    const std::vector<uint8_t> tail = noise(8 * kPitch, 31);
    const uint32_t tailStart = kFpgaSdramSize - static_cast<uint32_t>(tail.size());
    std::memcpy(sdramAt(tailStart, tail.size()), tail.data(), tail.size());
    struct Case {
        uint32_t pairs, step, rows;
        bool fits;
    };
    // The first position is placed so that 3 rows of 4 pairs, 3 bytes apart,
    // just fit, as does one row of 46 pairs.
    const uint32_t first = kFpgaSdramSize - static_cast<uint32_t>(extent) - 2 * kPitch - 3 * 3;
    for (const Case c : {Case{4, 3, 3, true}, Case{4, 3, 4, false}, Case{5, 3, 3, false}, Case{46, 3, 1, true},
                         Case{47, 3, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.pairs << " pairs");
        std::vector<uint32_t> expected(7 * c.pairs * c.rows, 0);
        for (uint32_t r = 0; c.fits && r < c.rows; ++r) {
            for (uint32_t p = 0; p < c.pairs; ++p) {
                engine::spanCorrelation(tail.data() + (first - tailStart) + r * kPitch + p * c.step,
                                        tmpl.spans.data(), tmpl.spans.size(), tmpl.stream.data(),
                                        &expected[7 * (r * c.pairs + p)]);
            }
        }
        tmpl.load();
        uint8_t* out = processorBuffer(expected.size() * 4);
        std::fill(out, out + expected.size() * 4, 0xEE);
        writeReg(fpga::kCpuPointer, bus(out));
        writeReg(fpga::kCorrelationRuns, c.pairs | c.step << 16);
        writeReg(fpga::kCorrelationRows, c.rows | kPitch << 16);
        writeReg(fpga::kInterruptClear, 1u << kDone);
        writeReg(fpga::kInterruptClear, 0);
        writeReg(fpga::kImageProcessingSourceA, first | 0x02000000);
        writeReg(fpga::kImageProcessingControl, 10 | kStart);
        EXPECT_TRUE(done());
        std::vector<uint32_t> got(expected.size());
        std::memcpy(got.data(), out, expected.size() * 4);
        EXPECT_EQ(got, expected);
    }
}

// Correlation runs at successive positions whose output words are left
// unread: more words than the output ring holds, each run's seven distinct.
class CorrelationBacklog : public SensorDeviceEngineTest {
protected:
    static constexpr uint32_t kPitch = 512;
    static constexpr int kRuns = 200;

    void runAll()
    {
        const std::vector<uint8_t> image = noise(kPitch * 4, 33);
        std::memcpy(sdramAt(0x4000, image.size()), image.data(), image.size());
        const std::vector<uint8_t> stream = {90, 30, 200, 255, 17, 120, 64, 255};
        const std::vector<uint32_t> spans = {2u << 20, 2u << 20 | kPitch / 2};
        std::memcpy(sdramAt(0x8000, stream.size()), stream.data(), stream.size());
        writeReg(fpga::kImageProcessingControl, 0x20);
        writeReg(fpga::kImageProcessingControl, 0);
        writeReg(fpga::kImageProcessingInFifo, spans[0]);
        writeReg(fpga::kImageProcessingInFifo, spans[1] | 0x80000000u);
        writeReg(fpga::kImageProcessingSourceB, 0x8000 | 0x02000000);
        writeReg(fpga::kImageProcessingLengthB, static_cast<uint32_t>(stream.size()) / 2);
        for (uint32_t run = 0; run < kRuns; ++run) {
            uint32_t words[7] = {};
            engine::spanCorrelation(image.data() + 2 * run, spans.data(), spans.size(), stream.data(), words);
            expected.insert(expected.end(), std::begin(words), std::end(words));
            writeReg(fpga::kImageProcessingControl, 0x10);
            writeReg(fpga::kImageProcessingControl, 0);
            writeReg(fpga::kImageProcessingSourceA, (0x4000 + 2 * run) | 0x02000000);
            writeReg(fpga::kImageProcessingControl, 10 | kStart);
        }
    }
    static bool outputWaiting() { return (readReg(fpga::kStatus1) & (1u << 14)) != 0; }

    std::vector<uint32_t> expected;
};

TEST_F(CorrelationBacklog, AllWordsComeInOrderThenTheOutputReadsEmpty)
{
    runAll();
    std::vector<uint32_t> got;
    while (outputWaiting() && got.size() <= expected.size()) {
        got.push_back(readReg(fpga::kImageProcessingResult));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(readReg(fpga::kImageProcessingResult), 0u);
}

TEST_F(CorrelationBacklog, AnFpgaResetDropsTheWaitingWords)
{
    runAll();
    ASSERT_TRUE(outputWaiting());
    writeReg(fpga::kControl1, 0x80000000u);
    writeReg(fpga::kControl1, 0);
    EXPECT_FALSE(outputWaiting());
    EXPECT_EQ(readReg(fpga::kImageProcessingResult), 0u);
}

// Readers on several threads share the words out: none is lost or read twice.
TEST_F(CorrelationBacklog, ConcurrentReadersTakeEachWordOnce)
{
    runAll();
    constexpr int kReaders = 4;
    std::vector<std::vector<uint32_t>> taken(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&taken, r, limit = expected.size()] {
            while (outputWaiting() && taken[r].size() <= limit) {
                taken[r].push_back(readReg(fpga::kImageProcessingResult));
            }
        });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    std::multiset<uint32_t> all;
    for (const std::vector<uint32_t>& words : taken) {
        all.insert(words.begin(), words.end());
    }
    // A reader that saw the bit just before another took the last word reads 0.
    while (all.count(0) > static_cast<size_t>(std::count(expected.begin(), expected.end(), 0u))) {
        all.erase(all.find(0));
    }
    EXPECT_EQ(all, std::multiset<uint32_t>(expected.begin(), expected.end()));
}

}  // namespace sensorhw::test::sensor_device_engine_test

namespace sensorhw::test::sensor_device_engine_test {

// A restored template is read as a freshly loaded one would be: a shorter
// length B leaves its last span in the FIFO, and a template that ran dry
// takes the span words written after the restore as well.
TEST_F(SensorDeviceEngineTest, ARestoredTemplateIsReadAsAFreshLoadWouldBe)
{
    constexpr uint32_t kPitch = 64;
    const std::vector<uint8_t> image = noise(kPitch * 8, 41);
    std::memcpy(sdramAt(0x4000, image.size()), image.data(), image.size());
    const ThreeRowTemplate tmpl(kPitch);
    const std::vector<uint8_t>& stream = tmpl.stream;
    const std::vector<uint32_t>& spans = tmpl.spans;
    const auto sumsOf = [&](size_t spanCount) {
        std::vector<uint32_t> words(7);
        engine::spanCorrelation(image.data() + 3, spans.data(), spanCount, stream.data(), words.data());
        return words;
    };
    const auto run = [&] {
        writeReg(fpga::kImageProcessingSourceA, (0x4000 + 3) | 0x02000000);
        writeReg(fpga::kImageProcessingControl, 10 | kStart);
        std::vector<uint32_t> words;
        for (int i = 0; i < 7; ++i) {
            words.push_back(readReg(fpga::kImageProcessingResult));
        }
        return words;
    };
    const auto restore = [] {
        writeReg(fpga::kImageProcessingControl, 0x10);
        writeReg(fpga::kImageProcessingControl, 0);
    };
    struct Case {
        const char* name;
        size_t loaded;         // span words in the FIFO for the first run (the last of them marked when all 3)
        uint32_t secondLength; // length B of the second run, in 16-bit words
        bool appendRest;       // the missing span words are written after the restore
        size_t secondSpans;    // spans the second run reads
        size_t leftInFifo;     // words it leaves there
    };
    for (const Case& c : {Case{"same template", 3, 9, false, 3, 0}, Case{"length B shortened", 3, 6, false, 2, 1},
                          Case{"ran dry, then more words", 2, 9, true, 3, 0}}) {
        SCOPED_TRACE(c.name);
        writeReg(fpga::kImageProcessingControl, 0x20);
        writeReg(fpga::kImageProcessingControl, 0);
        for (size_t i = 0; i < c.loaded; ++i) {
            writeReg(fpga::kImageProcessingInFifo, spans[i] | (i + 1 == spans.size() ? 0x80000000u : 0));
        }
        writeReg(fpga::kImageProcessingSourceB, 0x8000 | 0x02000000);
        writeReg(fpga::kImageProcessingLengthB, 9);
        EXPECT_EQ(run(), sumsOf(c.loaded));
        restore();
        EXPECT_NE(readReg(fpga::kStatus1) & (1u << 15), 0u) << "restored words count as waiting";
        for (size_t i = c.loaded; c.appendRest && i < spans.size(); ++i) {
            writeReg(fpga::kImageProcessingInFifo, spans[i] | (i + 1 == spans.size() ? 0x80000000u : 0));
        }
        writeReg(fpga::kImageProcessingLengthB, c.secondLength);
        EXPECT_EQ(run(), sumsOf(c.secondSpans));
        EXPECT_EQ(device().fifoWords().size(), c.leftInFifo);
    }
}

}  // namespace sensorhw::test::sensor_device_engine_test
