// The per-address share of a service's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxworks/addressSlots.h"

namespace {

TEST(AddressSlots, OneAddressTakesItsShareAndLeavesTheOthersTheirs)
{
    struct Step {
        char op;  // 't'ake or 'g'ive
        const char* address;
        bool taken;  // for a take
    } const steps[] = {
        {'t', "a", true}, {'t', "a", true}, {'t', "a", false},  // a's share is two
        {'t', "b", true}, {'t', "b", true}, {'t', "b", false},  // b has its own
        {'g', "a", true}, {'t', "a", true}, {'t', "a", false},  // a slot given back is a's again
        {'g', "b", true}, {'g', "b", true}, {'t', "b", true},   // b holds none, then one
    };
    AddressSlots slots(2, 8);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.op == 'g') {
            slots.give(step.address);
        } else {
            EXPECT_EQ(slots.take(step.address), step.taken) << "step " << i;
        }
    }
}

// A share as large as the cap would let one address take every slot.
TEST(AddressSlots, TheShareStaysBelowTheCapOnAll)
{
    struct Case {
        unsigned perAddress, total, effective;
    } const cases[] = {
        {2, 8, 2}, {7, 8, 7}, {8, 8, 7}, {1000, 8, 7}, {5, 2, 1}, {3, 1, 1},
    };
    for (const Case& c : cases) {
        AddressSlots slots(c.perAddress, c.total);
        EXPECT_EQ(slots.perAddress(), c.effective) << c.perAddress << " of " << c.total;
        unsigned taken = 0;
        while (taken <= c.total && slots.take("a")) {
            ++taken;
        }
        EXPECT_EQ(taken, c.effective) << c.perAddress << " of " << c.total;
    }
}

}  // namespace
