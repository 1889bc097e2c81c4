#pragma once
// The fixture of the locate, colour, bead and profile binding tests: the
// tool-binding fixture on BMP scenes with the real locate binding in place
// of its locating stand-in, conditions with toleranced limits, and a small
// parser of a test tool's verdict through a script.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "bindings/LocateShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "tools/inspection/AnnotationPool.h"
#include "vxworks/console.h"

namespace lmsx::test::binding_scene {

using tool_shim::Scene;

// The annotation pool's free bytes, all blocks together.
inline unsigned annotationPoolFreeSpace()
{
    unsigned space = 0;
    for (int i = 0; i < AnnotationPool::NUM_BLOCKS; ++i) {
        space += AnnotationPool::getInstance()->blockFreeSpace(i);
    }
    return space;
}

// One condition given to a binding's EvaluateTest, and the verdict due.
struct ConditionCase {
    TestCondition condition;
    bool teach;
    bool pass;
};

// An instance call that is refused, and the reason its error and the
// console give.
struct RefusedCall {
    const char* call;
    const char* reason;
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

    void checkRefusedCalls(const std::vector<RefusedCall>& calls)
    {
        ConsoleCapture console;
        for (const RefusedCall& c : calls) {
            std::string result;
            EXPECT_EQ(eval(c.call, &result), TCL_ERROR) << c.call;
            EXPECT_NE(result.find(c.reason), std::string::npos) << result;
            EXPECT_NE(console.text().find(c.reason), std::string::npos) << console.text();
        }
    }

    // With nothing on the scene the locate tool finds no edge, and the
    // follower's run fails too.
    void checkFollowerFailsWithItsLocate(const char* locate, const char* follower, const Scene& empty)
    {
        show(empty);
        evalOk(locate);
        evalOk(follower);
        EXPECT_EQ(evalOk(std::string(locate) + " result_success"), "0");
        EXPECT_EQ(evalOk(std::string(follower) + " result_success"), "0") << follower;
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

    // The script run while the camera facade is missing (one of no known
    // imager fails its initialisation and is not kept).
    int evalWithoutCamera(const std::string& script, std::string* result)
    {
        CamHal* camera = CamHal::mInstance_;
        const LMSX_IMAGER_TYPE imager = CamHal::m_PreInitImagerType;
        const auto status = CamHal::m_halInitStatus;
        CamHal::mInstance_ = nullptr;
        CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
        const int code = eval(script, result);
        CamHal::m_PreInitImagerType = imager;
        CamHal::m_halInitStatus = status;
        CamHal::mInstance_ = camera;
        return code;
    }

private:
    ShimMaker m_locate = nullptr;
    int m_tests = 0;
};

}  // namespace lmsx::test::binding_scene
