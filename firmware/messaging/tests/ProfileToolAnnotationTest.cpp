// The profile tool annotation: encode and decode contracts.
#include "messaging/ProfileToolAnnotation.h"

#include <gtest/gtest.h>

#include <vector>

#include "AnnotationTestSupport.h"

namespace lmsx::profile_annotation_test {

using namespace annotation_test;

TEST(ProfileToolAnnotation, EncodeDecodeContract)
{
    // The lists have different lengths and values, so swapping them cannot go unnoticed.
    const ProfileToolAnnotation sample({{1.5f, -2.0f}, {639.25f, 0.0f}}, {{3.0f, 4.0f}});
    expectEncodeNeedsItsLength(sample);
    expectEveryTruncationRefused(sample, [](const ProfileToolAnnotation& a) {
        return a.fittedPoints.empty() && a.otherPoints.empty();
    });
    const ProfileToolAnnotation decoded = decodedCopy(sample);
    // Points are compared exactly, without a tolerance: coordinates such as 639.25 have an exact
    // float form and must come through encoding and decoding unchanged.
    EXPECT_EQ(decoded.fittedPoints, sample.fittedPoints);
    EXPECT_EQ(decoded.otherPoints, sample.otherPoints);
}

}  // namespace lmsx::profile_annotation_test
