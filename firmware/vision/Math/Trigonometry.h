#pragma once
// Angle arithmetic and the integer CORDIC. Angles are radians from +x towards
// +y (clockwise on the image, since y grows downwards).

namespace lmsx {

// Single-precision pi and 2*pi as the angle code uses them.
inline constexpr float TRIG_PI = 3.1415927f;
inline constexpr float TRIG_TWO_PI = 6.2831855f;
inline constexpr float TRIG_HALF_PI = 1.5707964f;
// Single-precision conversion factors.
inline constexpr float TRIG_RADIANS_TO_DEGREES = 57.295776f;
inline constexpr float TRIG_DEGREES_TO_RADIANS = 0.017453292f;

// Reduces into [-pi, pi); infinities and NaN come back unchanged.
float reduceAngle(float angle);
// As above; change receives the reduced value minus the given one.
float reduceAngle(float angle, float& change);

// Unsigned smallest difference of two directions, in [0, pi].
float angularDifference(float a, float b);

// Quadrant 1 to 4 of the reduced angle: 1 for [0, pi/2), 2 for [pi/2, pi),
// 3 for [-pi, -pi/2), 4 for [-pi/2, 0).
int getQuadrant(float angle);

// Integer CORDIC in 1/2048 units: magnitude in 1/2048 pixels, angle in
// 1/2048 radian within about (-pi, pi] (6433 is pi). Meant for |x| and |y|
// below 2^19; beyond that the angle stays right and the magnitude saturates
// at INT32_MAX.
void cordic(int x, int y, int& magnitude, int& angle);

// Magnitude rounded to a whole number; angle in 1/256 turns from +x (0)
// towards +y (64), always 0..255 so that it fits a byte (a full turn wraps
// to 0).
void iCordic(int x, int y, int& magnitude, int& angle);

// Magnitude in pixels and angle in radians, from cordic.
void fCordic(int x, int y, float& magnitude, float& angle);

}  // namespace lmsx
