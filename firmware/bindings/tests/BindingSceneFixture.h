#pragma once
// The fixture of the locate, colour, bead and profile binding tests: the
// tool-binding fixture on BMP scenes with the real locate binding in place
// of its locating stand-in, conditions with toleranced limits, and a small
// parser of a test tool's verdict through a script.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "bindings/LocateShim.h"
#include "bindings/tests/ToolShimFixture.h"

namespace lmsx::test::binding_scene {

using tool_shim::Scene;

// A condition whose taught and toleranced limits differ.
inline TestCondition tolerancedCondition(const char* name, float low, float high, float toleratedLow,
                                         float toleratedHigh)
{
    TestCondition condition = tool_shim::makeCondition(name, low, high);
    condition.toleratedLow = toleratedLow;
    condition.toleratedHigh = toleratedHigh;
    return condition;
}

// One condition given to a binding's EvaluateTest, and the verdict due.
struct ConditionCase {
    TestCondition condition;
    bool teach;
    bool pass;
};

class BindingSceneTest : public tool_shim::ToolShimTest {
protected:
    BindingSceneTest(const char* word, const char* name) : ToolShimTest(word, name) {}

    void SetUp() override
    {
        ToolShimTest::SetUp();
        m_locate = registerShimMaker(TT_LOCATE, makeToolShim<LocateShim>);
    }
    void TearDown() override
    {
        interp.reset();
        registerShimMaker(TT_LOCATE, m_locate);
        ToolShimTest::TearDown();
    }

    // Each case's verdict from the binding named `name`.
    void checkConditions(const char* name, const std::vector<ConditionCase>& cases)
    {
        Shim* binding = FindShim(shimTable(), name);
        ASSERT_NE(binding, nullptr) << name;
        for (const ConditionCase& c : cases) {
            std::list<TestCondition> conditions{c.condition};
            bool pass = !c.pass;
            EXPECT_EQ(binding->EvaluateTest(&conditions, pass, c.teach), 0);
            EXPECT_EQ(pass, c.pass) << c.condition.name << " " << c.condition.first.value << ".."
                                    << c.condition.second.value << " teach " << c.teach;
        }
    }

    // Runs the instance, then a new test tool with one condition on it
    // (e.g. "result_rotation {1 -5 5 0 0}"), and answers the test tool's
    // verdict: its run's result.
    std::string testVerdict(const char* instance, const std::string& condition)
    {
        const std::string test = std::string("verdict_") + std::to_string(++m_tests);
        evalOk("test " + test + " {param_input1 " + instance + " param_condition1 {" + condition + "}}");
        evalOk(instance);
        return evalOk(test);
    }

private:
    ShimMaker m_locate = nullptr;
    int m_tests = 0;
};

}  // namespace lmsx::test::binding_scene
