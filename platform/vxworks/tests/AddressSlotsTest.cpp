// The slots of a service's connections: the share of one address, the cap
// on all, and which connection a newcomer replaces.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "vxworks/addressSlots.h"

namespace {

// One step on the slots. A connection is named by its address's letter and a number.
struct SlotStep {
    char op;                    // 't'ake, 'c'hecking its login, 'u'se (logged in, request arrived), 'f'ailed a login,
                                // 'g'ive back, 'p'laced yet?, 'q'uiet as long as lost connections are remembered
    const char* name;
    char taken = 'y';           // for a take or 'p': 'y' placed, 'w' waits for a place, 'n' refused
    const char* replaces = "";  // the connection the step ended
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
    std::chrono::steady_clock::time_point now;
    AddressSlots slots(
        scenario.perAddress, scenario.total, scenario.share,
        [&](const std::string& address) { return scenario.failing.find(address) != std::string::npos; },
        [&] { return now; });
    std::map<std::string, AddressSlots::Id> ids;
    std::string ended;
    for (const SlotStep& step : scenario.steps) {
        const std::string name = step.name;
        SCOPED_TRACE(std::string(1, step.op) + " " + name);
        ended.clear();
        if (step.op == 't') {
            const AddressSlots::Id id = slots.take(name.substr(0, 1), [&ended, name] { ended += name; });
            EXPECT_EQ(id == 0 ? 'n' : slots.placed(id) ? 'y' : 'w', step.taken);
            ids[name] = id;
        } else if (step.op == 'p') {
            EXPECT_EQ(slots.placed(ids.at(name)) ? 'y' : 'w', step.taken);
        } else if (step.op == 'c') {
            slots.trying(ids.at(name));
        } else if (step.op == 'u') {
            slots.inUse(ids.at(name));
        } else if (step.op == 'f') {
            slots.failed(ids.at(name));
        } else if (step.op == 'q') {
            now += AddressSlots::kLostRemembered;
        } else {
            slots.give(ids.at(name));
        }
        EXPECT_EQ(ended, step.replaces);
    }
}

TEST(AddressSlots, SharesCapAndReplacements)
{
    using Share = AddressSlots::Share;
    const SlotScenario scenarios[] = {
        {"one address's share, of the connections not logged in", Share::notInUse, 2, 8, {
            {'t', "a1"}, {'t', "a2"}, {'t', "a3", 'w'},
            {'t', "b1"}, {'t', "b2"}, {'t', "b3", 'w'},  // b has its own
            {'g', "a1"}, {'p', "a3"}, {'t', "a4", 'w'},  // a slot given back goes to a's first waiting
            {'u', "a2"}, {'p', "a4"}, {'t', "a5", 'w'},  // a logged-in one leaves the share
        }},
        {"a crowd at the cap", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "a2"}, {'t', "b1"}, {'t', "b2"},
            {'t', "c1", 'y', "a1"},  // c holds nothing: the oldest not logged in goes
            {'t', "c2", 'n'},       // c holds one now, a holds one
            {'t', "a3", 'n'},
            {'g', "a1"},              // the replaced one ends: its slot was free already
            {'t', "a4", 'n'},
            {'u', "b1"}, {'u', "c1"},
            {'t', "d1", 'y', "a2"},  // logged-in ones stay
            {'f', "d1"},
            {'t', "e1", 'y', "d1"},  // one that failed a login goes before an older one
            {'u', "b2"}, {'u', "e1"},
            {'t', "f1", 'n'},       // none left that has not logged in
            {'g', "c1"}, {'t', "f2"},
        }},
        {"a guessing address's newcomers", Share::notInUse, 2, 8, {
            {'t', "a1"}, {'t', "a2"}, {'t', "b1"}, {'f', "b1"},
            {'t', "a3", 'w'},         // a's silent ones stay, and b's failure is b's
            {'f', "a2", 'y', "a2"},   // a failed login of its own makes way for the first waiting
            {'p', "a3"},
            {'c', "a3"}, {'g', "a3"}, {'f', "a1"},  // none waits: the failure stays
            {'t', "a4"}, {'f', "a4"},
            {'t', "a5", 'y', "a1"},   // the oldest failure makes way for a newcomer
        }},
        {"refusals take nothing", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"},
            {'t', "a2", 'n'}, {'t', "a2", 'n'}, {'t', "a2", 'n'},
            {'g', "b1"}, {'t', "a2"}, {'t', "a3", 'w'},
        }},
        {"every connection counts, idle ones are replaced", Share::all, 2, 4, {
            {'t', "a1"}, {'u', "a1"}, {'t', "a2"},
            {'t', "a3", 'n'},         // one in use still counts, and none waits for a place
            {'t', "b1"}, {'t', "b2"},
            {'t', "c1", 'y', "a2"},   // the oldest idle one
            {'t', "a4", 'n'},
            {'g', "a1"}, {'t', "a5"}, {'t', "d1", 'y', "b1"},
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
            {'t', "d1", 'y', "b1"},   // a1 is older, but being checked
            {'c', "c1"}, {'c', "d1"},
            {'t', "e1", 'n'},        // every one left is a login being checked
            {'g', "d1"}, {'t', "e2"}, {'t', "f1", 'y', "e2"},  // a silent one makes way
        }},
        {"a clean address's second login is not protected", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'c', "a1"}, {'t', "a2"}, {'c', "a2"}, {'t', "b1"}, {'c', "b1"},
            {'t', "c1", 'y', "a1"},
        }},
        {"guessing addresses make way, a failed login first", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "g1"}, {'c', "g1"}, {'t', "h1"}, {'c', "h1"}, {'t', "b1"},
            {'t', "n1", 'y', "g1"},   // not a1, older but clean
            {'f', "h1"},
            {'t', "k1", 'y', "h1"},   // the failed one before the others
            {'c', "k1"}, {'t', "m1", 'y', "k1"},  // a guessing address's login is not protected
            {'t', "n2", 'y', "m1"},   // a clean address that holds one stands before a guessing one
        }, "ghkm"},
        {"the address that holds the most makes way", Share::notInUse, 2, 4, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"}, {'t', "c1"},
            {'t', "d1", 'y', "b1"},   // not a1, older but alone
        }},
        {"an address that holds some gets in only before one that stands higher", Share::notInUse, 3, 4, {
            {'t', "a1"}, {'t', "b1"}, {'t', "b2"}, {'t', "g1"},
            {'t', "a2", 'y', "g1"},   // a guessing address before a's second
            {'t', "a3", 'n'},        // a would stand as high as b
            {'t', "g2", 'y', "a1"},   // an address that holds nothing gets in
        }, "g"},
        {"an address that keeps losing its connections before a login makes way first", Share::notInUse, 2, 3, {
            {'t', "a1"}, {'t', "b1"}, {'t', "c1"},
            {'t', "d1", 'y', "a1"},
            {'t', "a2", 'y', "b1"},
            {'t', "b2", 'y', "a2"},   // a lost one: not c1 or d1, older, whose logins may still come
            {'t', "a3", 'y', "b2"},
            {'t', "e1", 'y', "a3"},
            {'c', "c1"}, {'g', "c1"},  // ended after its login was checked: c loses nothing
            {'t', "c2"}, {'t', "f1", 'y', "d1"},
            {'g', "e1"},               // ended before a login: lost as a replaced one is
            {'t', "e2"}, {'t', "g1", 'y', "e2"},
            {'t', "e3", 'y', "c2"},
            {'q', ""},                 // lost long enough ago: forgotten
            {'t', "h1", 'y', "f1"},
        }},
        {"the web's idle connections lose nothing", Share::all, 2, 3, {
            {'t', "a1"}, {'t', "b1"}, {'t', "c1"},
            {'t', "d1", 'y', "a1"}, {'t', "a2", 'y', "b1"},
            {'t', "b2", 'y', "c1"},    // the oldest, a's lost one counting for nothing
        }},
        {"the web's connections alike, in use ones staying", Share::all, 3, 4, {
            {'t', "a1"}, {'t', "a2"}, {'t', "g1"}, {'t', "b1"},
            {'t', "c1", 'y', "g1"},   // the guessing address before the one that holds the most
            {'u', "a1"}, {'t', "d1", 'y', "a2"},
            {'u', "b1"}, {'u', "c1"}, {'u', "d1"}, {'t', "e1", 'n'},
        }, "g"},
    };
    for (const SlotScenario& scenario : scenarios) {
        play(scenario);
    }
}

