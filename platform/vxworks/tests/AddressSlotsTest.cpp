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
    char op;                    // 't'ake, 'c'hecking its login, 'u'se (logged in, request arrived), 'f'ailed a login,
                                // 'g'ive back
    const char* name;
    bool taken = true;          // for a take
    const char* replaces = "";  // for a take: the connection it ended
};

struct SlotScenario {
    const char* what;
    AddressSlots::Share share;
    unsigned perAddress, total;
    std::vector<SlotStep> steps;
    std::string failing = "";  // the addresses whose logins failed lately
};

void play(const SlotScenario& scenario)
{
    SCOPED_TRACE(scenario.what);
    AddressSlots slots(scenario.perAddress, scenario.total, scenario.share, [&](const std::string& address) {
        return scenario.failing.find(address) != std::string::npos;
    });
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
        } else if (step.op == 'c') {
            slots.trying(ids.at(name));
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

// Who makes way at the cap while guessers keep reconnecting: one that failed
// a login, then one of an address with failed logins, then one of the
// address that holds the most, the oldest among equals; never a clean
// address's only login while it is checked.
TEST(AddressSlots, WhoMakesWayAtTheCap)
{
    using Share = AddressSlots::Share;
    const SlotScenario scenarios[] = {
        {"a clean address's login being checked stays", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'c', "a1"}, {'t', "b1"}, {'t', "c1"},
            {'t', "d1", true, "b1"},   // a1 is older, but being checked
            {'c', "c1"}, {'c', "d1"},
            {'t', "e1", false},        // every one left is a login being checked
            {'g', "d1"}, {'t', "e2"}, {'t', "f1", true, "e2"},  // a silent one makes way
        }},
        {"a clean address's second login is not protected", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'c', "a1"}, {'t', "a2"}, {'c', "a2"}, {'t', "b1"}, {'c', "b1"},
            {'t', "c1", true, "a1"},
        }},
        {"guessing addresses make way, a failed login first", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "g1"}, {'c', "g1"}, {'t', "h1"}, {'c', "h1"}, {'t', "b1"},
            {'t', "n1", true, "g1"},   // not a1, older but clean
            {'f', "h1"},
            {'t', "k1", true, "h1"},   // the failed one before the others
            {'c', "k1"}, {'t', "m1", true, "k1"},  // a guessing address's login is not protected
            {'t', "n2", true, "m1"},   // a clean address that holds one stands before a guessing one
        }, "ghkm"},
        {"the address that holds the most makes way", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"}, {'t', "c1"},
            {'t', "d1", true, "b1"},   // not a1, older but alone
        }},
        {"an address that holds some gets in only before one that stands higher", Share::notInUse, 3, 4, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"}, {'t', "g1"},
            {'t', "a2", true, "g1"},   // a guessing address before a's second
            {'t', "a3", false},        // a would stand as high as b
            {'t', "g2", true, "a1"},   // an address that holds nothing gets in
        }, "g"},
        {"the web's connections alike, in use ones staying", Share::all, 3, 4, {
            {'t', "a1"}, {'t', "a2"}, {'t', "g1"}, {'t', "b1"},
            {'t', "c1", true, "g1"},   // the guessing address before the one that holds the most
            {'u', "a1"}, {'t', "d1", true, "a2"},
            {'u', "b1"}, {'u', "c1"}, {'u', "d1"}, {'t', "e1", false},
        }, "g"},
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
