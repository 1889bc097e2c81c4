// The engine's arithmetic against independent references: a Sobel by
// kernel tables, a brute-force 3-4 chamfer over all edge pixels, the 2x2 mean
// and the quarter-pixel rules, the FIFO line words, the Bayer cases worked by
// hand and the Bayer rules pixel by pixel, and the correlator's sums in 64
// bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SensorHwTestSupport.h"
#include "sensorhw/ImageEngine.h"

namespace sensorhw::engine::image_engine_test {

std::vector<uint8_t> noise(int32_t width, int32_t height, uint32_t seed)
{
    return test::noise(static_cast<size_t>(width) * height, seed);
}

TEST(ImageEngineTest, GradientsMatchAnIndependentSobelOnInnerPixelsAndZeroBorders)
{
    const int32_t pitch = 23;
    const int32_t width = 19;
    const int32_t height = 13;
    const std::vector<uint8_t> image = noise(pitch, height, 7);
    for (const bool horizontal : {true, false}) {
        std::vector<int16_t> out(static_cast<size_t>(width) * height, 99);
        uint32_t sum = 0;
        ASSERT_TRUE(gradient3x3(horizontal ? kHorizontalGradient : kVerticalGradient, image.data(), pitch, width,
                                height, out.data(), sum));
        uint32_t expectedSum = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                const int expected = border ? 0 : test::referenceSobel(image.data(), pitch, x, y, horizontal);
                expectedSum += static_cast<uint32_t>(std::abs(expected));
                ASSERT_EQ(out[static_cast<size_t>(y) * width + x], expected) << x << "," << y << " h=" << horizontal;
            }
        }
        EXPECT_EQ(sum, expectedSum);
    }
}

TEST(ImageEngineTest, GradientOfAVerticalStepAndAnUnknownCode)
{
    const int32_t width = 6;
    const int32_t height = 4;
    std::vector<uint8_t> image(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image[static_cast<size_t>(y) * width + x] = x < 3 ? 10 : 20;
        }
    }
    std::vector<int16_t> out(image.size());
    uint32_t sum = 0;
    ASSERT_TRUE(gradient3x3(kHorizontalGradient, image.data(), width, width, height, out.data(), sum));
    const std::vector<int16_t> row = {0, 0, 40, 40, 0, 0};
    EXPECT_EQ(std::vector<int16_t>(out.begin() + width, out.begin() + 2 * width), row);
    EXPECT_EQ(sum, 40u * 2 * 2);
    EXPECT_FALSE(gradient3x3(0, image.data(), width, width, height, out.data(), sum));
}

// The 3-4 chamfer distance from the nearest edge pixel, straight from its
// definition: 3 per straight and 4 per diagonal step, capped at 250.
std::vector<uint8_t> bruteForceChamfer(const std::vector<int16_t>& edges, int32_t width, int32_t height)
{
    std::vector<uint8_t> map(edges.size(), kChamferFar);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int best = kChamferFar;
            for (int32_t ey = 0; ey < height; ++ey) {
                for (int32_t ex = 0; ex < width; ++ex) {
                    if (edges[static_cast<size_t>(ey) * width + ex] > 0) {
                        const int dx = std::abs(ex - x);
                        const int dy = std::abs(ey - y);
                        best = std::min(best, 3 * std::max(dx, dy) + std::min(dx, dy));
                    }
                }
            }
            map[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(best);
        }
    }
    return map;
}

std::vector<uint8_t> chamfer(const std::vector<int16_t>& edges, int32_t width, int32_t height)
{
    std::vector<uint8_t> scratch(static_cast<size_t>(width + 2) * (height + 2));
    std::vector<uint8_t> out(edges.size());
    chamferDistanceMap(edges.data(), width, height, scratch.data(), out.data());
    return out;
}

TEST(ImageEngineTest, ChamferMapEqualsABruteForceChamfer)
{
    struct Case {
        int32_t width;
        int32_t height;
        int permille;  // edge density; negative values are non-edges too
    };
    for (const Case c : {Case{31, 17, 20}, Case{7, 40, 60}, Case{120, 9, 3}, Case{100, 100, 1}}) {
        std::vector<int16_t> edges(static_cast<size_t>(c.width) * c.height);
        uint32_t seed = static_cast<uint32_t>(c.width * 31 + c.height);
        for (int16_t& e : edges) {
            seed = seed * 1664525u + 1013904223u;
            const int roll = static_cast<int>(seed >> 22);  // 0-1023
            e = roll < c.permille ? static_cast<int16_t>(1 + roll) : static_cast<int16_t>(-roll);
        }
        EXPECT_EQ(chamfer(edges, c.width, c.height), bruteForceChamfer(edges, c.width, c.height))
            << c.width << "x" << c.height;
    }
}

