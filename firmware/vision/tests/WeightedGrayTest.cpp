/*
 * Compares each grey conversion kernel that the running processor supports with a plain scalar
 * formula, which serves as the definition. runnableVersions selects the kernels, and firstWrong
 * runs one of them over a row of three-byte pixels and returns the first index that differs. The
 * tests go through all colours with one weight set, then through weights at and beyond the limits,
 * and finally through short rows at odd addresses with guard bytes around the output.
 */
#include "vision/ImageProcessing/WeightedGray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx::detail {
namespace {

// Weights are fractions of 65536, and adding 32768 rounds to the nearest grey value. Unsigned
// arithmetic makes negative weights and large sums wrap at 32 bits, and the cast keeps the low
// byte without clamping. With weights -20000, 60000 and 25536, the pixel (255, 0, 0) gives
// -5067232, which shifts to -78 and ends as 178.
unsigned char grayByDefinition(const unsigned char* p, const ByteWeights& w)
{
    const uint32_t sum = p[0] * static_cast<uint32_t>(w.first) + p[1] * static_cast<uint32_t>(w.middle) +
                         p[2] * static_cast<uint32_t>(w.last) + 32768u;
    return static_cast<unsigned char>(sum >> 16);
}

// Every version the running processor executes (the others cannot be run).
std::vector<WeightedGrayVersion> runnableVersions()
{
    std::vector<WeightedGrayVersion> runnable;
    for (const WeightedGrayVersion& v : weightedGrayVersions()) {
        if (v.supported)
            runnable.push_back(v);
    }
    return runnable;
}

// Pixels i and the index of the first whose grey value is not the
// definition's, or -1.
int64_t firstWrong(const WeightedGrayVersion& version, const std::vector<unsigned char>& pixels,
                   const ByteWeights& weights)
{
    const size_t count = pixels.size() / 3;
    std::vector<unsigned char> gray(count);
    version.kernel(pixels.data(), gray.data(), count, weights);
    for (size_t i = 0; i < count; ++i) {
        if (gray[i] != grayByDefinition(&pixels[3 * i], weights))
            return static_cast<int64_t>(i);
    }
    return -1;
}

TEST(WeightedGray, EveryColourWithTheSensorWeightsInEveryVersion)
{
    const ByteWeights weights{CTGWS_OPTIMAL.redWeight, CTGWS_OPTIMAL.greenWeight, CTGWS_OPTIMAL.blueWeight};
    // Holds the 65536 pixels that share one first byte. Refilling it 256 times covers all 16777216
    // colours without keeping them in memory together.
    std::vector<unsigned char> pixels(3 * 65536);
    for (const WeightedGrayVersion& version : runnableVersions()) {
        for (int first = 0; first < 256; ++first) {
            for (size_t i = 0; i < 65536; ++i) {
                pixels[3 * i] = static_cast<unsigned char>(first);
                // The upper byte of i is the middle colour and the lower byte the last one. The
                // failure message undoes this: index 517 stands for 2 and 5.
                pixels[3 * i + 1] = static_cast<unsigned char>(i >> 8);
                pixels[3 * i + 2] = static_cast<unsigned char>(i);
            }
            const int64_t wrong = firstWrong(version, pixels, weights);
            ASSERT_EQ(wrong, -1) << version.name << ": colour " << first << ", " << (wrong >> 8) << ", "
                                 << (wrong & 255);
        }
    }
}

TEST(WeightedGray, WeightSetsInsideAndOutsideTheVectorRange)
{
    struct Case {
        const char* what;
        ByteWeights weights;
    };
    // The outer weights reach the limits of a signed 16-bit number, and the middle one reaches
    // twice those limits, 65534 and -65536. The next cases lie one step outside. In the wrapping
    // case a first byte of 4 gives 5242880000, which wraps to 947912704 and yields grey 128.
    // Whatever the weights, the definition decides.
    const Case cases[] = {
        {"sensor weights, blue first", {CTGWS_OPTIMAL.blueWeight, CTGWS_OPTIMAL.greenWeight, CTGWS_OPTIMAL.redWeight}},
        {"uniform", {CTGWS_UNIFORM.redWeight, CTGWS_UNIFORM.greenWeight, CTGWS_UNIFORM.blueWeight}},
        {"negative weights", {-20000, 60000, 25536}},
        {"largest that fit", {32767, 65534, 32767}},
        {"smallest that fit", {-32768, -65536, -32768}},
        {"first too large", {32768, 0, 0}},
        {"last too small", {0, 0, -32769}},
        {"middle too large to split", {0, 65535, 0}},
        {"middle too small to split", {0, -65537, 0}},
        {"sum wrapping at 32 bits", {1310720000, 0, 0}},
    };
    // Pseudo-random colours and the eight corners of the colour cube.
    std::vector<unsigned char> pixels;
    // A fixed seed gives the same colours in each run, so a failure can be repeated. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    uint32_t seed = 1;
    for (int i = 0; i < 3 * 65536; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pixels.push_back(static_cast<unsigned char>(seed >> 24));
    }
    // The bits of the corner number choose 0 or 255 for each byte: corner 5 gives 255, 0, 255.
    // These extremes drive the weighted sum to its largest and smallest values.
    for (int corner = 0; corner < 8; ++corner) {
        for (int byte = 0; byte < 3; ++byte)
            pixels.push_back((corner >> byte) & 1 ? 255 : 0);
    }
    for (const WeightedGrayVersion& version : runnableVersions()) {
        for (const Case& c : cases)
            EXPECT_EQ(firstWrong(version, pixels, c.weights), -1) << version.name << ": " << c.what;
    }
}

TEST(WeightedGray, ShortAndUnalignedRowsWriteOnlyTheirPixels)
{
    const ByteWeights weights{CTGWS_OPTIMAL.redWeight, CTGWS_OPTIMAL.greenWeight, CTGWS_OPTIMAL.blueWeight};
    for (const WeightedGrayVersion& version : runnableVersions()) {
        // Starts with an empty row, which must write nothing, and goes through each length up to
        // 100, so that rows with leftover pixels after any whole blocks occur too.
        for (size_t count = 0; count <= 100; ++count) {
            // The input is exactly count pixels one byte past an aligned
            // start, so reading beyond it is caught by the address checks.
            std::vector<unsigned char> storage(3 * count + 1);
            for (size_t i = 0; i < storage.size(); ++i)
                storage[i] = static_cast<unsigned char>(i * 37 + count);
            const unsigned char* in = storage.data() + 1;
            // One guard byte stands on each side of the output. Starting at the second byte also
            // puts the output off alignment, as with the input.
            std::vector<unsigned char> out(count + 2, 0xA5);
            version.kernel(in, out.data() + 1, count, weights);
            EXPECT_EQ(out.front(), 0xA5) << version.name << ", " << count << " pixels";
            EXPECT_EQ(out.back(), 0xA5) << version.name << ", " << count << " pixels";
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(out[i + 1], grayByDefinition(in + 3 * i, weights)) << version.name << ", pixel " << i << " of "
                                                                        << count;
        }
    }
}

}  // namespace
}  // namespace lmsx::detail
