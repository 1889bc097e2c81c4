#pragma once
// The two-dimensional point of the geometry: image coordinates in pixels,
// x to the right (columns), y downwards (rows), single precision.

namespace lmsx {

class FloatCartesianPoint {
public:
    constexpr FloatCartesianPoint() = default;
    constexpr FloatCartesianPoint(float px, float py) : x(px), y(py) {}
    constexpr FloatCartesianPoint(const FloatCartesianPoint&) = default;
    // Not constexpr: the virtual destructor keeps the class from being a literal type.
    FloatCartesianPoint& operator=(const FloatCartesianPoint&) = default;
    virtual ~FloatCartesianPoint();

    float getX() const { return x; }
    float getY() const { return y; }

    // Console line "CARTESIAN POINT: x=%f, y=%f\n".
    void printSummary() const;

    float x = 0.0f;
    float y = 0.0f;
};

// Component-wise arithmetic in single precision. Division by 0 is not guarded
// and gives IEEE infinities or NaN.
FloatCartesianPoint operator+(const FloatCartesianPoint& a, const FloatCartesianPoint& b);
FloatCartesianPoint operator-(const FloatCartesianPoint& a, const FloatCartesianPoint& b);
FloatCartesianPoint operator*(const FloatCartesianPoint& p, float f);
FloatCartesianPoint operator/(const FloatCartesianPoint& p, float f);

// Equal when both coordinates compare equal.
bool operator==(const FloatCartesianPoint& a, const FloatCartesianPoint& b);
bool operator!=(const FloatCartesianPoint& a, const FloatCartesianPoint& b);

}  // namespace lmsx