TEST(ImageEngineTest, ChamferAroundOneEdgePixelAndWithoutEdges)
{
    std::vector<int16_t> edges(49, 0);
    edges[3 * 7 + 3] = 5;
    const std::vector<uint8_t> map = chamfer(edges, 7, 7);
    EXPECT_EQ(std::vector<uint8_t>(map.begin() + 21, map.begin() + 28), (std::vector<uint8_t>{9, 6, 3, 0, 3, 6, 9}));
    EXPECT_EQ(map[2 * 7 + 2], 4);
    EXPECT_EQ(map[1 * 7 + 1], 8);
    EXPECT_EQ(map[1 * 7 + 2], 7);  // a knight's move
    const std::vector<uint8_t> none = chamfer(std::vector<int16_t>(30, 0), 6, 5);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t v) { return v == kChamferFar; }));
}

TEST(ImageEngineTest, DecimationIsTheTruncatedMeanWithTheSourcePitch)
{
    // Widths below 16, of whole 16-column blocks and of blocks with a tail.
    for (const int32_t width : {4, 16, 37}) {
        SCOPED_TRACE(width);
        const int32_t height = 3;
        const size_t pitch = 2 * static_cast<size_t>(width) + 3;
        const std::vector<uint8_t> source = noise(static_cast<int32_t>(pitch), 2 * height, 3);
        std::vector<uint8_t> out(static_cast<size_t>(width) * height);
        decimate2x2(source.data(), pitch, out.data(), width, height);
        const auto at = [&](int32_t y, int32_t x) { return source[static_cast<size_t>(y) * pitch + x]; };
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                const int sum = at(2 * r, 2 * c) + at(2 * r, 2 * c + 1) + at(2 * r + 1, 2 * c) + at(2 * r + 1, 2 * c + 1);
                ASSERT_EQ(out[static_cast<size_t>(r) * width + c], sum / 4) << "row " << r << " column " << c;
            }
        }
    }
    // Sums one short of the next multiple of four, in every column of a block
    // and its tail: 255 + 255 + 255 + 254 = 1019 gives 254.
    const int32_t width = 20;
    std::vector<uint8_t> rows(2 * static_cast<size_t>(width) * 2, 255);
    for (int32_t c = 0; c < width; ++c) {
        rows[2 * static_cast<size_t>(width) + 2 * c + 1] = 254;
    }
    std::vector<uint8_t> out(width);
    decimate2x2(rows.data(), 2 * static_cast<size_t>(width), out.data(), width, 1);
    EXPECT_EQ(out, std::vector<uint8_t>(width, 254));
}

TEST(ImageEngineTest, QuarterPixelSamplingSnapsFractionsAndMasks)
{
    // Columns 10, 50; the row below 90, 130: a sample at fraction f across the
    // row is 10 + 40 f with f snapped to quarters.
    const uint8_t image[] = {10, 50, 90, 130};
    struct Case {
        int32_t fx;
        int expected;
    };
    for (const Case c : {Case{0, 10}, Case{0x7FF, 10}, Case{0x800, 20}, Case{0x17FF, 20}, Case{0x1800, 30},
                         Case{0x2000, 30}, Case{0x3800, 50}}) {
        EXPECT_EQ(sampleQuarterPixel(image, 2, c.fx, 0, false), c.expected) << std::hex << c.fx;
    }
    EXPECT_EQ(sampleQuarterPixel(image, 2, 0x2000, 0x2000, false), 70);
    // Values between two levels round half up: a quarter of the way from 10
    // to 52 is 20.5, given as 21, three quarters 41.5, given as 42, and a
    // quarter both ways 25.75, given as 26.
    const uint8_t uneven[] = {10, 52, 52, 10};
    struct Rounded {
        int32_t x, y;
        int expected;
    };
    for (const Rounded c : {Rounded{0x1000, 0, 21}, Rounded{0x3000, 0, 42}, Rounded{0, 0x1000, 21},
                            Rounded{0x1000, 0x1000, 26}, Rounded{0x2000, 0, 31}}) {
        EXPECT_EQ(sampleQuarterPixel(uneven, 2, c.x, c.y, false), c.expected) << std::hex << c.x << ", " << c.y;
    }
    const uint8_t holed[] = {10, 50, 0, 130};
    EXPECT_EQ(sampleQuarterPixel(holed, 2, 0x2000, 0, true), 0);
    EXPECT_NE(sampleQuarterPixel(holed, 2, 0x2000, 0, false), 0);
}

