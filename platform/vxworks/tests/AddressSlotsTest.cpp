// The slots of a service's connections: the share of one address, the cap
// on all, and which connection a newcomer replaces.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vxworks/addressSlots.h"

namespace {

// One step on the slots. A connection is named by its address's letter and a number.
struct SlotStep {
    char op;                    // 't'ake, 'u'se (logged in, request arrived), 'f'ailed a login, 'g'ive back
    const char* name;
    bool taken = true;          // for a take
    const char* replaces = "";  // for a take: the connection it ended
};

struct SlotScenario {
    const char* what;
    AddressSlots::Share share;
    unsigned perAddress, total;
    std::vector<SlotStep> steps;
};

void play(const SlotScenario& scenario)
{
    SCOPED_TRACE(scenario.what);
    AddressSlots slots(scenario.perAddress, scenario.total, scenario.share);
    std::map<std::string, AddressSlots::Id> ids;
    std::string ended;
    for (const SlotStep& step : scenario.steps) {
        const std::string name = step.name;
        SCOPED_TRACE(std::string(1, step.op) + " " + name);
        if (step.op == 't') {
            ended.clear();
            const AddressSlots::Id id = slots.take(name.substr(0, 1), [&ended, name] { ended += name; });
            EXPECT_EQ(id != 0, step.taken);
            EXPECT_EQ(ended, step.replaces);
            ids[name] = id;
        } else if (step.op == 'u') {
            slots.inUse(ids.at(name));
        } else if (step.op == 'f') {
            slots.failed(ids.at(name));
        } else {
            slots.give(ids.at(name));
        }
    }
}

TEST(AddressSlots, SharesCapAndReplacements)
{
    using Share = AddressSlots::Share;
    const SlotScenario scenarios[] = {
        {"one address's share, of the connections not logged in", Share::notInUse, 2, 8, {
            {'t', "a1"}, {'t', "a2"}, {'t', "a3", false},
            {'t', "b1"}, {'t', "b2"}, {'t', "b3", false},  // b has its own
            {'g', "a1"}, {'t', "a4"}, {'t', "a5", false},  // a slot given back is a's again
            {'u', "a2"}, {'t', "a6"}, {'t', "a7", false},  // a logged-in one leaves the share
        }},
        {"a crowd at the cap", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "a2"}, {'t', "b1"}, {'t', "b2"},
            {'t', "c1", true, "a1"},  // c holds nothing: the oldest not logged in goes
            {'t', "c2", false},       // c holds one now, a holds one
            {'t', "a3", false},
            {'g', "a1"},              // the replaced one ends: its slot was free already
            {'t', "a4", false},
            {'u', "b1"}, {'u', "c1"},
            {'t', "d1", true, "a2"},  // logged-in ones stay
            {'f', "d1"},
            {'t', "e1", true, "d1"},  // one that failed a login goes before an older one
            {'u', "b2"}, {'u', "e1"},
            {'t', "f1", false},       // none left that has not logged in
            {'g', "c1"}, {'t', "f2"},
        }},
        {"a guessing address's newcomers", Share::notInUse, 2, 8, {
            {'t', "a1"}, {'t', "a2"}, {'t', "b1"}, {'f', "b1"},
            {'t', "a3", false},       // a's silent ones stay, and b's failure is b's
            {'f', "a2"},
            {'t', "a4", true, "a2"},  // a failed login of its own makes way
            {'t', "a5", false},
            {'f', "a1"}, {'f', "a4"},
            {'t', "a6", true, "a1"},  // the oldest of them
        }},
        {"refusals take nothing", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"},
            {'t', "a2", false}, {'t', "a2", false}, {'t', "a2", false},
            {'g', "b1"}, {'t', "a2"}, {'t', "a3", false},
        }},
        {"every connection counts, idle ones are replaced", Share::all, 2, 4, {
            {'t', "a1"}, {'u', "a1"}, {'t', "a2"},
            {'t', "a3", false},       // one in use still counts
            {'t', "b1"}, {'t', "b2"},
            {'t', "c1", true, "a2"},  // the oldest idle one
            {'t', "a4", false},
            {'g', "a1"}, {'t', "a5"}, {'t', "d1", true, "b1"},
        }},
    };
    for (const SlotScenario& scenario : scenarios) {
        play(scenario);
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
        AddressSlots slots(c.perAddress, c.total, AddressSlots::Share::notInUse);
        EXPECT_EQ(slots.perAddress(), c.effective) << c.perAddress << " of " << c.total;
        unsigned taken = 0;
        while (taken <= c.total && slots.take("a", [] {}) != 0) {
            ++taken;
        }
        EXPECT_EQ(taken, c.effective) << c.perAddress << " of " << c.total;
    }
}

}  // namespace
