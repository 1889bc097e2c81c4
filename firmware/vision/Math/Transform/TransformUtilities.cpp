#include "vision/Math/Transform/TransformUtilities.h"

#include <cmath>

#include "vision/Math/CartesianGeometry.h"
#include "vision/Math/Matrix.h"

namespace lmsx {

namespace {

// Length of a vector: float squares summed in float, the root in double.
double vectorLength(const FloatCartesianPoint& v)
{
    const float squares = v.x * v.x + v.y * v.y;
    return std::sqrt(static_cast<double>(squares));
}

float floatLength(const FloatCartesianPoint& v)
{
    return static_cast<float>(vectorLength(v));
}

// Below this share of the spread's product the source points are taken as
// collinear: the absolute determinant test of the inversion alone lets
// collinear points with image-sized coordinates through, and the fit then
// reports garbage as success.
constexpr double COLLINEAR_LIMIT = 1e-10;

bool sourceIsCollinear(const std::vector<FloatCartesianPoint>& points)
{
    // Centred on the mean, so that the test does not depend on where the
    // points lie in the image.
    const FloatCartesianPoint mean = computeMeanPoint(points);
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (const FloatCartesianPoint& p : points) {
        const double dx = static_cast<double>(p.x) - mean.x;
        const double dy = static_cast<double>(p.y) - mean.y;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double spread = sxx * syy;
    return !(spread > 0.0) || sxx * syy - sxy * sxy <= COLLINEAR_LIMIT * spread;
}

// first, then the translation t, then the rotation and uniform scaling about
// centre that carry moved1 onto target1; 4 when either point coincides with
// the centre (no direction, no scale).
int fitSimilarityAbout(const AffineTransform& first, const FloatCartesianPoint& t,
                       const FloatCartesianPoint& centre, const FloatCartesianPoint& moved1,
                       const FloatCartesianPoint& target1, AffineTransform& out)
{
    const float sourceLength = floatLength(moved1 - centre);
    const float targetLength = floatLength(target1 - centre);
    if (sourceLength == 0.0f || targetLength == 0.0f)
        return FIT_DEGENERATE_PAIR;
    const float angle = std::atan2(target1.y - centre.y, target1.x - centre.x) -
                        std::atan2(moved1.y - centre.y, moved1.x - centre.x);
    const float scale = targetLength / sourceLength;
    out = ((first * AffineTransform::makeTranslationTransform(t.x, t.y)) *
           AffineTransform::makeRotationAboutPointTransform(angle, centre.x, centre.y)) *
          AffineTransform::makeScalingAboutPointTransform(scale, centre.x, centre.y);
    return FIT_OK;
}

int fitLeastSquares(const std::vector<FloatCartesianPoint>& source,
                    const std::vector<FloatCartesianPoint>& target, AffineTransform* out)
{
    if (sourceIsCollinear(source))
        return FIT_NO_SOLUTION;
    const int32_t n = static_cast<int32_t>(source.size());
    Matrix m(n, 3, 1.0);
    Matrix r(n, 2, 0.0);
    for (int32_t i = 0; i < n; ++i) {
        m.at(i, 0) = source[i].x;
        m.at(i, 1) = source[i].y;
        r.at(i, 0) = target[i].x;
        r.at(i, 1) = target[i].y;
    }
    Matrix mt(3, n, 0.0);
    Matrix normal(3, 3, 0.0);
    Matrix moments(3, 2, 0.0);
    Matrix x(3, 2, 0.0);
    if (mt.copyTranspose(m) != Matrix::MATRIX_OK || multiply(mt, m, normal) != Matrix::MATRIX_OK ||
        normal.invert() != Matrix::MATRIX_OK || multiply(mt, r, moments) != Matrix::MATRIX_OK ||
        multiply(normal, moments, x) != Matrix::MATRIX_OK)
        return FIT_NO_SOLUTION;
    const float c[6] = {
        static_cast<float>(x.at(0, 0)), static_cast<float>(x.at(0, 1)), static_cast<float>(x.at(1, 0)),
        static_cast<float>(x.at(1, 1)), static_cast<float>(x.at(2, 0)), static_cast<float>(x.at(2, 1)),
    };
    *out = AffineTransform(c);
    return FIT_OK;
}

}  // namespace

int fitTransformToPoints(const std::vector<FloatCartesianPoint>& source,
                         const std::vector<FloatCartesianPoint>& target, AffineTransform* out)
{
    if (out == nullptr)
        return FIT_NO_POINTS;  // nowhere to put a result
    *out = AffineTransform();
    if (source.size() != target.size())
        return FIT_LENGTH_MISMATCH;
    if (source.empty())
        return FIT_NO_POINTS;
    if (source.size() > 2)
        return fitLeastSquares(source, target, out);

    const FloatCartesianPoint t = target[0] - source[0];
    if (source.size() == 1) {
        *out = AffineTransform::makeTranslationTransform(t.x, t.y);
        return FIT_OK;
    }
    return fitSimilarityAbout(AffineTransform(), t, source[0] + t, source[1] + t, target[1], *out);
}

int fitAffineToTwoPoints(const FloatCartesianPoint& p0, const FloatCartesianPoint& p1,
                         const FloatCartesianPoint& q0, const FloatCartesianPoint& q1, bool reflect,
                         AffineTransform& out)
{
    out = AffineTransform();
    FloatCartesianPoint s0 = p0;
    FloatCartesianPoint s1 = p1;
    if (reflect) {
        s0.y = -s0.y;
        s1.y = -s1.y;
    }
    const FloatCartesianPoint t = q0 - s0;
    const AffineTransform mirror =
        reflect ? AffineTransform::makeReflectionTransform() : AffineTransform::makeUnityTransform();
    return fitSimilarityAbout(mirror, t, q0, s1 + t, q1, out);
}

int fitScaleTransformToTwoPoints(const FloatCartesianPoint& p0, const FloatCartesianPoint& p1,
                                 const FloatCartesianPoint& q0, const FloatCartesianPoint& q1,
                                 AffineTransform& out)
{
    const double d = vectorLength(p1 - p0);
    const double targetLength = vectorLength(q1 - q0);
    if (d == 0.0 || targetLength == 0.0)
        return FIT_DEGENERATE_PAIR;
    out = AffineTransform::makeScalingTransform(static_cast<float>(targetLength / d));
    return FIT_OK;
}

}  // namespace lmsx
