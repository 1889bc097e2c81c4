/*
 * Checks a forest of disjoint sets, in which connect joins two sets by rank and returns the root
 * of the result, getRootIndex finds a root and shortens the path to it, and connectDirectly sets a
 * parent outright. Parent links and ranks are state kept between calls, so the order of the steps
 * decides which root wins.
 */
#include "vision/Utility/DisjointSetForest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lmsx {
namespace {

TEST(DisjointSetForest, UnionByRank)
{
    struct Step {
        int32_t a, b, root;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first row, 1 and 3 stand for roots 0 and 2, both of rank 1, so root 2 goes below root
    // 0.
    const Case cases[] = {
        {"equal ranks: b's root goes below a's", {{0, 1, 0}, {2, 3, 2}, {1, 3, 0}}},
        {"lower rank goes below", {{0, 1, 0}, {2, 0, 0}, {3, 2, 0}}},
        {"already united", {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}},
        {"higher-ranked second root wins", {{2, 3, 2}, {0, 3, 2}, {1, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisjointSetForest forest(4);
        for (const Step& s : c.steps)
            EXPECT_EQ(s.root, forest.connect(s.a, s.b)) << s.a << "-" << s.b;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t root = forest.getRootIndex(i);
            const bool connected = std::any_of(c.steps.begin(), c.steps.end(), [i](const Step& s) {
                return s.a == i || s.b == i;
            });
            // In each row the last step's root covers all the elements touched so far, while an
            // element no step names is still its own root.
            EXPECT_EQ(connected ? c.steps.back().root : i, root) << i;
        }
    }
}

TEST(DisjointSetForest, RootSearchCompressesThePath)
{
    DisjointSetForest forest(4);
    forest.connect(0, 1);
    forest.connect(2, 3);
    forest.connect(1, 3);  // 3 -> 2 -> 0
    EXPECT_EQ(0, forest.getRootIndex(3));
    // Cutting 2 loose shows that 3 now hangs directly below 0.
    forest.connectDirectly(2, -1);
    // Without the shortened path, 3 would still hang below 2 and the answer would be 2.
    EXPECT_EQ(0, forest.getRootIndex(3));
    EXPECT_EQ(2, forest.getRootIndex(2));
}

TEST(DisjointSetForest, DirectLinksAndReset)
{
    DisjointSetForest forest(5);
    EXPECT_EQ(5u, forest.getElementCount());
    EXPECT_EQ(4, forest.getRootIndex(4));
    forest.connectDirectly(4, 3);
    forest.connectDirectly(3, 3);  // its own parent is a root too
    EXPECT_EQ(3, forest.getRootIndex(4));
    forest.connectDirectly(3, 1);
    EXPECT_EQ(1, forest.getRootIndex(4));

    forest.reset();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(i, forest.getRootIndex(i));
    // Ranks are cleared as well: equal ranks again, so b's root goes below a's.
    forest.connect(0, 1);
    forest.reset();
    // Had 0 kept the rank it gained from the connect before the reset, it would win here and the
    // result would be 0.
    EXPECT_EQ(2, forest.connect(2, 0));
}

}  // namespace
}  // namespace lmsx
