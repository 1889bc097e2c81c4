#include "vision/Math/BasicMath.h"

#include <cmath>
#include <cstdint>

namespace lmsx {

float foldManyTurns(float angle, float limit, double turn)
{
    if (std::fabs(angle) > limit)
        return static_cast<float>(std::fmod(static_cast<double>(angle), turn));
    return angle;
}

bool finite(double x)
{
    return isinf(x) == 0 && !isnan(x);
}

int isinf(double x)
{
    if (std::isinf(x))
        return x > 0 ? 1 : -1;
    return 0;
}

bool isnan(double x)
{
    return x != x;
}

double round(double x)
{
    // The firmware rounds through a 32-bit integer; beyond that range (or for
    // a non-finite value) the conversion would be undefined, so the same rule
    // is applied to the truncated double instead. Only values strictly inside
    // the range take the integer path: at its ends the step away from zero
    // would overflow.
    const bool inInt32 = x > -2147483648.0 && x < 2147483647.0;
    if (inInt32) {
        int32_t i = static_cast<int32_t>(x);
        if (x >= 0) {
            if (x - i > 0.5)
                ++i;
        } else if (x - i < -0.5) {
            --i;
        }
        return i;
    }
    if (!std::isfinite(x))
        return x;
    double i = std::trunc(x);
    if (x - i > 0.5)
        i += 1.0;
    else if (x - i < -0.5)
        i -= 1.0;
    return i;
}

float roundf(float x)
{
    const float sum = x + 0.5f;
    return static_cast<float>(std::floor(static_cast<double>(sum)));
}

int sign(double x)
{
    if (x < 0)
        return -1;
    if (x > 0)
        return 1;
    return 0;
}

int sign(float x)
{
    if (x < 0)
        return -1;
    if (x > 0)
        return 1;
    return 0;
}

}  // namespace lmsx
