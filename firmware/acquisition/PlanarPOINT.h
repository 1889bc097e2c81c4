#pragma once
// A point or vector of two doubles in the plane, with the vector operations
// of the idle-time calculations. Angles are radians; rotate turns
// counter-clockwise when y points up. A plain value: no allocation, no lock.
#include <cstdint>

namespace lmsx {

// v rounded half away from zero (v - 0.5 truncated when negative, else
// v + 0.5 truncated), saturating at the 32-bit range; NaN gives 0.
int32_t roundHalfAwayToInt32(double v);

class PlanarPOINT {
public:
    PlanarPOINT() { setup(0.0, 0.0); }
    PlanarPOINT(double x, double y) { setup(x, y); }

    int32_t copyFrom(const PlanarPOINT& other) { return setup(other.x_, other.y_); }
    int32_t setup(double x, double y)
    {
        x_ = x;
        y_ = y;
        return 1;
    }
    // The point at that distance in the direction (sine, cosine).
    int32_t setup(double length, double sine, double cosine) { return setup(length * cosine, length * sine); }
    int32_t slide(double dx, double dy)
    {
        x_ += dx;
        y_ += dy;
        return 1;
    }
    int32_t scale(double sx, double sy)
    {
        x_ *= sx;
        y_ *= sy;
        return 1;
    }
    int32_t rotate(double angle);
    // x' = x c - y s, y' = x s + y c.
    int32_t rotate(double c, double s) { return setup(get_dot_product(c, -s), get_dot_product(s, c)); }

    double get_dot_product(const PlanarPOINT& p) const { return x_ * p.x_ + y_ * p.y_; }
    double get_dot_product(double u, double v) const { return x_ * u + y_ * v; }
    double get_distance_from(const PlanarPOINT& p) const { return get_distance_from(p.x_, p.y_); }
    double get_distance_from(double u, double v) const;
    double get_vector_length() const;
    // Run over rise, x / y; for |y| <= 1e-12 the magnitude of x is limited to
    // 99999.99 and divided by 1e-12 with y's sign (y = 0 counts as positive).
    double get_vector_slope() const;
    // The direction measured from the y axis, atan of the slope, in
    // (-pi/2, pi/2); stores its sine and cosine.
    double get_vector_angle(double& sine, double& cosine) const;

    double set_X(double x) { return x_ = x; }
    double set_Y(double y) { return y_ = y; }
    double get_X() const { return x_; }
    double get_Y() const { return y_; }
    int32_t get_rounded_X() const { return roundHalfAwayToInt32(x_); }
    int32_t get_rounded_Y() const { return roundHalfAwayToInt32(y_); }

private:
    double x_;
    double y_;
};

}  // namespace lmsx
