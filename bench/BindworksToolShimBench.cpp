// The average-grey, blob, edge and object tools on a 640 x 480 scene, each
// run through its script binding (the instance command evaluated on an
// interpreter with the package: command lookup, the shim table, the
// manager's flags, the tool, statistics and the Tcl result) beside the same
// tool object run directly. Pairs are named BM_<Tool>Run_Binding and
// BM_<Tool>Run_Direct; the difference of their medians is the binding's
// overhead.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "BenchRunLength.h"
#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "BenchCamera.h"
#include "BindingBenchSupport.h"
#include "inspection/InspMgrTask.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/BlobTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/ObjectTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
const int kRepetitions = repetitions(5);

// A square for the average, four discs for the blobs, a band for the edge
// line and bars for the object line, on a dark ground.
std::vector<unsigned char> sceneBytes()
{
    std::vector<unsigned char> px(static_cast<size_t>(kWidth) * kHeight, 40);
    auto rect = [&](int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                px[static_cast<size_t>(y) * kWidth + x] = 200;
    };
    auto disc = [&](int cx, int cy, int radius) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    px[static_cast<size_t>(y) * kWidth + x] = 220;
    };
    rect(20, 20, 219, 139);
    disc(100, 380, 50);
    disc(260, 380, 35);
    disc(400, 380, 25);
    disc(540, 380, 60);
    rect(200, 150, 299, 250);
    for (int x = 330; x < 600; x += 40)
        rect(x, 80, x + 19, 120);
    return px;
}

constexpr const char* kScript =
    "avggray level {param_region {rectangle 20 20 219 139 0 0 0}}\n"
    "blob spots {param_region {rectangle 0 300 639 479 0 0 0} param_blob_type bright_blobs "
    "param_threshold 128 param_compute_optional_stats true}\n"
    "edge edges {param_start_point {100 200} param_end_point {400 200} param_roi_width 5 "
    "param_detection_type absolute param_detection_value 120}\n"
    "object bars {param_start_point {300 100} param_end_point {620 100} param_roi_width 5 "
    "param_detection_type absolute param_detection_value 120 param_object_type bright_object}\n";

// Once per process: the simulated camera with the scene in its memory, the
// inspection manager's object with tools allowed to run, and an
// interpreter with the package and the four instances.
struct Bench {
    Bench() : scene(sceneBytes()), source(scene.data(), kWidth, kHeight)
    {
        benchmark::DoNotOptimize(shimTable());
        CamHal* hal = bringUpEngineCamera();
        if (hal == nullptr || hal->putImageDirectly(scene.data(), kWidth, kHeight, false) != 0) {
            failure = "no camera";
            return;
        }
        ActiveImageSource::setCurrent(&source);
        interp = scriptInterpreter(kScript, failure);
    }

    TempDataRoot root;
    std::vector<unsigned char> scene;
    GreySceneSource source;
    Tcl_Interp* interp = nullptr;
    std::string failure;
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void runBinding(benchmark::State& state, const char* name)
{
    runInstanceCommand(state, bench().interp, bench().failure, name);
}

template <class Tool, class Run>
void runDirect(benchmark::State& state, const char* name, Run run)
{
    runInstanceTool<Tool>(state, bench().failure, name, run);
}

void BM_AvgGrayRun_Binding(benchmark::State& state) { runBinding(state, "level"); }
void BM_AvgGrayRun_Direct(benchmark::State& state)
{
    TY_TRANS_ROT_DATA identity;
    runDirect<AvgGrayTool>(state, "level", [&](AvgGrayTool& t) { return t.execute(&identity); });
}
void BM_BlobRun_Binding(benchmark::State& state) { runBinding(state, "spots"); }
void BM_BlobRun_Direct(benchmark::State& state)
{
    TY_TRANS_ROT_DATA identity;
    runDirect<BlobTool>(state, "spots", [&](BlobTool& t) { return t.execute(&identity); });
}
void BM_EdgeRun_Binding(benchmark::State& state) { runBinding(state, "edges"); }
void BM_EdgeRun_Direct(benchmark::State& state)
{
    runDirect<EdgeTool>(state, "edges", [](EdgeTool& t) { return t.execute(&t.GetParamsPtr()->trans_rot); });
}
void BM_ObjectRun_Binding(benchmark::State& state) { runBinding(state, "bars"); }
void BM_ObjectRun_Direct(benchmark::State& state)
{
    runDirect<ObjectTool>(state, "bars",
                          [](ObjectTool& t) { return t.execute(&t.GetParamsPtr()->identity_trans_rot); });
}

#define LMSX_SHIM_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

LMSX_SHIM_BENCH(BM_AvgGrayRun_Binding);
LMSX_SHIM_BENCH(BM_AvgGrayRun_Direct);
LMSX_SHIM_BENCH(BM_BlobRun_Binding);
LMSX_SHIM_BENCH(BM_BlobRun_Direct);
LMSX_SHIM_BENCH(BM_EdgeRun_Binding);
LMSX_SHIM_BENCH(BM_EdgeRun_Direct);
LMSX_SHIM_BENCH(BM_ObjectRun_Binding);
LMSX_SHIM_BENCH(BM_ObjectRun_Direct);

}  // namespace
}  // namespace lmsx::bench
