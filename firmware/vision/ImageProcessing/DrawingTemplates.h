#pragma once
// Point-drawing templates of the vision core, shared by the blob plots and
// the tools' debug images. Pixels outside the image are skipped silently.
#include <cmath>
#include <cstdint>

#include "vision/ImageProcessing/Image.h"
#include "vision/Math/CartesianEllipse.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

namespace detail {
template <class T>
void setPixelIfInside(Image<T>& image, int64_t x, int64_t y, const T& colour)
{
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                     static_cast<size_t>(x)] = colour;
}

// Truncation toward zero; NaN and values beyond the 32-bit range land
// outside every image.
inline int64_t truncateCoordinate(float v)
{
    if (!(std::fabs(v) < 2147483648.0f))
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Moves an angle walked in steps of 1/radius on by step (negative: back);
// false, leaving it, when the step is below the angle's precision, as for a
// huge radius, where the walk would otherwise never end.
inline bool stepAngle(float& angle, float step)
{
    const float next = angle + step;
    if (next == angle || !std::isfinite(next))
        return false;
    angle = next;
    return true;
}
}  // namespace detail

// Sets the pixel at (x, y), both truncated toward zero.
template <class T>
void plot(const FloatCartesianPoint& p, Image<T>& image, T colour)
{
    detail::setPixelIfInside(image, detail::truncateCoordinate(p.x),
                             detail::truncateCoordinate(p.y), colour);
}

// The truncated centre and, for k = 1 .. armLength, the pixels k to the
// right, k to the left, k below and k above it.
template <class T>
void drawCross(const FloatCartesianPoint& p, Image<T>& image, T colour, uint32_t armLength)
{
    const int64_t x = detail::truncateCoordinate(p.x);
    const int64_t y = detail::truncateCoordinate(p.y);
    if (x == INT64_MIN || y == INT64_MIN)
        return;
    detail::setPixelIfInside(image, x, y, colour);
    for (int64_t k = 1; k <= armLength; ++k) {
        detail::setPixelIfInside(image, x + k, y, colour);
        detail::setPixelIfInside(image, x - k, y, colour);
        detail::setPixelIfInside(image, x, y + k, colour);
        detail::setPixelIfInside(image, x, y - k, colour);
    }
}

// The outline of the ellipse, one point per step of 1/a radians around it.
// An ellipse without a positive finite semi-axis a draws its centre only; the
// walk also ends when the step no longer moves the parameter (huge a).
template <class T>
void plot(const FloatCartesianEllipse& ellipse, Image<T>& image, T colour)
{
    const float a = ellipse.myA;
    const float b = ellipse.myB;
    const FloatCartesianPoint& centre = ellipse.myCenter;
    if (!(a > 0.0f) || !std::isfinite(a)) {
        plot(centre, image, colour);
        return;
    }
    const float step = static_cast<float>(1.0 / a);
    const float cosTheta = std::cos(ellipse.myTheta);
    const float sinTheta = std::sin(ellipse.myTheta);
    for (float t = 0.0f; t < 6.28318530718;) {
        const float px = a * std::cos(t);
        const float py = b * std::sin(t);
        const FloatCartesianPoint rotated(px * cosTheta - py * sinTheta,
                                          px * sinTheta + py * cosTheta);
        plot(rotated + centre, image, colour);
        if (!detail::stepAngle(t, step))
            break;
    }
}

}  // namespace lmsx