// Users behind a guessing address: a newcomer of an address that holds its
// share waits for a place, first come first placed, so that its guessers
// reconnecting as fast as they are refused never take its turn, nor end its
// login once placed.
TEST(AddressSlots, AnAddresssNewcomersWaitTheirTurn)
{
    using Share = AddressSlots::Share;
    const unsigned many = AddressSlots::kWaitingPerAddress;
    const SlotScenario scenarios[] = {
        {"placed in the order they came", Share::notInUse, 2, 8, {
            {'t', "a1"}, {'t', "a2"}, {'c', "a1"}, {'c', "a2"},
            {'t', "a3", 'w'}, {'t', "a4", 'w'},  // a user, then a guesser that reconnected
            {'f', "a1", 'y', "a1"},              // a failure makes way for the first that came
            {'p', "a3"}, {'p', "a4", 'w'},
            {'t', "a5", 'w'},
            {'c', "a3"},
            {'f', "a2", 'y', "a2"},              // the user's login being checked stays
            {'p', "a4"}, {'p', "a5", 'w'},
            {'c', "a4"}, {'f', "a4", 'y', "a4"}, {'p', "a5"},
            {'u', "a3"}, {'t', "a6"},            // once logged in, its place is free
            {'t', "b1"}, {'t', "b2"}, {'t', "b3", 'w'},  // each address waits alone
        }, "a"},
        {"few wait, and one that leaves gives up its place", Share::notInUse, 1, 8, {
            {'t', "a1"}, {'t', "a2", 'w'}, {'t', "a3", 'w'}, {'t', "a4", 'w'}, {'t', "a5", 'w'},
            {'t', "a6", 'n'},
            {'g', "a3"}, {'t', "a7", 'w'},
            {'f', "a1", 'y', "a1"}, {'p', "a2"}, {'p', "a4", 'w'},
            {'g', "a2"}, {'p', "a4"}, {'p', "a5", 'w'}, {'p', "a7", 'w'},
        }},
        {"few wait from every address", Share::notInUse, 1, 2, {
            {'t', "a1"}, {'t', "a2", 'w'}, {'t', "a3", 'w'}, {'t', "a4", 'w'}, {'t', "a5", 'w'},
            {'t', "b1"}, {'t', "b2", 'w'}, {'t', "b3", 'w'}, {'t', "b4", 'w'}, {'t', "b5", 'w'},
            {'t', "c1", 'y', "a1"},              // an address that holds nothing still gets in
            {'t', "c2", 'n'},
            {'g', "c1"}, {'p', "a2"},
        }},
    };
    ASSERT_EQ(many, 4u) << "the tables above wait four";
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
        for (AddressSlots::Id id = 0; taken <= c.total && (id = slots.take("a", [] {})) != 0 && slots.placed(id);) {
            ++taken;
        }
        EXPECT_EQ(taken, c.effective) << c.perAddress << " of " << c.total;
    }
}

}  // namespace