TEST(ImageEngineTest, FifoLinesCarryThirteenBitCounts)
{
    // The count's bits 7-12 in bits 25-30 of the first word, its bits 0-6 in
    // bits 25-31 of the second; bit 31 of the first marks the last line.
    struct Case {
        uint32_t first, second, count;
    };
    const Case cases[] = {
        {0x00000000, 0xFE000000, 127},
        {0x02000000, 0x00000000, 128},
        {0x3E000000, 0xFE000000, 4095},
        {0x40000000, 0x00000000, 4096},
        {0xC0000000, 0x08000000, 4100},
        {0x7E000000, 0xFE000000, 8191},
    };
    for (const Case& c : cases) {
        const FifoLine line = decodeLine(c.first | 0x01234567, c.second | 0x00ABCDEF);
        EXPECT_EQ(line.count, c.count) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(line.x, 0x01234567);
        EXPECT_EQ(line.y, 0x00ABCDEF);
    }
}

TEST(ImageEngineTest, LineSamplingWithUnitStepsCopiesPixelsAndLeavesTheImageAsZero)
{
    const std::vector<uint8_t> image = noise(8, 4, 11);
    std::vector<uint8_t> out(8);
    sampleLine(image.data(), 8, 8, 4, 0, 1 << 14, 1 << 14, 0, 8, false, out.data());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i], image[8 + i]);
    }
    EXPECT_EQ(out[7], 0);  // its right neighbour is outside
    sampleLine(image.data(), 8, 8, 4, -(1 << 14), 0, 1 << 14, 0, 2, false, out.data());
    EXPECT_EQ(out[0], 0);
}

// A line's samples one by one: sampleQuarterPixel where the 2x2
// neighbourhood lies inside, 0 elsewhere.
std::vector<uint8_t> samplesOneByOne(const std::vector<uint8_t>& image, int32_t width, int32_t height, int32_t x,
                                     int32_t y, int32_t dx, int32_t dy, uint32_t count, bool masked)
{
    std::vector<uint8_t> out(count);
    for (uint32_t i = 0; i < count; ++i, x += dx, y += dy) {
        const bool inside = x >= 0 && y >= 0 && (x >> 14) + 1 < width && (y >> 14) + 1 < height;
        out[i] = inside ? sampleQuarterPixel(image.data(), static_cast<size_t>(width), x, y, masked) : 0;
    }
    return out;
}

