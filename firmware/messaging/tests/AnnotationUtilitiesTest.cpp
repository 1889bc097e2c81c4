// The annotation value encodings: the checked decoders' bounds and
// formatHistogram's display heights.
#include "messaging/AnnotationUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "AnnotationTestSupport.h"

namespace lmsx::annotation_utilities_test {

using namespace annotation_test;

// A checked decoder reduced to what the bounds tests need: it reads at
// index and reports success and how many elements it now holds (it starts
// with one already there, to show that decoding appends or leaves alone).
struct CheckedDecoder {
    // Printed with each failed expectation, since one loop runs through all four decoders.
    const char* name;
    // Encoded bytes per element, without the four-byte count in front of the list.
    uint32_t elementLength;
    std::function<bool(const Bytes&, uint32_t&, size_t&)> decode;
};

// Adapts a decoder for one element type to the common signature, so that lists of different types
// can share one table. The typed vector stays inside the lambda and only its final size comes out
// through held.
template <class T>
CheckedDecoder checked(const char* name, uint32_t elementLength,
                       bool (*decode)(const uint8_t*, uint32_t, uint32_t&, std::vector<T>&))
{
    return {name, elementLength, [decode](const Bytes& bytes, uint32_t& index, size_t& held) {
                // One element is there beforehand. After a successful decode of two elements held
                // is 3, so a decoder that replaced the content would show as 2; after a refusal it
                // must still be 1.
                std::vector<T> values(1);
                const bool ok = decode(bytes.data(), static_cast<uint32_t>(bytes.size()), index, values);
                held = values.size();
                return ok;
            }};
}

std::vector<CheckedDecoder> checkedDecoders()
{
    // The lengths follow from the encodings: a streak is three 16-bit values, an image point two,
    // a float point two 32-bit values and an int one. The bounds tests derive their body sizes
    // from these numbers.
    return {
        checked<Streak>("streaks", 6, decodeStreakVector),
        checked<ImagePoint>("image points", 4, decodeImagePointVector),
        checked<FloatCartesianPoint>("float points", 8, decodeFloatPointVector),
        checked<int32_t>("ints", 4, decodeIntVector),
    };
}

// Three bytes of something else, a count, then `bodyBytes` bytes.
Bytes countedList(uint32_t count, size_t bodyBytes)
{
    // The three leading bytes make the list start at index 3, so a decoder that compares its need
    // with the whole buffer size instead of the bytes left after index would accept lists that are
    // too short.
    Bytes bytes(3 + 4 + bodyBytes, 0x11);
    std::fill_n(bytes.begin(), 3, 0xEE);
    uint32_t index = 3;
    // Overwrites bytes 3 to 6 with the count. The advanced index is local; callers start decoding
    // at 3 themselves.
    encodeUnsignedLong(count, bytes.data(), index);
    return bytes;
}

// Covers both parts of the bounds check, the count and the elements, and what a refusal must leave
// alone: the caller's index and the vector.
TEST(AnnotationDecoders, ListsNeedTheirCountAndEveryElement)
{
    for (const CheckedDecoder& d : checkedDecoders()) {
        const uint32_t n = 2;
        struct Case {
            size_t bodyBytes;
            bool accepted;
        };
        // For streaks this is a body of 12 bytes, which is accepted, and one of 11, which is
        // refused although the first element is complete.
        const Case cases[] = {{n * d.elementLength, true}, {n * d.elementLength - 1, false}};
        for (const Case& c : cases) {
            const Bytes bytes = countedList(n, c.bodyBytes);
            uint32_t index = 3;
            size_t held = 0;
            EXPECT_EQ(d.decode(bytes, index, held), c.accepted) << d.name << " " << c.bodyBytes;
            // Three is the element already there plus the two decoded. On refusal not even the
            // complete first element may have been appended.
            EXPECT_EQ(held, c.accepted ? 3u : 1u) << d.name;
            EXPECT_EQ(index, c.accepted ? bytes.size() : 3u) << d.name;
        }
        // The count itself must be there.
        const Bytes countOnly = countedList(0, 0);
        // Leaves 0, 1, 2 and 3 of the count's four bytes. The count's value would be zero, so the
        // refusal can come only from the missing bytes.
        for (uint32_t cut = 0; cut < 4; ++cut) {
            const Bytes shortCount(countOnly.begin(), countOnly.begin() + 3 + cut);
            uint32_t index = 3;
            size_t held = 0;
            EXPECT_FALSE(d.decode(shortCount, index, held)) << d.name;
        }
        // With all four count bytes present, a count of zero is a valid list: decoding succeeds
        // and appends nothing.
        uint32_t index = 3;
        size_t held = 0;
        EXPECT_TRUE(d.decode(countOnly, index, held)) << d.name << ": an empty list";
        EXPECT_EQ(held, 1u);
    }
}

// The needed length has to be worked out without 32-bit overflow. For four-byte elements the count
// is 0x40000001, and times 4 that is 2^32 + 4, which wraps to 4, just the body supplied. For
// streaks 715827883 x 6 is 2^32 + 2, which wraps to 2, less than the 6 bytes there.
TEST(AnnotationDecoders, ForgedCountsDoNotWrapIntoSmallLengths)
{
    for (const CheckedDecoder& d : checkedDecoders()) {
        // count x element length exceeds 2^32 by at most one element's
        // length: 32-bit arithmetic would see no more than is there.
        const uint32_t count = static_cast<uint32_t>((uint64_t{1} << 32) / d.elementLength + 1);
        const Bytes bytes = countedList(count, d.elementLength);
        uint32_t index = 3;
        size_t held = 0;
        EXPECT_FALSE(d.decode(bytes, index, held)) << d.name;
        EXPECT_EQ(held, 1u) << d.name;
    }
    // The same wrap for histograms, where the caller passes the bucket count: 0x40000001 x 4 wraps
    // to the 4 bytes present. The array has a single bucket, so the call must be refused before
    // anything is written.
    Bytes histogram(4, 0);
    uint32_t buckets[1] = {7};
    uint32_t index = 0;
    EXPECT_FALSE(decodeHistogram(histogram.data(), 4, index, buckets, 0x40000001u));
    EXPECT_EQ(buckets[0], 7u);
}

// An index beyond the size must be tested for before subtracting: in unsigned arithmetic 7 - 8 is
// a huge number of bytes left, and every length would seem to fit.
TEST(AnnotationDecoders, AnIndexPastTheEndReadsNothing)
{
    const Bytes bytes = countedList(0, 0);
    for (const CheckedDecoder& d : checkedDecoders()) {
        uint32_t index = static_cast<uint32_t>(bytes.size()) + 1;
        size_t held = 0;
        EXPECT_FALSE(d.decode(bytes, index, held)) << d.name;
    }
    uint32_t buckets[1] = {};
    uint32_t index = 9;
    // Zero buckets need zero bytes, yet index 9 in a buffer of 7 is still refused. A check of the
    // length alone would let this pass.
    EXPECT_FALSE(decodeHistogram(bytes.data(), 7, index, buckets, 0));
    ColorModel model;
    index = 8;
    EXPECT_FALSE(decodeColorModel(bytes.data(), 7, index, model));
}

// Starting at index 1 leaves 11 of the 12 bytes needed, so nothing may be stored, not even the two
// buckets that would fit. From index 0 the same buffer is just long enough.
TEST(AnnotationDecoders, HistogramNeedsFourBytesPerBucket)
{
    Bytes bytes;
    for (uint8_t b = 1; b <= 12; ++b)
        bytes.push_back(b);
    uint32_t buckets[3] = {};
    uint32_t index = 1;
    EXPECT_FALSE(decodeHistogram(bytes.data(), 12, index, buckets, 3));
    EXPECT_TRUE(allZero(buckets, 3));
    EXPECT_EQ(index, 1u);
    index = 0;
    ASSERT_TRUE(decodeHistogram(bytes.data(), 12, index, buckets, 3));
    // Buckets are stored least significant byte first: bytes 1, 2, 3, 4 give 0x04030201.
    EXPECT_EQ(buckets[0], 0x04030201u);
    EXPECT_EQ(buckets[2], 0x0C0B0A09u);
    EXPECT_EQ(index, 12u);
}

// The encoded model is one byte of mean grey level, a four-byte count, and then six bytes per
// element: two bin numbers and a four-byte count. One element therefore takes 5 + 6 = 11 bytes.
TEST(AnnotationDecoders, ColorModelNeedsItsHeaderAndElements)
{
    const ColorModel before = modelWithBins(9, {{1, 1, 5}});
    struct Case {
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {{0x40, 0, 0, 0}, false},                     // four bytes: no room for the header
        {{0x40, 1, 0, 0, 0, 2, 3, 4, 0, 0}, false},   // one element, a byte short
        {{0x40, 1, 0, 0, 0, 2, 3, 4, 0, 0, 0}, true}, // one element
        {{0x40, 0xAB, 0xAA, 0xAA, 0x2A, 2, 3, 4, 0, 0, 0}, false},  // 6 x count wraps to 2 in 32 bits
    };
    for (const Case& c : cases) {
        // Starting from a model with other content shows both outcomes: a refusal leaves its mean
        // and bins as they were, and a success replaces them rather than adding to them.
        ColorModel model = before;
        uint32_t index = 0;
        EXPECT_EQ(decodeColorModel(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), index, model), c.accepted)
            << c.bytes.size();
        if (c.accepted) {
            EXPECT_TRUE(sameBins(model, modelWithBins(0x40, {{2, 3, 4}})));
            EXPECT_EQ(index, c.bytes.size());
        } else {
            EXPECT_TRUE(sameBins(model, before));
            EXPECT_EQ(index, 0u);
        }
    }
}

