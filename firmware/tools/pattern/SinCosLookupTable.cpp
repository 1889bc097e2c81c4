/*
 * Moves edge lists by integer rotation and scaling. The constructor fills a quarter-wave sine
 * table once, and sin and cos fold an angle onto it by symmetry. transformEdges reads one sine and
 * one cosine per call, applies them to the whole list and can turn the direction codes by the step
 * count from degreeToGradientDirection.
 */
#include "tools/pattern/SinCosLookupTable.h"

#include <cmath>

namespace lmsx {

SinCosLookupTable* SinCosLookupTable::ourInstance = nullptr;

SinCosLookupTable* SinCosLookupTable::getInstance()
{
    if (ourInstance == nullptr) {
        ourInstance = new SinCosLookupTable();
    }
    return ourInstance;
}

SinCosLookupTable::SinCosLookupTable()
{
    // The angle grows by the single-precision 0.1 widened to double, as the
    // table was always built; entries near the ends depend on it.
    const double step = static_cast<double>(0.1f);
    double d = 0.0;
    for (int32_t i = 0; i <= maxIndex; ++i) {
        const float s = static_cast<float>(std::sin(d * 0.017453292519944444));
        // The cast drops the fraction instead of rounding, so an entry may lie just under one unit
        // below the exact product.
        values[i] = static_cast<int32_t>(s * 512.0f);
        d += step;
    }
}

namespace {

int32_t normalise(int32_t a)
{
    if (a < -1800) {
        return a + 3600;
    }
    if (a >= 1800) {
        return a - 3600;
    }
    return a;
}

}  // namespace

int32_t SinCosLookupTable::sin(int32_t tenths) const
{
    const int32_t a = normalise(tenths);
    // An angle of -1200 reads entry 600 and negates it, since sin(-120) equals -sin(60).
    if (a < -900) {
        return -values[a + 1800];
    }
    if (a < 0) {
        return -values[-a];
    }
    if (a <= 900) {
        return values[a];
    }
    return values[1800 - a];
}

int32_t SinCosLookupTable::cos(int32_t tenths) const
{
    const int32_t a = normalise(tenths);
    if (a < -900) {
        return -values[-900 - a];
    }
    if (a < 0) {
        return values[900 + a];
    }
    if (a <= 900) {
        return values[900 - a];
    }
    return -values[a - 900];
}

// The tests depend on their order: once 4 is ruled out, the last three only divide -1590..-231.
// Nothing wraps the angle here.
int32_t degreeToGradientDirection(int32_t a)
{
    if (a >= -230 && a <= 229) {
        return 0;
    }
    if (a >= 230 && a <= 679) {
        return 1;
    }
    if (a >= 680 && a <= 1129) {
        return 2;
    }
    if (a >= 1130 && a <= 1589) {
        return 3;
    }
    if (a >= 1590 || a <= -1591) {
        return 4;
    }
    if (a <= -1111) {
        return 5;
    }
    if (a <= -671) {
        return 6;
    }
    return 7;
}

void transformEdges(const std::vector<SimpleEdgePoint>& input, int32_t angle, float scale, int32_t tx, int32_t ty,
                    std::vector<SimpleEdgePoint>& output, bool rotateDirections)
{
    const SinCosLookupTable* table = SinCosLookupTable::getInstance();
    const int32_t s = static_cast<int32_t>(scale * 512.0f);
    const int32_t sn = table->sin(angle);
    const int32_t cs = table->cos(angle);
    const int32_t m = degreeToGradientDirection(angle);
    // Input and output must be different vectors, or this would empty the source.
    output.clear();
    output.reserve(input.size());
    for (const SimpleEdgePoint& p : input) {
        SimpleEdgePoint q;
        // Scale and sine each carry 9 fraction bits, so the shift by 18 removes both and rounds
        // down. At scale 1 and angle 900, (1, 0) becomes (0, -1).
        q.x = tx + ((s * (cs * p.x + sn * p.y)) >> 18);
        q.y = ty + ((s * (cs * p.y - sn * p.x)) >> 18);
        if (rotateDirections) {
            q.direction = p.direction > 7 ? 8u : (p.direction + static_cast<uint32_t>(m)) % 8u;
        } else {
            q.direction = p.direction;
        }
        output.push_back(q);
    }
}

float distanceToFarthestPoint(const std::vector<SimpleEdgePoint>& edges)
{
    if (edges.empty()) {
        return 0.0f;
    }
    int32_t largest = 0;
    for (const SimpleEdgePoint& p : edges) {
        const int32_t d = p.x * p.x + p.y * p.y;
        if (d > largest) {
            largest = d;
        }
    }
    return std::sqrt(static_cast<float>(largest));
}

}  // namespace lmsx
