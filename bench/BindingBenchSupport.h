#pragma once
// Pieces of the benchmarks that run tools through their script bindings
// beside the same tools run directly: a grey scene as the tools' current
// image, the instance command evaluated as the script calls it, and the
// direct run of the instance's tool.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <string>

#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "tools/inspection/ActiveImageSource.h"

namespace lmsx::bench {

// A grey picture of width x height over the benchmark's pixels.
class GreySceneSource : public ActiveImageSource {
public:
    GreySceneSource(unsigned char* pixels, int32_t width, int32_t height)
        : m_image(width, height, pixels, false), m_width(width), m_height(height)
    {
    }
    const Image<unsigned char>* getGrayImage() override { return &m_image; }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    bool getCurrentFov(int32_t& width, int32_t& height) override
    {
        width = m_width;
        height = m_height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }

private:
    Image<unsigned char> m_image;
    int32_t m_width;
    int32_t m_height;
};

// With the tools allowed to run, an interpreter with the package that has
// evaluated the script; `failure` takes the interpreter's error.
inline Tcl_Interp* scriptInterpreter(const char* script, std::string& failure)
{
    InspMgrTask* manager = InspMgrTask::Instance();
    manager->m_tools_may_run = true;
    manager->m_continue = true;
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Eval(interp, "load {} Tool") != TCL_OK || Tcl_Eval(interp, script) != TCL_OK) {
        failure = Tcl_GetStringResult(interp);
    }
    return interp;
}

// The instance command `name` with no further word, per iteration; after
// the loop the result must be `answer` (null: anything). A non-empty
// `failure` of the set-up skips the benchmark with it.
inline void runInstanceCommand(benchmark::State& state, Tcl_Interp* interp, const std::string& failure,
                               const char* name, const char* answer = "1")
{
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    Tcl_Obj* command = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(command);
    for (auto _ : state) {
        if (Tcl_EvalObjv(interp, 1, &command, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    }
    Tcl_DecrRefCount(command);
    if (!state.error_occurred() && answer != nullptr && std::string(Tcl_GetStringResult(interp)) != answer) {
        state.SkipWithError("the run did not answer as it should");
    }
}

// run(tool) per iteration on the tool of instance `name`.
template <class Tool, class Run>
void runInstanceTool(benchmark::State& state, const std::string& failure, const char* name, Run run)
{
    Shim* shim = failure.empty() ? FindShim(shimTable(), name) : nullptr;
    Tool* tool = shim != nullptr ? dynamic_cast<Tool*>(shim->GetToolPtr()) : nullptr;
    if (tool == nullptr) {
        state.SkipWithError(failure.empty() ? "no tool" : failure.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(*tool));
        benchmark::ClobberMemory();
    }
}

}  // namespace lmsx::bench
