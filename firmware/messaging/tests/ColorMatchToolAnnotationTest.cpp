// The colour-match tool annotation: encode and decode contracts.
#include "messaging/ColorMatchToolAnnotation.h"

#include <gtest/gtest.h>

#include "AnnotationTestSupport.h"

namespace lmsx::colour_match_annotation_test {

using namespace annotation_test;

// Checks that a colour-match annotation needs its full length to encode, refuses every truncated
// buffer without changing its model, decodes to the same bins and keeps the model through clear.
TEST(ColorMatchToolAnnotation, EncodeDecodeContract)
{
    const ColorMatchToolAnnotation sample(modelWithBins(99, {{0, 0, 1}, {17, 3, 123456}}));
    expectEncodeNeedsItsLength(sample);
    // A refused buffer leaves the model as it was.
    expectEveryTruncationRefused(sample,
                                 [&](const ColorMatchToolAnnotation& a) { return sameBins(a.model, sample.model); });
    EXPECT_TRUE(sameBins(decodedCopy(sample).model, sample.model));

    ColorMatchToolAnnotation cleared = sample;
    cleared.clear();
    EXPECT_TRUE(sameBins(cleared.model, sample.model)) << "clear leaves the model";
}

TEST(ColorMatchToolAnnotation, EmptyModelIsItsMeanAndAZeroCount)
{
    const ColorMatchToolAnnotation annotation(modelWithBins(0x5A, {}));
    // Five bytes: the mean 0x5A in one byte, then a four-byte bin count of zero with no bins
    // behind it.
    EXPECT_EQ(encodedBytes(annotation), (Bytes{0x5A, 0, 0, 0, 0}));
}

}  // namespace lmsx::colour_match_annotation_test
