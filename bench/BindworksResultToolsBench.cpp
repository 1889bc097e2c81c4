// The measure, coordinate, math, string, OCR and communication tools on a
// 640 x 480 scene, each run through its script binding (the instance
// command evaluated on an interpreter with the package: command lookup,
// the shim table, the run mutex and the manager's flags, the tool,
// statistics and the Tcl result) beside the same tool object run directly.
// Pairs are named BM_<Tool>Run_Binding and BM_<Tool>Run_Direct; the
// difference of their medians is the binding's overhead. The communication
// tool stores into a PLC register table of the benchmark's own; the OCR
// font and line are rendered by ImageMagick with DejaVu Sans Mono.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchRunLength.h"
#include "BenchCamera.h"
#include "BindingBenchSupport.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "storage/InspContainer.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/MeasureTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/OcrTool.h"
#include "tools/ocr/tests/OcrTestSupport.h"
#include "tools/output/CommTool.h"
#include "tools/output/CommToolData.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
const int kRepetitions = repetitions(5);
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
constexpr const char* kLine = "AB12CD34";

// Two discs for the measure, a square for the math and a printed line for
// the OCR, on a bright ground.
std::vector<unsigned char> sceneBytes(const ocrtest::GreyImage& line)
{
    std::vector<unsigned char> px(static_cast<size_t>(kWidth) * kHeight, 40);
    auto disc = [&](int cx, int cy, int radius) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    px[static_cast<size_t>(y) * kWidth + x] = 220;
    };
    disc(150, 150, 30);
    disc(450, 150, 20);
    for (int y = 20; y < 60; ++y)
        std::memset(&px[static_cast<size_t>(y) * kWidth + 20], 200, 40);
    for (int y = 0; y < line.height; ++y)
        std::memcpy(&px[static_cast<size_t>(300 + y) * kWidth + 100], &line.pixels[static_cast<size_t>(y) * line.width],
                    static_cast<size_t>(line.width));
    return px;
}

constexpr const char* kScript =
    "blob left {param_region {rectangle 0 0 299 299 0 0 0} param_blob_type bright_blobs param_threshold 128}\n"
    "blob right {param_region {rectangle 300 0 639 299 0 0 0} param_blob_type bright_blobs param_threshold 128}\n"
    "avggray gray {param_region {rectangle 20 20 59 59 0 0 0}}\n"
    "left; right; gray\n"
    "measure span {param_input1 left param_input2 right}\n"
    "coordinate spot {param_coordinate_x {{left result_largest_blob_location 1 x}} "
    "param_coordinate_y {{left result_largest_blob_location 1 y}} param_coordinate_angle {{USERCONST c 30 n}}}\n"
    "math plus {param_inputs {{gray result_average 1 n} {USERCONST c 10 n}} param_operation add}\n"
    "str label {param_operand_1 {USERCONST userconst 42} param_operand_2 {USERCONST userconst LOT-} "
    "param_operation append_string}\n"
    "ocr reader {param_font_library_filename font.bfl param_region {rectangle 100 300 339 363 0 0 0} "
    "param_thresholding thresholding_fixed param_low_threshold_value 0 param_high_threshold_value 128}\n"
    "comm out {param_port {plcdata} param_output_list {gray {{result_average 1}} span {{result_distance 2}} "
    "plus {{result_output 3}} label {{result_output_string 4 1 8}}}}\n";

// Once per process: the simulated camera with the scene in its memory, the
// font in the current inspection, a PLC table, the inspection manager's
// object with tools allowed to run, and an interpreter with the package
// and the instances.
struct Bench {
    Bench()
    {
        benchmark::DoNotOptimize(shimTable());
        if (!ocrtest::canRender()) {
            failure = "ImageMagick or DejaVu Sans Mono missing";
            return;
        }
        VessaOcr trainer;
        if (!ocrtest::trainCells(trainer, ocrtest::renderCells(kCharset, 48, 64, 32, ocrtest::kFont), kCharset, 48)) {
            failure = "no font";
            return;
        }
        const std::vector<unsigned char> font = OcrFontBlock::make(trainer);
        scene = sceneBytes(ocrtest::render(kLine, 240, 64, 32));
        source = std::make_unique<GreySceneSource>(scene.data(), kWidth, kHeight);
        CamHal* hal = bringUpEngineCamera();
        if (hal == nullptr || hal->putImageDirectly(scene.data(), kWidth, kHeight, false) != 0) {
            failure = "no camera";
            return;
        }
        ActiveImageSource::setCurrent(source.get());
        ToolImagePool::getInstance(kWidth, kHeight, false);
        CommToolData::plcDataBase = table;
        CommToolData::plc32BitFormat = &zero;
        CommToolData::plcProtocol = &zero;
        CommToolData::stringByteOrderLowHigh = &zero;
        InspMgrTask* manager = InspMgrTask::Instance();
        int inspection = 0;
        manager->get_current_inspection(inspection);
        ioMkdir("/Tffs0/InspRoot");
        StringTool names("names");
        InspectionContainer container(names.GetInspectionFileName(inspection), InspectionContainer::Replace);
        container.WriteDataBlock("font.bfl", font.data(), static_cast<int32_t>(font.size()), true);
        container.closeContainer();
        interp = scriptInterpreter(kScript, failure);
    }