TEST(ImageEngineTest, LineSamplingInEveryDirectionMatchesTheSamplesOneByOne)
{
    constexpr int32_t kWidth = 40;
    constexpr int32_t kHeight = 30;
    std::vector<uint8_t> image = noise(kWidth, kHeight, 23);
    // Some holes for the masked sampling.
    for (size_t i = 0; i < image.size(); i += 7) {
        image[i] = 0;
    }
    constexpr int32_t kPixel = 1 << 14;
    struct Case {
        const char* what;
        int32_t x, y, dx, dy;
        uint32_t count;
    };
    const Case cases[] = {
        {"a row to the right", 3 * kPixel, 5 * kPixel, kPixel, 0, 30},
        {"a row at a quarter and a half", 3 * kPixel + 0x1000, 5 * kPixel + 0x2000, kPixel, 0, 30},
        {"a row at three quarters, snapped", 2 * kPixel + 0x2C00, 7 * kPixel + 0x3900, kPixel, 0, 30},
        {"a row to the left", 35 * kPixel + 0x1000, 9 * kPixel, -kPixel, 0, 30},
        {"a column down", 4 * kPixel + 0x3000, 2 * kPixel, 0, kPixel, 20},
        {"a column up", 6 * kPixel, 26 * kPixel + 0x1000, 0, -kPixel, 20},
        {"a row to the left leaving the image", 10 * kPixel + 0x2000, 12 * kPixel, -kPixel, 0, 20},
        {"a column up leaving the image", 15 * kPixel, 8 * kPixel + 0x3000, 0, -kPixel, 15},
        {"up and left in steps of two, from outside", 50 * kPixel, 40 * kPixel, -2 * kPixel, -2 * kPixel, 30},
        {"a diagonal", 1 * kPixel + 0x2000, 1 * kPixel, kPixel, kPixel, 25},
        {"every second pixel", 0, 3 * kPixel, 2 * kPixel, 0, 19},
        {"entering from the left and leaving on the right", -5 * kPixel + 0x1000, 8 * kPixel, kPixel, 0, 50},
        {"entering from above", 12 * kPixel, -3 * kPixel, 0, kPixel, 40},
        {"outside all along", 3 * kPixel, 29 * kPixel, kPixel, 0, 10},
        {"the last column, whose right neighbour is outside", 39 * kPixel, 4 * kPixel, 0, kPixel, 5},
        {"a turned line in fractional steps", 2 * kPixel, 3 * kPixel + 0x0700, 0x3B20, 0x1540, 30},
        {"a steep turned line leaving the image", 20 * kPixel, 2 * kPixel, -0x0A00, 0x3E00, 40},
        {"one sample", 10 * kPixel + 0x3000, 10 * kPixel + 0x1000, 0, 0, 1},
    };
    for (const Case& c : cases) {
        for (const bool masked : {false, true}) {
            std::vector<uint8_t> out(c.count, 0xA5);
            sampleLine(image.data(), kWidth, kWidth, kHeight, c.x, c.y, c.dx, c.dy, c.count, masked, out.data());
            EXPECT_EQ(out, samplesOneByOne(image, kWidth, kHeight, c.x, c.y, c.dx, c.dy, c.count, masked))
                << c.what << (masked ? ", masked" : "");
        }
    }
}

TEST(ImageEngineTest, BayerPlanesOfAUniformMosaicAndAKeptBlueSite)
{
    const int32_t width = 6;
    const int32_t height = 4;
    std::vector<uint8_t> mosaic(static_cast<size_t>(width) * height, 77);
    std::vector<uint8_t> planes(3 * mosaic.size());
    std::vector<uint8_t> grey(mosaic.size());
    bayerToPlanes(mosaic.data(), width, height, 2, planes.data(), grey.data());
    EXPECT_TRUE(std::all_of(planes.begin(), planes.end(), [](uint8_t v) { return v == 77; }));
    EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](uint8_t v) { return v == 77; }));

    mosaic = noise(width, height, 5);
    bayerToPlanes(mosaic.data(), width, height, 2, planes.data(), grey.data());
    const size_t size = mosaic.size();
    const size_t at = 1 * width + 1;  // start colour 2 (red): (1, 1) is blue
    EXPECT_EQ(planes[2 * size + at], mosaic[at]);
    const int diagonal = mosaic[0] + mosaic[2] + mosaic[2 * width] + mosaic[2 * width + 2];
    EXPECT_EQ(planes[at], diagonal >> 2);
    EXPECT_EQ(planes[size + at], (mosaic[1] + mosaic[width] + mosaic[width + 2] + mosaic[2 * width + 1]) >> 2);
    // Borders copy their inner neighbours.
    EXPECT_EQ(planes[2 * size + width], planes[2 * size + width + 1]);
    EXPECT_EQ(planes[size + 0], planes[size + width]);
    const size_t last = size - 1;
    EXPECT_EQ(grey[at], (19661 * planes[at] + 38666 * planes[size + at] + 7209 * planes[2 * size + at] + 32768) >> 16);
    EXPECT_EQ(planes[last], planes[last - width]);
}

