/*
 * Compares the hue and saturation kernels with a plain integer reference,
 * hueSaturationByDefinition. Both tests take their kernels from hueSaturationVersions and skip
 * those marked unsupported. One runs all 256 * 256 * 256 colours through each kernel, the other
 * short runs whose ends matter. A kernel reads packed red, green, blue bytes, writes one hue and
 * one saturation per pixel, and adds the channel values to three running sums.
 */
#include "vision/ImageProcessing/HueSaturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lmsx::detail {
namespace {

// Hue in whole degrees and saturation in percent, in integer arithmetic
// with truncating division.
struct HueSaturation {
    // From 0 to 359; a value that rounds to 360 is stored as 0.
    int32_t hue;
    // From 0 to 100.
    int32_t saturation;
};

// Hue is worked out in thousandths of a degree, then rounded to whole degrees. For (200, 100, 50)
// the difference is 150, so hue is 50 * 60000 / 150 = 20000, or 20 degrees, and saturation is 100
// - 5000 / 200 = 75. The products stay within 255 * 60000, well inside 32 bits.
HueSaturation hueSaturationByDefinition(int32_t r, int32_t g, int32_t b)
{
    const int32_t maximum = std::max({r, g, b});
    const int32_t minimum = std::min({r, g, b});
    int32_t thousandths = 0;
    // Greys have no difference to divide by and keep hue 0.
    if (maximum != minimum) {
        const int32_t d = maximum - minimum;
        // A negative red-sector result is moved up by a full turn to stay in range.
        if (maximum == r)
            thousandths = (g - b) * 60000 / d + (g < b ? 360000 : 0);
        else if (maximum == g)
            thousandths = (b - r) * 60000 / d + 120000;
        else
            thousandths = (r - g) * 60000 / d + 240000;
    }
    const int32_t hue = (thousandths + 500) / 1000;
    // (255, 0, 1) gives -235 + 360000 = 359765 thousandths, which rounds to 360 and so becomes 0.
    // The division truncates before the subtraction, so saturation rounds up: minimum 1 and
    // maximum 3 give 100 - 33 = 67. Black is handled apart because its maximum is 0.
    return {hue == 360 ? 0 : hue, maximum == 0 ? 0 : 100 - minimum * 100 / maximum};
}

TEST(HueSaturation, EveryColourInEveryVersion)
{
    struct VersionOutput {
        HueSaturationVersion version;
        std::vector<uint16_t> hues = std::vector<uint16_t>(65536);
        std::vector<uint8_t> saturations = std::vector<uint8_t>(65536);
    };
    std::vector<VersionOutput> runs;
    for (const HueSaturationVersion& version : hueSaturationVersions()) {
        if (version.supported)
            runs.push_back({version});
    }
    std::vector<unsigned char> pixels(3 * 65536);
    for (int32_t r = 0; r < 256; ++r) {
        // The index holds green in its high byte and blue in its low byte, so one pass covers all
        // pairs for the current red.
        for (size_t i = 0; i < 65536; ++i) {
            pixels[3 * i] = static_cast<unsigned char>(r);
            pixels[3 * i + 1] = static_cast<unsigned char>(i >> 8);
            pixels[3 * i + 2] = static_cast<unsigned char>(i);
        }
        for (VersionOutput& run : runs) {
            // Starting from 1, 2 and 3 shows that the kernel adds to the sums and does not
            // overwrite them.
            uint64_t sums[3] = {1, 2, 3};
            run.version.kernel(pixels.data(), 65536, run.hues.data(), run.saturations.data(), sums);
            // Each green and blue value occurs 256 times.
            ASSERT_EQ(sums[0], 1 + 65536u * r) << run.version.name;
            ASSERT_EQ(sums[1], 2 + 256u * (255 * 256 / 2)) << run.version.name;
            ASSERT_EQ(sums[2], 3 + 256u * (255 * 256 / 2)) << run.version.name;
        }
        for (int32_t i = 0; i < 65536; ++i) {
            const HueSaturation expected = hueSaturationByDefinition(r, i >> 8, i & 255);
            for (const VersionOutput& run : runs) {
                if (run.hues[i] != expected.hue || run.saturations[i] != expected.saturation)
                    FAIL() << run.version.name << ": colour " << r << ", " << (i >> 8) << ", " << (i & 255)
                           << " gives " << run.hues[i] << " and " << int(run.saturations[i]) << ", not "
                           << expected.hue << " and " << expected.saturation;
            }
        }
    }
}

TEST(HueSaturation, ShortRunsWriteOnlyTheirPixels)
{
    for (const HueSaturationVersion& version : hueSaturationVersions()) {
        if (!version.supported)
            continue;
        // Starting at 0 covers an empty run, where the outputs and sums must stay untouched; the
        // lengths up to 40 cover many different remainders for a kernel that works in blocks.
        for (int32_t count = 0; count <= 40; ++count) {
            // Exactly count pixels, so reading beyond them is caught by the
            // address checks.
            std::vector<unsigned char> pixels(3 * static_cast<size_t>(count));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<unsigned char>(i * 89 + count);
            // The extra last element is a guard. 999 and 222 lie outside the hue and saturation
            // ranges, so a write past the run cannot go unnoticed.
            std::vector<uint16_t> hues(static_cast<size_t>(count) + 1, 999);
            std::vector<uint8_t> saturations(static_cast<size_t>(count) + 1, 222);
            uint64_t sums[3] = {0, 0, 0};
            version.kernel(pixels.data(), count, hues.data(), saturations.data(), sums);
            EXPECT_EQ(hues.back(), 999) << version.name << ", " << count << " pixels";
            EXPECT_EQ(saturations.back(), 222) << version.name << ", " << count << " pixels";
            uint64_t expectedSums[3] = {0, 0, 0};
            for (int32_t i = 0; i < count; ++i) {
                const unsigned char* p = &pixels[3 * static_cast<size_t>(i)];
                const HueSaturation expected = hueSaturationByDefinition(p[0], p[1], p[2]);
                EXPECT_EQ(hues[i], expected.hue) << version.name << ", pixel " << i << " of " << count;
                EXPECT_EQ(saturations[i], expected.saturation) << version.name << ", pixel " << i << " of " << count;
                for (int c = 0; c < 3; ++c)
                    expectedSums[c] += p[c];
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(sums[c], expectedSums[c]) << version.name << ", " << count << " pixels";
        }
    }
}

}  // namespace
}  // namespace lmsx::detail
