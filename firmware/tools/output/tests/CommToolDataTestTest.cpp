// The test tool's output item against its python3 peer, and its compare
// text writers called directly.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>

#include "script/TestCondition.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataTest.h"
#include "tools/output/tests/ItemPeerSupport.h"
#include "tools/output/tests/OutputTestSupport.h"
#include "tools/output/tests/PlcTableFixture.h"

namespace lmsx {
namespace test_item_test {

using item_peer::ItemPeerTest;
using item_peer::PeerCase;

// The item's records, filled from a case's values; the records own the
// condition texts here, as the binding does on the sensor.
class TestItemSubject : public item_peer::PeerSubject {
public:
    // The item is given the addresses of records that are filled only in the body below; it sees
    // the values because it reads them later through these pointers. A case may ask for a null
    // results or stats record.
    explicit TestItemSubject(const PeerCase& c)
        : item_(&params_, c.has("no_results") ? nullptr : &results_,
                c.has("no_stats") ? nullptr : &stats_)
    {
        results_.success = c.intValue("success");
        results_.execution_time = c.intValue("time");
        results_.logical_output = c.intValue("output");
        // The records count the four inputs from 0 and the peer's keys from 1, so conditions[0] is
        // filled from "cond1".
        for (int k = 0; k < 4; ++k) {
            results_.logical_input[k] = c.intValue("in" + std::to_string(k + 1));
            addConditions(params_.conditions[k], c.value("cond" + std::to_string(k + 1)));
        }
        item_peer::fillTimeStats(stats_, c);
    }
    CommToolData& item() override { return item_; }

private:
    // "ENABLED:KIND:STRING:MASK;..." with "<null>" for a null text.
    void addConditions(std::list<TestCondition>& list, const std::string& spec)
    {
        std::istringstream conditions(spec);
        std::string one;
        // An empty spec gives no condition, and a semicolon at the very end adds none.
        // "1:3:ABC:MMM" gives enabled 1, kind 3, the string ABC and the mask MMM. An empty piece
        // between two semicolons would make stoi throw.
        while (std::getline(conditions, one, ';')) {
            std::istringstream fields(one);
            std::string enabled, kind, string, mask;
            std::getline(fields, enabled, ':');
            std::getline(fields, kind, ':');
            std::getline(fields, string, ':');
            std::getline(fields, mask, ':');
            TestCondition condition;
            condition.enabled = std::stoi(enabled);
            condition.kind = std::stoi(kind);
            condition.first.text = keep(string);
            condition.second.text = keep(mask);
            list.push_back(condition);
        }
    }
    // Returns a pointer that stays valid as long as the subject, or null for the "<null>" marker,
    // so that a missing text can be told from an empty one.
    const char* keep(const std::string& text)
    {
        if (text == "<null>") {
            return nullptr;
        }
        texts_.push_back(text);
        return texts_.back().c_str();
    }

    // A deque, because push_back leaves its existing elements where they are; a growing vector
    // would move the strings and leave earlier c_str() pointers dangling. It is declared before
    // params_, whose conditions point into it, and so is destroyed after them.
    std::deque<std::string> texts_;
    TY_TEST_TOOL_PARAMS params_;
    TY_TEST_TOOL_RESULTS results_;
    TY_TEST_TOOL_STATS stats_;
    // Last of the members, so the records it points to are built before it and destroyed after it.
    CommToolDataTest item_;
};

TEST_F(ItemPeerTest, TestItemMatchesThePeerInEveryMode)
{
    item_peer::expectPeerCasesOf<TestItemSubject>("test_item.py");
}

TEST_F(ItemPeerTest, TestItemCompareTextsOutsideOneToFourDoNothing)
{
    PeerCase c;
    c.values = {{"success", "1"}, {"time", "0"}, {"output", "0"}, {"in1", "0"},
                {"in2", "0"},     {"in3", "0"},  {"in4", "0"},    {"time_min", "0"},
                {"time_max", "0"}, {"cond1", "1:3:ABC:MMM"}, {"cond4", "1:3:DEF:NNN"}};
    TestItemSubject subject(c);
    auto& item = static_cast<CommToolDataTest&>(subject.item());
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    PlcTableFixture table;
    table.fill(0xEE);
    // The nearest numbers on both sides of the valid range and a negative one, any of which would
    // index outside the four condition lists.
    for (int n : {0, 5, -1}) {
        item.WriteBcrString(n, false, true, ",", &buffer);
        item.PlcStoreBcrString(n, true, 1, 4);
    }
    EXPECT_EQ("", output_test::bufferBytes(buffer));
    EXPECT_EQ(0xEEEE, table.reg(0));
    // Two valid calls show that the silence above came from the numbers. Number 4 writes the mask
    // of "cond4" with its delimiter. The store for number 1 puts the length 3 in register 0 and
    // the first two letters of MMM, 0x4D4D, in register 1.
    item.WriteBcrString(4, true, false, ";", &buffer);
    item.PlcStoreBcrString(1, true, 1, 4);
    EXPECT_EQ("NNN;", output_test::bufferBytes(buffer));
    EXPECT_EQ(3, table.reg(0));
    EXPECT_EQ(0x4D4D, table.reg(1));
}

}  // namespace test_item_test
}  // namespace lmsx