// The conversion pixel by pixel as the sensor's software states it: inner
// pixels interpolated by their site, borders copied, grey from the planes.
void referenceBayer(const std::vector<uint8_t>& m, int32_t w, int32_t h, uint32_t start, std::vector<uint8_t>& planes,
                    std::vector<uint8_t>& grey)
{
    const size_t size = static_cast<size_t>(w) * h;
    planes.assign(3 * size, 0);
    grey.assign(size, 0);
    const auto at = [&](int32_t x, int32_t y) -> int { return m[static_cast<size_t>(y) * w + x]; };
    const auto plane = [](uint32_t colour) { return colour == 2 ? 0 : colour == 1 ? 2 : 1; };
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const uint32_t colour = start ^ (x & 1) ^ ((y & 1) << 1);
            const int corners = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            const size_t i = static_cast<size_t>(y) * w + x;
            if (colour == 0 || colour == 3) {
                planes[size + i] = static_cast<uint8_t>((4 * at(x, y) + corners) >> 3);
                planes[plane(colour ^ 1) * size + i] = static_cast<uint8_t>((at(x - 1, y) + at(x + 1, y)) >> 1);
                planes[plane(colour ^ 2) * size + i] = static_cast<uint8_t>((at(x, y - 1) + at(x, y + 1)) >> 1);
            } else {
                planes[size + i] =
                    static_cast<uint8_t>((at(x, y - 1) + at(x - 1, y) + at(x + 1, y) + at(x, y + 1)) >> 2);
                planes[plane(colour) * size + i] = static_cast<uint8_t>(at(x, y));
                planes[plane(colour ^ 3) * size + i] = static_cast<uint8_t>(corners >> 2);
            }
        }
    }
    for (int p = 0; p < 3; ++p) {
        uint8_t* q = planes.data() + p * size;
        for (int32_t y = 1; y + 1 < h; ++y) {
            q[y * w] = q[y * w + 1];
            q[y * w + w - 1] = q[y * w + w - 2];
        }
        std::copy_n(q + w, w, q);
        std::copy_n(q + (h - 2) * w, w, q + (h - 1) * w);
    }
    for (size_t i = 0; i < size; ++i) {
        grey[i] = static_cast<uint8_t>(
            (19661 * planes[i] + 38666 * planes[size + i] + 7209 * planes[2 * size + i] + 32768) >> 16);
    }
}

TEST(ImageEngineTest, BayerConversionEqualsThePixelByPixelRules)
{
    struct Size {
        int32_t width, height;
    };
    // Widths around the vector width, and imager sizes.
    for (const Size size : {Size{4, 3}, Size{18, 5}, Size{20, 7}, Size{34, 4}, Size{50, 9}, Size{640, 48},
                            Size{752, 12}}) {
        const std::vector<uint8_t> mosaic = noise(size.width, size.height, 40 + static_cast<uint32_t>(size.width));
        for (uint32_t start = 0; start < 4; ++start) {
            std::vector<uint8_t> expectedPlanes, expectedGrey;
            referenceBayer(mosaic, size.width, size.height, start, expectedPlanes, expectedGrey);
            std::vector<uint8_t> planes(expectedPlanes.size()), grey(expectedGrey.size());
            bayerToPlanes(mosaic.data(), size.width, size.height, start, planes.data(), grey.data());
            ASSERT_EQ(planes, expectedPlanes) << size.width << "x" << size.height << " start " << start;
            ASSERT_EQ(grey, expectedGrey) << size.width << "x" << size.height << " start " << start;
            // Either output alone is the same.
            std::fill(planes.begin(), planes.end(), 0);
            std::fill(grey.begin(), grey.end(), 0);
            bayerToPlanes(mosaic.data(), size.width, size.height, start, planes.data(), nullptr);
            bayerToPlanes(mosaic.data(), size.width, size.height, start, nullptr, grey.data());
            ASSERT_EQ(planes, expectedPlanes) << size.width << "x" << size.height << " start " << start;
            ASSERT_EQ(grey, expectedGrey) << size.width << "x" << size.height << " start " << start;
        }
    }
}

// The correlator's sums in 64 bits, pixel by pixel.
void referenceSpanSums(const std::vector<uint8_t>& image, const std::vector<uint32_t>& spans,
                       const std::vector<uint8_t>& stream, uint64_t sums[6])
{
    std::fill(sums, sums + 6, 0);
    size_t s = 0;
    for (const uint32_t span : spans) {
        const size_t bytes = 2 * static_cast<size_t>((span >> 20) & 0x7FF);
        const size_t offset = 2 * static_cast<size_t>(span & 0xFFFFF);
        for (size_t k = 0; k + 1 < bytes; ++k) {
            for (size_t at = 0; at < 2; ++at) {
                const uint64_t a = image[offset + k + at];
                sums[at] += a;
                sums[2 + at] += a * a;
                sums[4 + at] += a * stream[s + k];
            }
        }
        s += bytes;
    }
}

