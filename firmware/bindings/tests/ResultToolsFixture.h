#pragma once
// Helpers of the tests of the bindings whose tools take other tools'
// results (measure, coordinate, math, string, OCR) and of the communication
// binding: their real makers in place of the tool-script fixture's
// stand-ins, and a scene with input tools that measure it: two bright discs
// found by two blob tools ("left" at (150, 240), radius 30, and "right" at
// (450, 240), radius 20) and a grey square measured by an average-grey tool
// ("gray", level 200).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bindings/CoordinateShim.h"
#include "bindings/MathShim.h"
#include "bindings/MeasureShim.h"
#include "bindings/StringShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "vxworks/console.h"

namespace lmsx::test::result_tools {

using tool_shim::Scene;

// One creation by a script line (a list built by the test): whether it is
// taken; a refused one names `reason` in its error.
struct ListCase {
    std::string parameters;
    bool taken;
    const char* reason;
};

inline Scene discsAndSquare()
{
    return Scene(40).disc(150, 240, 30, 220).disc(450, 240, 20, 220).rect(20, 20, 59, 59, 200);
}

constexpr const char* kInputTools =
    "blob left {param_region {rectangle 0 100 299 379 0 0 0} param_blob_type bright_blobs param_threshold 128};"
    "blob right {param_region {rectangle 300 100 639 379 0 0 0} param_blob_type bright_blobs param_threshold 128};"
    "avggray gray {param_region {rectangle 20 20 59 59 0 0 0}}";

// Whether a comm port has a receiver connected (its proxy says so).
inline bool portAccepted(TY_COMM_PORT_ID id)
{
    CommPortProxy* proxy = nullptr;
    if (CommPortHandler::Instance()->get_port_proxy(id, proxy) != COMM_OK) {
        return false;
    }
    const bool connected = proxy->is_connected();
    CommPortHandler::Instance()->release_port_proxy(id);
    return connected;
}

// The binding of one tool-type word, with the input tools created (and
// run by runInputs) on the scene.
class ResultToolShimTest : public tool_shim::ToolShimTest {
protected:
    ResultToolShimTest(const char* word, const char* name) : ToolShimTest(word, name) {}

    void SetUp() override
    {
        ToolShimTest::SetUp();
        put(TT_MEASURE, makeToolShim<MeasureShim>);
        put(TT_MATH, makeToolShim<MathShim>);
        put(TT_COORDINATE, makeToolShim<CoordinateShim>);
        put(TT_STR, makeToolShim<StringShim>);
        show(discsAndSquare());
        evalOk(kInputTools);
    }
    void TearDown() override
    {
        interp.reset();
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            registerShimMaker(it->first, it->second);
        }
        ToolShimTest::TearDown();
    }

    // The input tools created anew (after a cleanup) and run.
    void recreateInputs() { evalOk(kInputTools); }
    void runInputs() { evalOk("left; right; gray"); }

    // The console lines printed while the script runs.
    std::string consoleOf(const std::string& script, int* code = nullptr)
    {
        ConsoleCapture capture;
        const int result = eval(script);
        if (code != nullptr) {
            *code = result;
        }
        return capture.text();
    }

    // Each case creates the instance anew, with the input tools, after a
    // cleanup.
    void checkCreationsWithInputs(const std::vector<ListCase>& cases)
    {
        for (const ListCase& c : cases) {
            checkCreations({{c.parameters.c_str(), c.taken, c.reason}});
            recreateInputs();
        }
    }

    // The snapshot of instance `name`, as a block (owned by the caller).
    std::unique_ptr<ToolDataBlock> snapshotOf(const char* name)
    {
        TY_TOOL_DATA_UNION snapshot;
        EXPECT_EQ(FindShim(shimTable(), name)->take_tool_snapshot(&snapshot), 0) << name;
        return std::unique_ptr<ToolDataBlock>(const_cast<ToolDataBlock*>(snapshot.block));
    }

    // Each case: a test tool over instance `input` whose first condition
    // list is `conditions`, run once; its logical output must be `output`.
    struct VerdictCase {
        const char* conditions;
        const char* output;
    };
    void checkVerdicts(const char* input, const std::vector<VerdictCase>& cases)
    {
        for (const VerdictCase& c : cases) {
            const std::string name = std::string("verdict") + std::to_string(++m_verdicts);
            evalOk("test " + name + " {param_input1 " + input + " param_condition1 {" + c.conditions + "}}");
            evalOk(name);
            EXPECT_EQ(evalOk(name + " result_logical_output"), c.output) << c.conditions;
        }
    }

    // The low limit that a remote-teach run of a test tool over `input`
    // stores into its condition {1 0 1 0 0} on `result`; the mode stays
    // remote teach.
    double taughtLimit(const char* input, const char* result)
    {
        const std::string name = std::string("teach") + std::to_string(++m_teachers);
        evalOk("test " + name + " {param_input1 " + input + " param_remote_teachable true param_condition1 {" +
               result + " {1 0 1 0 0}}}");
        mode(INSPECT_MODE_REMOTE_TEACH);
        evalOk(name);
        return TclList(evalOk("lindex [" + name + " param_condition1] 0").c_str()).toDouble(3);
    }

    void put(TOOLTYPE type, ShimMaker maker) { m_saved.emplace_back(type, registerShimMaker(type, maker)); }

private:
    std::vector<std::pair<TOOLTYPE, ShimMaker>> m_saved;
    int m_teachers = 0;
    int m_verdicts = 0;
};

}  // namespace lmsx::test::result_tools
