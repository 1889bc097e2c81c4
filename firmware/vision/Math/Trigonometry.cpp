#include "vision/Math/Trigonometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

// Angles beyond this many turns are folded before the stepwise reduction.
constexpr float LARGE_ANGLE = 1000.0f * TRIG_TWO_PI;

// atan(2^-k) in 1/2048 radian, truncated, for k = 1..9.
constexpr int64_t CORDIC_ANGLES[] = {949, 501, 254, 127, 63, 31, 15, 7, 3};

}  // namespace

float reduceAngle(float angle)
{
    if (!std::isfinite(angle))
        return angle;
    float a = foldManyTurns(angle, LARGE_ANGLE, TRIG_TWO_PI);
    while (a < -TRIG_PI)
        a += TRIG_TWO_PI;
    while (a >= TRIG_PI)
        a -= TRIG_TWO_PI;
    return a;
}

float reduceAngle(float angle, float& change)
{
    const float reduced = reduceAngle(angle);
    change = reduced - angle;
    return reduced;
}

float angularDifference(float a, float b)
{
    float d = b - a;
    if (!std::isfinite(d))
        return std::numeric_limits<float>::quiet_NaN();
    if (d < 0)
        d = -d;
    d = foldManyTurns(d, LARGE_ANGLE, TRIG_TWO_PI);
    while (d > TRIG_TWO_PI)
        d -= TRIG_TWO_PI;
    return d <= TRIG_PI ? d : TRIG_TWO_PI - d;
}

int getQuadrant(float angle)
{
    const float a = reduceAngle(angle);
    if (a < -TRIG_HALF_PI)
        return 3;
    if (a < 0)
        return 4;
    if (a < TRIG_HALF_PI)
        return 1;
    return 2;
}

namespace {

// The CORDIC with 64-bit work values: the same results as 32-bit arithmetic
// for the documented input range, and no overflow for larger vectors.
void cordic64(int x, int y, int64_t& magnitude, int& angle)
{
    int64_t X = (x < 0 ? -int64_t{x} : int64_t{x}) * 2048;
    int64_t Y = int64_t{y} * 2048;
    int64_t A;
    if (Y >= 0) {
        const int64_t nx = X + Y;
        Y = Y - X;
        X = nx;
        A = 1608;
    } else {
        const int64_t nx = X - Y;
        Y = Y + X;
        X = nx;
        A = -1608;
    }
    for (int k = 1; k <= 9; ++k) {
        const int64_t nx = Y < 0 ? X - (Y >> k) : X + (Y >> k);
        const int64_t ny = Y < 0 ? Y + (X >> k) : Y - (X >> k);
        A += Y < 0 ? -CORDIC_ANGLES[k - 1] : CORDIC_ANGLES[k - 1];
        X = nx;
        Y = ny;
    }
    if (Y < 0) {
        X = X - (Y >> 10);
        A -= 1;
    } else {
        X = X + (Y >> 10);
        A += 1;
    }
    magnitude = (X * 155) >> 8;
    if (x < 0) {
        A = 6433 - A;
        if (A >= 6434)
            A -= 12866;
    }
    angle = static_cast<int>(A);
}

}  // namespace

void cordic(int x, int y, int& magnitude, int& angle)
{
    int64_t m = 0;
    cordic64(x, y, m, angle);
    magnitude = m > INT32_MAX ? INT32_MAX : static_cast<int>(m);
}

void iCordic(int x, int y, int& magnitude, int& angle)
{
    int64_t m = 0;
    int a = 0;
    cordic64(x, y, m, a);
    magnitude = static_cast<int>((m + 1024) >> 11);
    if (a < 0)
        a += 12867;
    int turns = static_cast<int>((((int64_t{a} * 83443) >> 11) + 1024) >> 11);
    // A direction just below a full turn rounds up to 256; the angle is
    // stored in a byte, so it wraps to 0.
    if (turns >= 256)
        turns -= 256;
    angle = turns;
}

void fCordic(int x, int y, float& magnitude, float& angle)
{
    int64_t m = 0;
    int a = 0;
    cordic64(x, y, m, a);
    const float unit = 1.0f / 2048.0f;
    magnitude = static_cast<float>(m) * unit;
    angle = static_cast<float>(a) * unit;
}

}  // namespace lmsx