TEST(ImageEngineTest, SpanCorrelationSumsAreExactToFortyBits)
{
    struct Case {
        const char* name;
        uint32_t spans, pixels;  // per span, the terminator not counted
        uint8_t fill;            // 0: noise
    };
    // Short spans (no full vector), odd lengths, enough bright pixels that
    // the square and cross sums pass 32 bits, and so many that the vector
    // kernels' 32-bit lanes would overflow unless emptied on the way.
    for (const Case c : {Case{"short", 7, 3, 0}, Case{"mixed", 30, 37, 0}, Case{"just past a vector", 30, 65, 0},
                         Case{"bright", 45, 2045, 255},
                         Case{"noisy long", 40, 1999, 0}, Case{"brightest", 600, 2045, 255}}) {
        SCOPED_TRACE(c.name);
        const uint32_t pitch = 4200;
        std::vector<uint8_t> image = noise(static_cast<int32_t>(pitch), static_cast<int32_t>(c.spans + 1), 77);
        if (c.fill != 0) {
            std::fill(image.begin(), image.end(), c.fill);
        }
        std::vector<uint32_t> spans;
        std::vector<uint8_t> stream;
        const std::vector<uint8_t> values = noise(static_cast<int32_t>(c.pixels), 1, 5);
        for (uint32_t row = 0; row < c.spans; ++row) {
            const uint32_t pixels = c.pixels + (c.fill == 0 ? row % 3 * 2 : 0);
            for (uint32_t k = 0; k < pixels; ++k) {
                stream.push_back(c.fill != 0 ? 254 : static_cast<uint8_t>(std::clamp<int>(values[k % c.pixels], 1, 254)));
            }
            stream.push_back(255);
            // Rows repeat past 256 spans: a span's offset field reaches 2 MiB.
            const uint32_t column = 2 * (row % 5);
            spans.push_back((pixels + 1) / 2 << 20 | (row % 256 * pitch + column) / 2);
        }
        uint64_t expected[6];
        referenceSpanSums(image, spans, stream, expected);
        const auto high = [](uint64_t v) { return static_cast<uint32_t>(v >> 32) & 0xFF; };
        const uint32_t expectedWords[7] = {static_cast<uint32_t>(expected[0]), static_cast<uint32_t>(expected[1]),
                                           static_cast<uint32_t>(expected[2]), static_cast<uint32_t>(expected[3]),
                                           static_cast<uint32_t>(expected[4]), static_cast<uint32_t>(expected[5]),
                                           high(expected[2]) << 24 | high(expected[3]) << 16 |
                                               high(expected[4]) << 8 | high(expected[5])};
        if (c.fill != 0) {
            EXPECT_NE(expectedWords[6], 0u) << "the sums must reach past 32 bits";
        }
        uint32_t words[7];
        spanCorrelation(image.data(), spans.data(), spans.size(), stream.data(), words);
        EXPECT_EQ(std::vector<uint32_t>(words, words + 7), std::vector<uint32_t>(expectedWords, expectedWords + 7));
        // Every implementation this processor runs gives the same words.
        for (const SpanCorrelationVersion& version : spanCorrelationVersions()) {
            if (version.supported) {
                std::fill(words, words + 7, 0xDEADBEEF);
                version.kernel(image.data(), spans.data(), spans.size(), stream.data(), 1, 0, words);
                EXPECT_EQ(std::vector<uint32_t>(words, words + 7),
                          std::vector<uint32_t>(expectedWords, expectedWords + 7))
                    << version.name;
            }
        }
    }
}

