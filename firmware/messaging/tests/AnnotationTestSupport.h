#pragma once
// Shared by the annotation tests: encoded bytes of an annotation, colour
// models and histograms from short descriptions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "messaging/AnnotationUtilities.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/Histogram.h"

namespace lmsx::annotation_test {

using Bytes = std::vector<uint8_t>;
using BucketCounts = std::initializer_list<std::pair<uint32_t, uint32_t>>;

// What encode writes into a buffer of exactly computeEncodedLength() bytes.
template <class Annotation>
Bytes encodedBytes(const Annotation& annotation)
{
    Bytes bytes(annotation.computeEncodedLength());
    EXPECT_TRUE(annotation.encode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
}

// The runs of the block of rows top..bottom, each covering first..last.
inline std::vector<Streak> rowBlock(int32_t top, int32_t bottom, int32_t first, int32_t last)
{
    std::vector<Streak> runs;
    for (int32_t row = top; row <= bottom; ++row)
        runs.push_back(Streak{row, first, last});
    return runs;
}

inline void setBuckets(Histogram<uint32_t>& histogram, BucketCounts counts)
{
    for (const auto& [bucket, count] : counts)
        histogram.buckets[bucket] = count;
}

// A model holding exactly these finest bins, with this mean grey level.
inline ColorModel modelWithBins(uint8_t mean, const std::vector<ColorModelElement>& bins)
{
    ColorModel model;
    model.configure(bins, mean);
    return model;
}

inline std::vector<ColorModelElement> binsOf(const ColorModel& model)
{
    std::vector<ColorModelElement> bins;
    model.getElementsInto(bins);
    return bins;
}

inline bool sameBins(const ColorModel& a, const ColorModel& b)
{
    const auto x = binsOf(a);
    const auto y = binsOf(b);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].redBin != y[i].redBin || x[i].greenBin != y[i].greenBin || x[i].count != y[i].count)
            return false;
    }
    return a.meanIntensity == b.meanIntensity;
}

inline bool allZero(const uint32_t* values, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (values[i] != 0)
            return false;
    }
    return true;
}

// encode needs computeEncodedLength() bytes: with one byte less it fails and
// leaves the buffer as it was.
template <class Annotation>
void expectEncodeNeedsItsLength(const Annotation& annotation)
{
    const uint32_t length = annotation.computeEncodedLength();
    ASSERT_GT(length, 0u);
    Bytes shortBuffer(length - 1, 0xAA);
    EXPECT_FALSE(annotation.encode(shortBuffer.data(), length - 1));
    EXPECT_EQ(shortBuffer, Bytes(length - 1, 0xAA));
    Bytes buffer(length, 0xAA);
    EXPECT_TRUE(annotation.encode(buffer.data(), length));
}

// Every cut of the annotation's encoded form, each in a heap block of
// exactly its size (so that a read past it is caught), is refused and leaves
// the target as isCleared says, whatever the target held before.
template <class Annotation, class Cleared>
void expectEveryTruncationRefused(const Annotation& annotation, Cleared isCleared)
{
    const Bytes bytes = encodedBytes(annotation);
    for (size_t n = 0; n < bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Annotation target = annotation;
        EXPECT_FALSE(target.decode(cut.data(), static_cast<uint32_t>(n))) << "cut at " << n;
        EXPECT_TRUE(isCleared(target)) << "cut at " << n;
    }
}

// The annotation read back from its own encoded form, into an empty one.
template <class Annotation>
Annotation decodedCopy(const Annotation& annotation)
{
    const Bytes bytes = encodedBytes(annotation);
    Annotation decoded;
    EXPECT_TRUE(decoded.decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return decoded;
}

}  // namespace lmsx::annotation_test
