/*
 * Builds a rotated rectangle from a pixel rectangle or from given extents and an angle, and
 * derives its corners. The corner calculation relies on set_Angle having brought the angle into
 * one turn, since it folds the angle once and then picks the starting corner from four
 * quarter-turn ranges.
 */
#include "acquisition/PlanarTILE.h"

#include <cmath>

namespace lmsx {

bool PlanarTILE::setup(const tagRECT& r, int32_t)
{
    cx_ = static_cast<double>(rect_detail::add32(r.left, r.right)) * 0.5;
    cy_ = static_cast<double>(rect_detail::add32(r.top, r.bottom)) * 0.5;
    w_ = GET_RECT_WDT(r);
    h_ = GET_RECT_HGT(r);
    angle_ = 0.0;
    return w_ > 0.0 && h_ > 0.0;
}

int32_t PlanarTILE::set_Extents(double width, double height)
{
    w_ = std::fabs(width);
    h_ = std::fabs(height);
    return 1;
}

int32_t PlanarTILE::set_Angle(double angle)
{
    // Whole turns are stepped off one at a time, as the sensor does; an angle
    // of many turns is first reduced exactly so that the steps end.
    if (std::isinf(angle))
        angle = 0.0;
    else if (std::fabs(angle) > 1000.0 * kFullTurn)
        angle = std::fmod(angle, kFullTurn);
    while (angle < 0.0)
        angle += kFullTurn;
    // Also needed after the loop above: a tiny negative angle such as -1e-20 plus kFullTurn rounds
    // to exactly kFullTurn, which must become 0.
    while (angle >= kFullTurn)
        angle -= kFullTurn;
    angle_ = angle;
    return 1;
}

int32_t PlanarTILE::get_Corners(PlanarPOINT* corners, PlanarPOINT* ordered) const
{
    if (corners == nullptr)
        return 0;
    const double hw = w_ * 0.5;
    const double hh = h_ * 0.5;
    corners[0].setup(-hw, hh);
    corners[1].setup(hw, hh);
    corners[2].setup(hw, -hh);
    corners[3].setup(-hw, -hh);
    // Folds the upper half turn to negative angles: 6.0 becomes about -0.283, for which the choice
    // below takes corner 0 as the highest.
    const double a = angle_ < kHalfTurn ? angle_ : angle_ - kFullTurn;
    const double c = std::cos(a);
    const double s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        corners[i].rotate(c, s);
        corners[i].slide(cx_, cy_);
    }
    if (ordered != nullptr) {
        constexpr double kQuarter = 1.570796326795;
        int first = 0;
        if (a > -kQuarter && a < 0.0)
            first = 0;
        else if (a <= -kQuarter)
            first = 3;
        else if (a < kQuarter)
            first = 1;
        else
            first = 2;
        for (int i = 0; i < 4; ++i)
            ordered[i].copyFrom(corners[(first + i) % 4]);
    }
    return 1;
}

}  // namespace lmsx
