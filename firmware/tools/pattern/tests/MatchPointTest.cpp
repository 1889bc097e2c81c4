// The search's candidate records: equality, proximity, duplicates, ordering.
#include <gtest/gtest.h>

#include "tools/pattern/MatchPoint.h"

namespace lmsx {
namespace match_point_test {

// Checks the helpers that compare, filter and order candidate poses, on small hand-made lists.
// Some of them write to their arguments: isDuplicate and markDuplicateMatches set the duplicate
// flag, and the latter also reorders the list it is given.
TEST(MatchPointTest, EqualityIsByPoseOnly)
{
    MatchPoint a(3, 4, 100, 1);
    MatchPoint b(3, 4, 100, 1);
    b.error = 5;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == MatchPoint(3, 4, 100, 2));
    std::vector<FinalMatchPoint> finals{FinalMatchPoint(b)};
    EXPECT_TRUE(isDuplicate(a, finals));
    EXPECT_EQ(a.duplicate, 1);
}

TEST(MatchPointTest, ProximityIsStrictAndALimitOfZeroNeverHolds)
{
    std::vector<FinalMatchPoint> finals{FinalMatchPoint(MatchPoint(10, 10, 0, 0))};
    // The limit is a squared distance: 3 * 3 + 4 * 4 = 25 is below 26 but not below 25.
    EXPECT_TRUE(isTooClose(MatchPoint(13, 14, 0, 0), finals, 26));
    EXPECT_FALSE(isTooClose(MatchPoint(13, 14, 0, 0), finals, 25));
    EXPECT_FALSE(isTooClose(MatchPoint(10, 10, 0, 0), finals, 0));
}

TEST(MatchPointTest, DuplicatesWithinToleranceBelowTheHigherAngleOfTheSameScale)
{
    std::vector<MatchPoint> m = {MatchPoint(5, 5, 80, 0), MatchPoint(5, 5, 100, 0), MatchPoint(5, 5, 95, 0),
                                 MatchPoint(5, 5, 97, 1), MatchPoint(6, 5, 96, 0)};
    std::vector<MatchPoint*> list;
    for (MatchPoint& p : m) {
        // The list points into m, so sorting moves only the pointers and m[i] keeps its meaning; m
        // must not grow while they are in use.
        list.push_back(&p);
    }
    EXPECT_EQ(markDuplicateMatches(list, 10), 1);
    EXPECT_EQ(m[2].duplicate, 1);  // 95 under 100
    EXPECT_EQ(m[0].duplicate, 0);  // 80 is 20 below
    EXPECT_EQ(m[3].duplicate, 0);  // another scale
    EXPECT_EQ(m[4].duplicate, 0);  // another position
    // Sorted by descending y, x, angle.
    EXPECT_EQ(list[0], &m[4]);
    EXPECT_EQ(list[1]->angle, 100);
}

TEST(MatchPointTest, OrderingsAndScaleLookup)
{
    FinalMatchPoint a(MatchPoint(0, 0, 0, 0));
    FinalMatchPoint b(MatchPoint(0, 0, 0, 0));
    a.edgeMatch = 90;
    a.gradientMatch = 80;
    b.edgeMatch = 95;
    b.gradientMatch = 70;
    // The higher edge match, 95 against 90, does not decide alone; a's gradient match of 80
    // against 70 outweighs it.
    EXPECT_TRUE(isFinalMatchPointBetter(a, b));
    std::vector<MatchPoint> list;
    SearchPoint s(&list, 0, 0, 0, 0, 7);
    EXPECT_EQ(s.getMatchPointIndexByScale(0), -1);
    list = {MatchPoint(0, 0, 0, 2), MatchPoint(0, 0, 0, 3)};
    // Both ends of the index range are inclusive, and the lookup returns a position in the list,
    // not a scale.
    s.firstMatchIndex = 0;
    s.lastMatchIndex = 1;
    EXPECT_EQ(s.getMatchPointIndexByScale(3), 1);
    // Compares the last constructor argument, 3 against 7.
    EXPECT_TRUE(previousErrorLesser(SearchPoint(&list, 0, 0, 0, 0, 3), s));
}

}  // namespace match_point_test
}  // namespace lmsx
