// The locate, average-colour, colour-match, bead and profile tools on a
// 640 x 480 scene, each run through its script binding beside the same tool
// object run directly (ShimBenchHarness.h). Pairs are named
// BM_<Tool>Run_Binding and BM_<Tool>Run_Direct; the difference of their
// medians is the binding's overhead.
#include <benchmark/benchmark.h>

#include "BenchRunLength.h"
#include "ShimBenchHarness.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ColorMatchTool.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/ProfileTool.h"

namespace lmsx::bench {
namespace {

// Must stay above the registrations at the end: namespace-scope objects in one source file are
// initialized in order of definition, and each BENCHMARK line reads this value while it is being
// initialized.
const int kRepetitions = repetitions(5);

// A white band for the locate line and the profile line, a red square, a
// blue square, a bright disc and, on a light panel, a dark bead.
BenchScene scene()
{
    // Paint order matters where shapes overlap. The dark bead, rows 395 to 404, lies inside the
    // light panel that starts at row 300, so painting the panel after it would erase it.
    BenchScene picture(RGBPixel(40, 40, 40));
    picture.rect(450, 0, 549, 299, RGBPixel(230, 230, 230))
        .rect(100, 40, 199, 119, RGBPixel(200, 40, 40))
        .rect(250, 40, 329, 119, RGBPixel(40, 60, 200))
        .disc(300, 215, 40, RGBPixel(210, 210, 210))
        .rect(0, 300, 639, 479, RGBPixel(220, 220, 220))
        .rect(60, 395, 420, 404, RGBPixel(40, 40, 40));
    return picture;
}

// The coordinates follow scene() and must change with it. The locate line runs along row 20 from x
// 300 to 630 and meets its dark-to-bright step, 40 to 230, at x 450, the reference point. The
// colour regions sit 10 pixels inside their squares. The bead is 10 rows thick, within the 6 to 16
// allowed, and threshold 128 separates its 40 from the panel's 220. Each literal ends in a space
// or newline, because adjacent literals are joined with nothing between them.
constexpr const char* kScript =
    "locate finder {param_start_point {300 20} param_end_point {630 20} "
    "param_roi_width 5 "
    "param_detection_value 120 param_edge_type dark_to_bright_edge "
    "param_reference_point {450 20}}\n"
    "averagecolor shade {param_region {rectangle 110 50 189 109 0 0 0} "
    "param_color_space rgbi}\n"
    "colormatch hue {param_region {rectangle 260 50 319 109 0 0 0}}\n"
    "bead seam {param_roi_clicks {{100 400} {400 400}} param_roi_span 60 "
    "param_sample_rate 1 "
    "param_min_width_allowed 6 param_max_width_allowed 16 param_bead_color "
    "dark_on_light "
    "param_threshold_type absolute param_absolute_threshold 128 "
    "param_runtime_init false}\n"
    "profile_line border {param_start_point {400 200} param_end_point {500 "
    "200} param_roi_width 60 "
    "param_profile_sample_rate 1 param_polarity dark_to_bright_edge "
    "param_search_for search_for_line_all_points}\n"
    "profile_circle rim {param_region {circle 300 215 80 80 0 0 0} "
    "param_start_angle 0 param_stop_angle 0 "
    "param_roi_width 20 param_profile_sample_rate 1 param_polarity any_edge "
    "param_search_for search_for_circle_all_points}\n";

// Both sides of each pair go through this one object, so they share the scene and the instances
// the script made, and differ only in how the run is started.
ShimBench& bench()
{
    // Built on the first call and then kept. That call is an argument of the run helpers, so the
    // setup is finished before the helper's own code begins.
    static ShimBench instance(scene(), kScript);
    return instance;
}

// Shared by the direct runs. Having static storage, it can be used in their lambdas without a
// capture.
TY_TRANS_ROT_DATA identity;

void BM_LocateRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "finder"); }
void BM_LocateRun_Direct(benchmark::State& state)
{
    // The instance name must be one created in kScript, and the template argument the tool class
    // behind that command.
    runToolDirectly<LocateTool>(state, bench(), "finder", [](LocateTool& t) { return t.execute(&identity); });
}
void BM_AverageColorRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "shade"); }
void BM_AverageColorRun_Direct(benchmark::State& state)
{
    runToolDirectly<AverageColorTool>(state, bench(), "shade",
                                      [](AverageColorTool& t) { return t.Execute(&identity); });
}
void BM_ColorMatchRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "hue"); }
void BM_ColorMatchRun_Direct(benchmark::State& state)
{
    runToolDirectly<ColorMatchTool>(state, bench(), "hue", [](ColorMatchTool& t) { return t.Execute(&identity); });
}
void BM_BeadRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "seam"); }
void BM_BeadRun_Direct(benchmark::State& state)
{
    runToolDirectly<BeadTool>(state, bench(), "seam", [](BeadTool& t) { return t.Execute(&identity); });
}
void BM_ProfileLineRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "border"); }
void BM_ProfileLineRun_Direct(benchmark::State& state)
{
    // Line and circle profiles use the same class and call; only the instance, border or rim,
    // selects the shape.
    runToolDirectly<ProfileTool>(state, bench(), "border", [](ProfileTool& t) { return t.Execute(&identity); });
}
void BM_ProfileCircleRun_Binding(benchmark::State& state) { runThroughBinding(state, bench(), "rim"); }
void BM_ProfileCircleRun_Direct(benchmark::State& state)
{
    runToolDirectly<ProfileTool>(state, bench(), "rim", [](ProfileTool& t) { return t.Execute(&identity); });
}

// Reports only aggregates such as mean and median over the repetitions, not each repetition.
#define LMSX_LOCATING_BENCH(name) BENCHMARK(name)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

LMSX_LOCATING_BENCH(BM_LocateRun_Binding);
LMSX_LOCATING_BENCH(BM_LocateRun_Direct);
LMSX_LOCATING_BENCH(BM_AverageColorRun_Binding);
LMSX_LOCATING_BENCH(BM_AverageColorRun_Direct);
LMSX_LOCATING_BENCH(BM_ColorMatchRun_Binding);
LMSX_LOCATING_BENCH(BM_ColorMatchRun_Direct);
LMSX_LOCATING_BENCH(BM_BeadRun_Binding);
LMSX_LOCATING_BENCH(BM_BeadRun_Direct);
LMSX_LOCATING_BENCH(BM_ProfileLineRun_Binding);
LMSX_LOCATING_BENCH(BM_ProfileLineRun_Direct);
LMSX_LOCATING_BENCH(BM_ProfileCircleRun_Binding);
LMSX_LOCATING_BENCH(BM_ProfileCircleRun_Direct);

}  // namespace
}  // namespace lmsx::bench