// Runs of pairs carry their pixel sums from pair to pair and sum the cross
// sums of several pairs per walk over the template: every version's words
// for every pair equal the plain version's for the pair correlated alone.
// The cases reach every block size and the rest of a run, steps of one
// pixel up to past a span (the block kernels' constant steps and others),
// spans whose bytes fill whole vector chunks, leave one pixel or a short
// chunk past them (the one pixel's tail taken for all pairs of a block in
// one vector while their positions lie within eight bytes, one by one from
// exactly eight bytes on), fit half a chunk or start at the position (short spans
// there read forward, or are taken pixel by pixel in a template too small
// to read past), pixels bright enough that the sums pass 32 bits, lanes
// that would overflow unless emptied on the way (long bright spans; rows
// that brighten where every span's pixels enter, over more spans than
// 16-bit changes hold).
TEST(ImageEngineTest, SpanCorrelationRunsEqualEachPairAlone)
{
    enum class Scene { noise, bright, white, rising };
    struct Case {
        const char* name;
        uint32_t spans, pixels;
        size_t pairs, step;
        Scene scene = Scene::noise;
    };
    for (const Case c :
         {Case{"one pair", 5, 9, 1, 2}, Case{"adjacent pairs", 12, 33, 40, 2}, Case{"checkerboard step", 32, 65, 30, 4},
          Case{"odd step", 9, 129, 17, 3}, Case{"step past a span", 6, 5, 9, 7}, Case{"one place", 4, 7, 3, 0},
          Case{"one-pixel step", 7, 47, 23, 1}, Case{"blocks and a rest", 20, 63, 11, 2},
          Case{"tails a wide step apart", 8, 65, 9, 6}, Case{"tails of pairs eight bytes apart", 8, 65, 8, 4},
          Case{"bright", 2000, 65, 6, 2, Scene::bright},
          Case{"short spans, adjacent pairs", 12, 15, 20, 2}, Case{"short spans, checkerboard step", 16, 29, 19, 4},
          Case{"one-pixel spans", 6, 1, 12, 4}, Case{"a template too small to read past", 1, 5, 10, 2},
          Case{"long white spans", 130, 4091, 5, 2, Scene::white},
          Case{"brightening rows", 300, 41, 12, 2, Scene::rising}}) {
        SCOPED_TRACE(c.name);
        const uint32_t pitch = std::max<uint32_t>(1024, c.pixels + 64);
        std::vector<uint8_t> image = noise(static_cast<int32_t>(pitch), static_cast<int32_t>(c.spans + 1), 31);
        for (size_t i = 0; i < image.size(); ++i) {
            if ((c.scene == Scene::bright && i % 3 == 0) || c.scene == Scene::white) {
                image[i] = 255;
            }
            if (c.scene == Scene::rising) {
                // Dark where the spans' pixels leave, bright where they enter.
                image[i] = i % pitch >= c.pixels ? 255 : 0;
            }
        }
        std::vector<uint32_t> spans;
        std::vector<uint8_t> stream;
        const std::vector<uint8_t> values = noise(static_cast<int32_t>(c.pixels) + 4, 1, 9);
        for (uint32_t row = 0; row < c.spans; ++row) {
            const uint32_t pixels = c.pixels + row % 2 * 2;  // odd lengths, as taught spans have
            for (uint32_t k = 0; k < pixels; ++k) {
                const bool bright = c.scene == Scene::bright || c.scene == Scene::white;
                stream.push_back(bright ? 254 : static_cast<uint8_t>(std::clamp<int>(values[k], 1, 254)));
            }
            stream.push_back(255);
            spans.push_back((pixels + 1) / 2 << 20 | (row * pitch + 2 * (row % 3)) / 2);
        }
        ASSERT_LE(spanExtent(spans.data(), spans.size()) + (c.pairs - 1) * c.step, image.size());
        const std::vector<SpanCorrelationVersion> versions = spanCorrelationVersions();
        std::vector<uint32_t> expected(7 * c.pairs);
        for (size_t p = 0; p < c.pairs; ++p) {
            versions.front().kernel(image.data() + p * c.step, spans.data(), spans.size(), stream.data(), 1, 0,
                                    &expected[7 * p]);
        }
        if (c.scene == Scene::bright || c.scene == Scene::white) {
            EXPECT_NE(expected[6], 0u) << "the sums must reach past 32 bits";
        }
        for (const SpanCorrelationVersion& version : versions) {
            if (version.supported) {
                std::vector<uint32_t> words(7 * c.pairs, 0xDEADBEEF);
                version.kernel(image.data(), spans.data(), spans.size(), stream.data(), c.pairs, c.step, words.data());
                EXPECT_EQ(words, expected) << version.name;
            }
        }
    }
}

}  // namespace sensorhw::engine::image_engine_test
