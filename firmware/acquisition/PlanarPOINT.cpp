/*
 * Holds the out-of-line vector arithmetic: rounding to integers, length, slope and direction. The
 * direction is the atan of the slope, so it spans half a turn.
 */
#include "acquisition/PlanarPOINT.h"

#include <cmath>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx {

int32_t roundHalfAwayToInt32(double v) { return roi::toInt32(v < 0.0 ? v - 0.5 : v + 0.5); }

int32_t PlanarPOINT::rotate(double angle) { return rotate(std::cos(angle), std::sin(angle)); }

double PlanarPOINT::get_distance_from(double u, double v) const
{
    const double dx = x_ - u;
    const double dy = y_ - v;
    return std::sqrt(dx * dx + dy * dy);
}

double PlanarPOINT::get_vector_length() const { return std::sqrt(x_ * x_ + y_ * y_); }

double PlanarPOINT::get_vector_slope() const
{
    constexpr double kTiny = 1e-12;
    if (y_ > kTiny || y_ < -kTiny)
        return x_ / y_;
    double v = x_;
    if (x_ > 99999.9)
        v = 99999.99;
    else if (x_ < -99999.9)
        v = -99999.99;
    // With (3, 0) this gives 3 / 1e-12 = 3e12 rather than a division by zero, and atan then lands
    // just below pi/2.
    return y_ < 0.0 ? v / -kTiny : v / kTiny;
}

double PlanarPOINT::get_vector_angle(double& sine, double& cosine) const
{
    const double a = std::atan(get_vector_slope());
    sine = std::sin(a);
    cosine = std::cos(a);
    return a;
}

}  // namespace lmsx