// The first element has bin 64 and is dropped, while 63 in the second is kept, so the grid's bins
// run from 0 to 63. Decoding still succeeds, and the dropped element's six bytes must be skipped
// for the second one to be read correctly.
TEST(AnnotationDecoders, ColorModelBinsBeyondTheGridAreDropped)
{
    const Bytes bytes = {7, 2, 0, 0, 0, 64, 0, 9, 0, 0, 0, 1, 63, 8, 0, 0, 0};
    ColorModel model;
    uint32_t index = 0;
    ASSERT_TRUE(decodeColorModel(bytes.data(), static_cast<uint32_t>(bytes.size()), index, model));
    EXPECT_TRUE(sameBins(model, modelWithBins(7, {{1, 63, 8}})));
}

// Coordinates are stored as unsigned 16-bit values, so those outside 0..65535 come back changed:
// 70000 becomes 4464, -1 becomes 65535 and 65545 becomes 9. The boundary flag has no place in the
// six bytes and decodes as 0.
TEST(AnnotationEncoders, RunsAndPointsKeepTheLow16BitsAndDropTheBoundaryFlag)
{
    Streak wide;
    wide.row = 70000;
    wide.first = -1;
    wide.last = 65536 + 9;
    wide.onBoundary = 1;
    Bytes bytes(10);
    uint32_t index = 0;
    encodeStreakVector({wide}, bytes.data(), index);
    std::vector<Streak> streaks;
    // Encoding has moved index to the end of the buffer; decoding has to start at the front again.
    index = 0;
    ASSERT_TRUE(decodeStreakVector(bytes.data(), 10, index, streaks));
    ASSERT_EQ(streaks.size(), 1u);
    EXPECT_EQ(streaks[0].row, 70000 - 65536);
    EXPECT_EQ(streaks[0].first, 65535);
    EXPECT_EQ(streaks[0].last, 9);
    EXPECT_EQ(streaks[0].onBoundary, 0);

    Bytes pointBytes(8);
    index = 0;
    encodeImagePointVector({{-2, 65536 + 3}}, pointBytes.data(), index);
    std::vector<ImagePoint> points;
    index = 0;
    ASSERT_TRUE(decodeImagePointVector(pointBytes.data(), 8, index, points));
    EXPECT_EQ(points, (std::vector<ImagePoint>{{65534, 3}}));
}