    TempDataRoot root;
    alignas(4) uint8_t table[4 * CommToolData::PLC_WORDS] = {};
    int zero = 0;
    std::vector<unsigned char> scene;
    std::unique_ptr<GreySceneSource> source;
    Tcl_Interp* interp = nullptr;
    std::string failure;
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void runBinding(benchmark::State& state, const char* name, const char* answer = "1")
{
    runInstanceCommand(state, bench().interp, bench().failure, name, answer);
}

template <class Tool, class Run>
void runDirect(benchmark::State& state, const char* name, Run run)
{
    runInstanceTool<Tool>(state, bench().failure, name, run);
}

// The run of the tools that take other tools' results, as their bindings
// run them.
template <class Tool>
int heldRun(Tool& tool)
{
    tool.ResetResults();
    tool.Execute();
    tool.UpdateStats();
    return 0;
}

void BM_MeasureRun_Binding(benchmark::State& state) { runBinding(state, "span", nullptr); }
void BM_MeasureRun_Direct(benchmark::State& state)
{
    runDirect<MeasureTool>(state, "span", [](MeasureTool& t) { return t.RunMeasureTool(); });
}
void BM_CoordinateRun_Binding(benchmark::State& state) { runBinding(state, "spot"); }
void BM_CoordinateRun_Direct(benchmark::State& state) { runDirect<CoordinateTool>(state, "spot", heldRun<CoordinateTool>); }
void BM_MathRun_Binding(benchmark::State& state) { runBinding(state, "plus"); }
void BM_MathRun_Direct(benchmark::State& state) { runDirect<MathTool>(state, "plus", heldRun<MathTool>); }
void BM_StringRun_Binding(benchmark::State& state) { runBinding(state, "label"); }
void BM_StringRun_Direct(benchmark::State& state) { runDirect<StringTool>(state, "label", heldRun<StringTool>); }
void BM_OcrRun_Binding(benchmark::State& state) { runBinding(state, "reader"); }
void BM_OcrRun_Direct(benchmark::State& state)
{
    TY_TRANS_ROT_DATA identity;
    runDirect<OcrTool>(state, "reader", [&](OcrTool& t) {
        const int read = t.Execute(&identity);
        t.UpdateStats();
        return read;
    });
}
void BM_CommRun_Binding(benchmark::State& state) { runBinding(state, "out"); }
void BM_CommRun_Direct(benchmark::State& state) { runDirect<CommTool>(state, "out", [](CommTool& t) { return t.execute(); }); }

#define LMSX_SHIM_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

LMSX_SHIM_BENCH(BM_MeasureRun_Binding);
LMSX_SHIM_BENCH(BM_MeasureRun_Direct);
LMSX_SHIM_BENCH(BM_CoordinateRun_Binding);
LMSX_SHIM_BENCH(BM_CoordinateRun_Direct);
LMSX_SHIM_BENCH(BM_MathRun_Binding);
LMSX_SHIM_BENCH(BM_MathRun_Direct);
LMSX_SHIM_BENCH(BM_StringRun_Binding);
LMSX_SHIM_BENCH(BM_StringRun_Direct);
LMSX_SHIM_BENCH(BM_OcrRun_Binding);
LMSX_SHIM_BENCH(BM_OcrRun_Direct);
LMSX_SHIM_BENCH(BM_CommRun_Binding);
LMSX_SHIM_BENCH(BM_CommRun_Direct);

}  // namespace
}  // namespace lmsx::bench
