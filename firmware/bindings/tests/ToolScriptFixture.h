#pragma once
// Helpers of the test tool's and the teach widening's tests: the inspection
// manager's object over the simulated device (its task does not run: the
// test sets its flags and mode), an interpreter with the package loaded,
// and stand-in input tools. The stand-ins are made by the tool-type words
// "avggray", "measure", "math" and "blob" while a test runs, in place of
// those types' bindings; the test sets what each reports: whether its last
// run succeeded and the values of its results.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/Stq.h"
#include "acquisition/tests/CamTaskTestSupport.h"
#include "bindings/Shim.h"
#include "bindings/TestShim.h"
#include "bindings/ToolPackage.h"
#include "bindings/tests/BindTestSupport.h"
#include "hal/tests/CamHalTestSupport.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "script/ToolResults.h"
#include "tools/inspection/BaseTool.h"

namespace lmsx::test::tool_script {

// The tool of a stand-in: answers the results it was given, by element.
class StandInTool : public BaseTool {
public:
    StandInTool(const char* name, TOOLTYPE type) : BaseTool(name), m_type(type) {}

    void set(const std::string& result, std::vector<float> elements) { m_values[result] = std::move(elements); }
    const std::map<std::string, std::vector<float>>& values() const { return m_values; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override
    {
        float f = 0.0f;
        if (!find(id, index, f)) {
            return false;
        }
        value = static_cast<int>(f);
        return true;
    }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool) override
    {
        return find(id, index, value);
    }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) override { return false; }

private:
    bool find(TY_COMM_TOOL_TOOL_DATA_ID id, int index, float& value) const
    {
        for (const auto& [name, elements] : m_values) {
            if (getResultId(m_type, name.c_str()) == id && index >= 0 &&
                static_cast<size_t>(index) < elements.size()) {
                value = elements[static_cast<size_t>(index)];
                return true;
            }
        }
        return false;
    }

    TOOLTYPE m_type;
    std::map<std::string, std::vector<float>> m_values;
};

// An input tool's binding: its conditions are evaluated as the tool
// bindings evaluate numeric ones (limits inclusive, the teach limits in
// teach mode, the toleranced ones otherwise; element 1 when indexed).
class StandInShim : public Shim {
public:
    StandInShim(const char* name, TOOLTYPE type) : Shim(name, type), m_tool(GetName(), type) {}

    int AccessShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int CreateShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int Succeeded() override { return succeeded ? 1 : 0; }
    BaseTool* GetToolPtr() override { return &m_tool; }
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override
    {
        pass = true;
        for (const auto& [name, elements] : m_tool.values()) {
            TestCondition condition;
            if (elements.empty() || !GetSpecificCondition(conditions, name.c_str(), condition) ||
                condition.enabled != 1) {
                continue;
            }
            const float low = teach ? condition.first.value : condition.toleratedLow;
            const float high = teach ? condition.second.value : condition.toleratedHigh;
            if (elements[0] < low || elements[0] > high) {
                pass = false;
            }
        }
        return 1;
    }

    StandInTool& tool() { return m_tool; }
    bool succeeded = true;

private:
    StandInTool m_tool;
};

inline Shim* makeStandIn(const char* name, Tcl_HashTable*, TOOLTYPE type) { return new StandInShim(name, type); }

class ToolScriptTest : public camhal_support::CamHalTest {
protected:
    static constexpr TOOLTYPE kStandInTypes[] = {TT_AVGGRAY, TT_MEASURE, TT_MATH, TT_BLOB};

    void SetUp() override
    {
        CamHalTest::SetUp();
        CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
        manager = InspMgrTask::Instance();
        for (size_t i = 0; i < std::size(kStandInTypes); ++i) {
            m_previous[i] = registerShimMaker(kStandInTypes[i], makeStandIn);
        }
        interp = std::make_unique<bindtest::PackageInterp>();
        running(true);
    }
    void TearDown() override
    {
        interp.reset();
        for (size_t i = 0; i < std::size(kStandInTypes); ++i) {
            registerShimMaker(kStandInTypes[i], m_previous[i]);
        }
        delete InspMgrTask::m_instance_ptr;
        InspMgrTask::m_instance_ptr = nullptr;
        camtask_support::dropCameraSingletons();
        delete Stq::mInstance_;
        Stq::mInstance_ = nullptr;
        CamHal::mInstance_ = nullptr;
        CamHalTest::TearDown();
    }

    void running(bool toolsMayRun)
    {
        MutexHold hold(manager->taskMutex());
        manager->m_tools_may_run = toolsMayRun;
        manager->m_continue = toolsMayRun;
    }
    void mode(TY_INSPECT_MODE inspectMode)
    {
        MutexHold hold(manager->taskMutex());
        manager->m_inspect_mode = inspectMode;
    }

    std::string evalOk(const std::string& script)
    {
        std::string result;
        EXPECT_EQ(interp->eval(script, &result), TCL_OK) << script << ": " << result;
        return result;
    }
    int eval(const std::string& script, std::string* result = nullptr) { return interp->eval(script, result); }

    // A stand-in made by the script (e.g. "avggray gray1").
    StandInShim& standIn(const char* name)
    {
        Shim* shim = FindShim(shimTable(), name);
        EXPECT_NE(shim, nullptr) << name;
        return *static_cast<StandInShim*>(shim);
    }
    TestShim& test(const char* name)
    {
        Shim* shim = FindShim(shimTable(), name);
        EXPECT_TRUE(shim != nullptr && shim->GetType() == TT_TEST) << name;
        return *static_cast<TestShim*>(shim);
    }

    InspMgrTask* manager = nullptr;
    std::unique_ptr<bindtest::PackageInterp> interp;

private:
    ShimMaker m_previous[std::size(kStandInTypes)] = {};
};

}  // namespace lmsx::test::tool_script