// The histogram of bucketCount buckets with the given counts, formatted.
std::vector<uint32_t> heightsOf(uint32_t bucketCount, BucketCounts counts, uint32_t n, bool lastBucket)
{
    Histogram<uint32_t> histogram(bucketCount);
    setBuckets(histogram, counts);
    // The fill value makes a height that formatHistogram failed to write differ from the expected
    // result, also where 0 is expected.
    std::vector<uint32_t> out(n, 0xDEAD);
    formatHistogram(histogram, out.data(), n, lastBucket);
    return out;
}

std::vector<uint32_t> spread(uint32_t n, std::initializer_list<std::pair<uint32_t, uint32_t>> at)
{
    // Entries not listed stay 0, so an expected result also checks that a spike does not spread
    // further than stated.
    std::vector<uint32_t> out(n, 0);
    for (const auto& [i, v] : at)
        out[i] = v;
    return out;
}

// A lone spike at bucket 10 spreads symmetrically, three buckets to each side for a count of 900
// and two for 9. In the last case the histogram ends at bucket 11 but the spread reaches 13, so
// the result must equal that of a full histogram with zeros there. Four counts of UINT32_MAX would
// overflow a 32-bit sum.
TEST(FormatHistogram, DisplayHeights)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> got;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"no counts", heightsOf(256, {}, 256, true), std::vector<uint32_t>(256, 0)},
        {"a spike of 900", heightsOf(256, {{10, 900}}, 256, false),
         spread(256, {{7, 24}, {8, 51}, {9, 88}, {10, 100}, {11, 88}, {12, 51}, {13, 24}})},
        {"a spike of 9: no logarithmic share", heightsOf(256, {{10, 9}}, 256, false),
         spread(256, {{8, 40}, {9, 80}, {10, 80}, {11, 80}, {12, 40}})},
        {"one bucket", heightsOf(1, {{0, 10}}, 1, true), {100}},
        {"full 32-bit counts saturate",
         heightsOf(4, {{0, UINT32_MAX}, {1, UINT32_MAX}, {2, UINT32_MAX}, {3, UINT32_MAX}}, 4, false),
         {100, 100, 100, 100}},
        {"buckets the histogram lacks count 0", heightsOf(12, {{10, 900}}, 256, false),
         heightsOf(256, {{10, 900}}, 256, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// No bucket is empty here, yet all heights must be 0. The result has to be written as zeros, since
// the buffer starts out filled with another value.
TEST(FormatHistogram, SmoothedMaximumOfOneGivesZeros)
{
    Histogram<uint32_t> ones(256);
    for (uint32_t i = 0; i < 256; ++i)
        ones.buckets[i] = 1;
    std::vector<uint32_t> out(256, 0xDEAD);
    formatHistogram(ones, out.data(), 256, true);
    EXPECT_EQ(out, std::vector<uint32_t>(256, 0));
}

// With the flag set, the top four heights, 252 to 255, all take the value that bucket 255 has
// without it; everything below 252 is unchanged.
TEST(FormatHistogram, LastBucketFlagWidensTheTopGreyLevel)
{
    const BucketCounts counts = {{100, 300}, {253, 8}, {255, 5000}};
    const std::vector<uint32_t> plain = heightsOf(256, counts, 256, false);
    const std::vector<uint32_t> widened = heightsOf(256, counts, 256, true);
    for (uint32_t i = 0; i < 252; ++i)
        EXPECT_EQ(widened[i], plain[i]) << i;
    for (uint32_t i = 252; i < 256; ++i)
        EXPECT_EQ(widened[i], plain[255]) << i;
    // Guards the test itself: if the plain heights at 252 and 255 were equal, the widening would
    // not be visible.
    EXPECT_NE(plain[252], plain[255]);
}

}  // namespace lmsx::annotation_utilities_test
