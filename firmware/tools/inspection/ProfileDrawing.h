/*
 * Renders shapes by stepping along them in increments of about one pixel and writing each rounded
 * or truncated position, so nothing here blends or anti-aliases. Line ends given as floats are
 * reduced to whole pixels and passed to the integer version, while circle and arc outlines are
 * computed as points on the radius and handed one by one to the point plot. Filled discs instead
 * test each pixel of a bounding box. Enlarging replaces the image's pixel buffer, so shapes meant
 * to appear at the larger scale must be drawn afterwards in the enlarged coordinates.
 */
#pragma once
// Drawing of the profile tool's debug images: enlarging, lines, circles and
// arcs over an image of any pixel type. Pixels outside the image are skipped.
#include <cmath>
#include <cstdint>

#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/Math/CartesianCircle.h"
#include "vision/Math/CircularArc.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

// Enlarges by an integer factor (new pixel (x, y) = old (x / f, y / f)); the
// image owns the new pixels, so factor 1 gives an owned copy.
template <class T>
void scaleImageUp(Image<T>& image, uint32_t factor)
{
    const int32_t w = static_cast<int32_t>(factor) * image.width;
    const int32_t h = static_cast<int32_t>(factor) * image.height;
    T* pixels = new T[static_cast<size_t>(w) * static_cast<size_t>(h)]();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Integer division repeats each source pixel in a factor by factor block: with factor
            // 3, new columns 6 to 8 all read old column 2.
            pixels[static_cast<size_t>(y) * w + x] =
                image.pixels[static_cast<size_t>(y / static_cast<int32_t>(factor)) * image.width +
                             x / static_cast<int32_t>(factor)];
        }
    }
    // The swap has to come after the loops, which still read the old pixels and the old width.
    image.replaceInternals(w, h, pixels, true);
}

// From (x0, y0) to (x1, y1) in unit steps, each at the nearest pixel.
template <class T>
void drawLine(long x0, long y0, long x1, long y1, Image<T>& image, T colour)
{
    const float dx = static_cast<float>(x1 - x0);
    const float dy = static_cast<float>(y1 - y0);
    const float theta = std::atan2(dy, dx);
    // The length is truncated and both ends are counted: (0, 0) to (3, 4) gives n = 5 and six
    // steps, the last landing on (3, 4). Equal ends give n = 0 and a single pixel.
    const long n = static_cast<long>(std::sqrt(dx * dx + dy * dy));
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    for (long k = 0; k <= n; ++k) {
        const float x = static_cast<float>(x0) + static_cast<float>(k) * c;
        const float y = static_cast<float>(y0) + static_cast<float>(k) * s;
        detail::setPixelIfInside(image, static_cast<int64_t>(std::round(x)), static_cast<int64_t>(std::round(y)),
                                 colour);
    }
}

template <class T>
void drawLine(const FloatCartesianPoint& a, const FloatCartesianPoint& b, Image<T>& image, T colour)
{
    // The casts drop the fraction rather than round, so 12.9 starts at pixel 12.
    drawLine(static_cast<long>(a.x), static_cast<long>(a.y), static_cast<long>(b.x), static_cast<long>(b.y), image,
             colour);
}

template <class T>
void plot(const FloatCartesianCircle& circle, Image<T>& image, T colour, bool drawCentre, bool filled)
{
    const float cx = circle.myCenter.x;
    const float cy = circle.myCenter.y;
    const float r = circle.myRadius;
    // Written as a negated comparison so that a NaN radius also lands here; the step of 1 / r
    // below needs a finite, non-zero radius.
    if (!(r >= 0.001f) || !std::isfinite(r)) {
        plot(circle.myCenter, image, colour);
        return;
    }
    if (filled) {
        const long icx = static_cast<long>(cx);
        const long icy = static_cast<long>(cy);
        // The squared radius is truncated as well: r = 2.5 gives 6, so offset (2, 1) with 5 is
        // painted and (2, 2) with 8 is not.
        const long r2 = static_cast<long>(r * r);
        for (long y = static_cast<long>(cy - r) - 1; y <= static_cast<long>(cy + r); ++y) {
            for (long x = static_cast<long>(cx - r) - 1; x <= static_cast<long>(cx + r); ++x) {
                if ((x - icx) * (x - icx) + (y - icy) * (y - icy) <= r2) {
                    detail::setPixelIfInside(image, x, y, colour);
                }
            }
        }
        return;
    }
    // An angle of 1 / r moves one pixel along the circumference: r = 50 steps by 0.02 rad, about
    // 315 points per turn.
    const float step = 1.0f / r;
    for (float theta = 0.0f; theta < 6.28318530718f;) {
        plot(FloatCartesianPoint(cx + r * std::cos(theta), cy + r * std::sin(theta)), image, colour);
        // The loop header has no increment; theta moves only through stepAngle, and a false return
        // ends the outline.
        if (!detail::stepAngle(theta, step)) {
            break;
        }
    }
    if (drawCentre) {
        // The cross size scales with the circle, 5 for a radius of 50, and truncates to 0 below a
        // radius of 10. Filled circles have returned before this.
        drawCross(circle.myCenter, image, colour, static_cast<uint32_t>(r / 10.0f));
    }
}

template <class T>
void plot(const CircularArc& arc, Image<T>& image, T colour)
{
    const float cx = arc.myCenter.x;
    const float cy = arc.myCenter.y;
    const float r = arc.myRadius;
    // Same guard as for the circle: a tiny, NaN or infinite radius is reduced to a dot at the
    // centre.
    if (!(r >= 0.001f) || !std::isfinite(r)) {
        plot(arc.myCenter, image, colour);
        return;
    }
    const float step = 1.0f / r;
    auto at = [&](float theta) {
        plot(FloatCartesianPoint(cx + r * std::cos(theta), cy + r * std::sin(theta)), image, colour);
    };
    if (arc.getArcAngleRads() > 0.0f) {
        for (float theta = arc.getStartAngleRads(); theta <= arc.getEndAngleRads();) {
            at(theta);
            if (!detail::stepAngle(theta, step)) {
                break;
            }
        }
    } else {
        for (float theta = arc.getEndAngleRads(); theta >= arc.getStartAngleRads();) {
            at(theta);
            if (!detail::stepAngle(theta, -step)) {
                break;
            }
        }
    }
}

}  // namespace lmsx
