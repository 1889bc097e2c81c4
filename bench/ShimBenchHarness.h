#pragma once
// The harness of the benchmarks that run tools through their script
// bindings beside the same tools run directly: a 640 x 480 colour scene
// (its grey image in the simulated camera's memory, both images as the
// tools' current image), the inspection manager's object letting tools run,
// and an interpreter with the package and the script's instances. A
// binding's run is its instance command evaluated as the script calls it
// (command lookup, the shim table, the manager's flags, the tool, the
// statistics and the Tcl result); the direct run calls the tool object the
// binding owns.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <string>
#include <utility>
#include <vector>

#include "BenchCamera.h"
#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "tools/inspection/ActiveImageSource.h"
#include "vision/ImageProcessing/Image.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {

constexpr int32_t kShimBenchWidth = 640;
constexpr int32_t kShimBenchHeight = 480;

// A colour picture drawn by the benchmark, row after row.
class BenchScene {
public:
    explicit BenchScene(RGBPixel ground) : pixels(static_cast<size_t>(kShimBenchWidth) * kShimBenchHeight, ground) {}
    // Columns left..right and rows top..bottom, both included.
    BenchScene& rect(int left, int top, int right, int bottom, RGBPixel colour)
    {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                at(x, y) = colour;
        return *this;
    }
    BenchScene& disc(int cx, int cy, int radius, RGBPixel colour)
    {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    at(x, y) = colour;
        return *this;
    }
    RGBPixel& at(int x, int y) { return pixels[static_cast<size_t>(y) * kShimBenchWidth + x]; }

    std::vector<RGBPixel> pixels;
};

class ShimBench : public ActiveImageSource {
public:
    ShimBench(const BenchScene& scene, const char* script)
        : m_rgb(kShimBenchWidth, kShimBenchHeight), m_grey(kShimBenchWidth, kShimBenchHeight)
    {
        for (size_t i = 0; i < scene.pixels.size(); ++i) {
            const RGBPixel& p = scene.pixels[i];
            m_rgb.pixels[i] = p;
            m_grey.pixels[i] = static_cast<unsigned char>((p.red + p.green + p.blue) / 3);
        }
        benchmark::DoNotOptimize(shimTable());
        CamHal* hal = bringUpEngineCamera();
        if (hal == nullptr || hal->putImageDirectly(m_grey.pixels, kShimBenchWidth, kShimBenchHeight, false) != 0) {
            failure = "no camera";
            return;
        }
        ActiveImageSource::setCurrent(this);
        InspMgrTask* manager = InspMgrTask::Instance();
        manager->m_tools_may_run = true;
        manager->m_continue = true;
        interp = Tcl_CreateInterp();
        if (Tcl_Eval(interp, "load {} Tool") != TCL_OK || Tcl_Eval(interp, script) != TCL_OK) {
            failure = Tcl_GetStringResult(interp);
        }
    }

    const Image<unsigned char>* getGrayImage() override { return &m_grey; }
    const Image<RGBPixel>* getRGBImage() override { return &m_rgb; }
    bool getCurrentFov(int32_t& width, int32_t& height) override
    {
        width = kShimBenchWidth;
        height = kShimBenchHeight;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }

    // The tool the instance's binding owns, or null.
    template <class Tool>
    Tool* tool(const char* name)
    {
        Shim* shim = failure.empty() ? FindShim(shimTable(), name) : nullptr;
        return shim != nullptr ? static_cast<Tool*>(shim->GetToolPtr()) : nullptr;
    }

    TempDataRoot root;
    Tcl_Interp* interp = nullptr;
    std::string failure;

private:
    Image<RGBPixel> m_rgb;
    Image<unsigned char> m_grey;
};

// The instance's run through its binding; the run must answer 1.
inline void runThroughBinding(benchmark::State& state, ShimBench& bench, const char* name)
{
    if (!bench.failure.empty()) {
        state.SkipWithError(bench.failure.c_str());
        return;
    }
    Tcl_Obj* command = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(command);
    for (auto _ : state) {
        if (Tcl_EvalObjv(bench.interp, 1, &command, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(bench.interp));
            break;
        }
    }
    Tcl_DecrRefCount(command);
    if (!state.error_occurred() && std::string(Tcl_GetStringResult(bench.interp)) != "1") {
        state.SkipWithError("the run did not answer 1");
    }
}

// The same instance's tool run directly: run(tool) once per iteration.
template <class Tool, class Run>
void runToolDirectly(benchmark::State& state, ShimBench& bench, const char* name, Run run)
{
    Tool* tool = bench.tool<Tool>(name);
    if (tool == nullptr) {
        state.SkipWithError(bench.failure.empty() ? "no tool" : bench.failure.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(*tool));
    }
}

}  // namespace lmsx::bench
