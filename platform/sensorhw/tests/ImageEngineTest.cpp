// The engine's arithmetic against independent references: a Sobel by
// kernel tables, a brute-force 3-4 chamfer over all edge pixels, the 2x2 mean
// and the quarter-pixel rules, and the Bayer cases worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sensorhw/ImageEngine.h"

namespace sensorhw::engine::image_engine_test {

std::vector<uint8_t> noise(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Sobel by correlation with the textbook kernels.
int referenceSobel(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y, bool horizontal)
{
    static const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    static const int ky[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    int sum = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int k = horizontal ? kx[j + 1][i + 1] : ky[j + 1][i + 1];
            sum += k * image[static_cast<size_t>(y + j) * width + (x + i)];
        }
    }
    return sum;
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
                const int expected = border ? 0 : referenceSobel(image, pitch, x, y, horizontal);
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
    const int32_t pitch = 11;
    const std::vector<uint8_t> source = noise(pitch, 8, 3);
    std::vector<uint8_t> out(4 * 4);
    decimate2x2(source.data(), pitch, out.data(), 4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const auto at = [&](int y, int x) { return source[static_cast<size_t>(y) * pitch + x]; };
            const int sum = at(2 * r, 2 * c) + at(2 * r, 2 * c + 1) + at(2 * r + 1, 2 * c) + at(2 * r + 1, 2 * c + 1);
            EXPECT_EQ(out[static_cast<size_t>(r) * 4 + c], sum / 4);
        }
    }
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
    const uint8_t holed[] = {10, 50, 0, 130};
    EXPECT_EQ(sampleQuarterPixel(holed, 2, 0x2000, 0, true), 0);
    EXPECT_NE(sampleQuarterPixel(holed, 2, 0x2000, 0, false), 0);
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

}  // namespace sensorhw::engine::image_engine_test
