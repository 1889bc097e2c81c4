#pragma once
// Numeric helpers shared by the geometry, the image operations and the tools.
// round and roundf are the firmware's own: their handling of exact halves
// differs from the C library's, and every firmware module that rounds relies
// on these definitions. They live in namespace lmsx and never carry C linkage.

namespace lmsx {

// True when x is neither infinite nor NaN.
bool finite(double x);

// 1 for positive infinity, -1 for negative infinity, 0 otherwise.
int isinf(double x);

// True when x compares unequal to itself.
bool isnan(double x);

// Nearest integer; an exact half goes toward zero (2.5 -> 2, -2.5 -> -2,
// 2.6 -> 3). Works through a 32-bit integer; outside that range (and for
// infinities and NaN) the same rule is applied in double precision.
double round(double x);

// floor(x + 0.5): the sum in single precision, the floor in double, so an
// exact half goes up (2.5 -> 3, -2.5 -> -2).
float roundf(float x);

// An angle beyond `limit` in magnitude, reduced with fmod (exact) by whole
// turns of `turn`; other angles unchanged. Callers step angles into range a
// turn at a time, which for angles of many turns would take too long or,
// once a turn is below the float's spacing, never end.
float foldManyTurns(float angle, float limit, double turn);

// -1, 0 or +1; zero and NaN give 0.
int sign(double x);
int sign(float x);

}  // namespace lmsx
