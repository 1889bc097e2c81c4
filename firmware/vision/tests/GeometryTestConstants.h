#pragma once
// Float constants the geometry and region tests share.
#include <limits>

namespace lmsx::test {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace lmsx::test
