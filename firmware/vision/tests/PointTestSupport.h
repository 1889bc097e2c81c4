#pragma once
// Comparison of geometry points within a tolerance, for the region tests.
#include <gtest/gtest.h>

#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx::test {

inline void expectPoint(const FloatCartesianPoint& expected, const FloatCartesianPoint& actual,
                        float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
}

}  // namespace lmsx::test
