// The average grey and average colour tool annotations: encode and decode
// contracts (their bytes are checked against the peer in AnnotationGoldenTest).
#include "messaging/AverageColorToolAnnotation.h"

#include <gtest/gtest.h>

#include "AnnotationTestSupport.h"
#include "messaging/AverageGrayToolAnnotation.h"

namespace lmsx::colour_annotation_test {

using namespace annotation_test;

// Gives counts to just two of the histograms, each in a different bucket, and two bins to the
// model, so that heights and model both have content to lose or mix up.
AverageColorToolAnnotation colourSample()
{
    ColorStatistics statistics;
    setBuckets(statistics.red.histogram, {{3, 500}});
    setBuckets(statistics.hue.histogram, {{359, 90}});
    return AverageColorToolAnnotation(statistics, modelWithBins(33, {{4, 5, 6}, {60, 61, 62}}));
}

// The model is handled differently from the heights: a failed decode zeroes the heights but must
// not touch the model.
TEST(AverageColorToolAnnotation, EncodeDecodeContract)
{
    const AverageColorToolAnnotation sample = colourSample();
    expectEncodeNeedsItsLength(sample);
    // A refused buffer clears the heights; the model stays as it was.
    expectEveryTruncationRefused(sample, [&](const AverageColorToolAnnotation& a) {
        // The decode target starts as a copy of the sample, so an equal model here means the
        // refused decode did not change it, not even when the cut falls inside the model's bytes.
        return allZero(a.red.data(), a.red.size()) && allZero(a.hue.data(), a.hue.size()) &&
               allZero(a.intensity.data(), a.intensity.size()) && sameBins(a.model, sample.model);
    });
    const AverageColorToolAnnotation decoded = decodedCopy(sample);
    EXPECT_EQ(decoded.red, sample.red);
    EXPECT_EQ(decoded.hue, sample.hue);
    EXPECT_TRUE(sameBins(decoded.model, sample.model));
}

// Compares with a freshly built sample, because the annotation's own model is what clear might
// have changed.
TEST(AverageColorToolAnnotation, ClearKeepsTheModel)
{
    AverageColorToolAnnotation annotation = colourSample();
    annotation.clear();
    EXPECT_TRUE(allZero(annotation.red.data(), annotation.red.size()));
    EXPECT_TRUE(sameBins(annotation.model, colourSample().model));
}

// There is no model here, so a refused decode leaves nothing but 256 zero heights.
TEST(AverageGrayToolAnnotation, EncodeDecodeContract)
{
    ColorStatistics statistics;
    setBuckets(statistics.intensity.histogram, {{40, 70}, {255, 9}});
    const AverageGrayToolAnnotation sample(statistics);
    expectEncodeNeedsItsLength(sample);
    expectEveryTruncationRefused(sample,
                                 [](const AverageGrayToolAnnotation& a) { return allZero(a.heights.data(), 256); });
    EXPECT_EQ(decodedCopy(sample).heights, sample.heights);
}

}  // namespace lmsx::colour_annotation_test
