// Script write-back after an inspection run: 30 setters on a 2000-line
// script of 30 tool blocks (single values, a replaced list block and a test
// condition per run, as the inspection tasks write them), then the flat form
// that goes into the log and capture records. No library does this job, so
// there is no OpenCV side; the aim is below 1 ms per run.
//
// The model is built once; every run writes the same keys again, as each
// inspection run does, so the timed work is the steady state of replacing
// lines in place.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "script/TclInterface.h"

namespace lmsx::bench {
namespace {

constexpr int kTools = 30;
constexpr int kKeysPerTool = 62;  // with the tool and closing lines: about 2000 lines

std::string toolName(int i)
{
    return "Tool" + std::to_string(i);
}

std::string scriptText()
{
    std::string text = "package require tool\n";
    for (int t = 0; t < kTools; ++t) {
        text += (t % 3 == 0 ? "geo " : t % 3 == 1 ? "blob " : "test ") + toolName(t) + " {\n";
        for (int k = 0; k < kKeysPerTool; ++k) {
            text += "     param_setting_" + std::to_string(k) + " " + std::to_string(k * 7) + "\n";
        }
        text += "}\n";
    }
    text += "while {1} {\n     thecamera snap\n}\n";
    return text;
}

// One run's write-back: 30 setters spread over the tools.
bool writeBack(TclInterface& model, const std::vector<GEO_MATCH_POINT>& matches, const TestCondition& condition,
               int run)
{
    bool ok = true;
    for (int t = 0; t < kTools; ++t) {
        const std::string name = toolName(t);
        switch (t % 3) {
        case 0:
            ok = model.SetToolAnglesParam(name.c_str(), "result_match_angles", matches) && ok;
            break;
        case 1:
            ok = model.SetToolExecTimeParam(name.c_str(), "result_execution_time", 1.5 + run % 7) && ok;
            break;
        default:
            ok = model.SetTestToolCondition(name.c_str(), "param_input1", &condition) && ok;
            break;
        }
    }
    return ok;
}

void ScriptWriteBack(benchmark::State& state)
{
    TclInterface model;
    const std::string text = scriptText();
    model.ProcessMemBuffer(text.c_str());
    const std::vector<GEO_MATCH_POINT> matches(4, GEO_MATCH_POINT{12.5f, 100, 200, 95, 1, 0, 2, 1, 0});
    TestCondition condition;
    condition.name = "result_success";
    condition.enabled = 1;
    condition.kind = TEST_CONDITION_NUMERIC;
    condition.first.value = 1;
    condition.second.value = 1;
    int run = 0;
    if (!writeBack(model, matches, condition, run)) {
        state.SkipWithError("a setter found no tool block");
        return;
    }
    for (auto _ : state) {
        writeBack(model, matches, condition, ++run);
        int32_t length = 0;
        std::unique_ptr<char[]> flat(model.serialize(length));
        benchmark::DoNotOptimize(flat.get());
    }
    int32_t length = 0;
    std::unique_ptr<char[]> text2(model.Out2Buffer(length));
    state.counters["script_bytes"] = static_cast<double>(length);
}

BENCHMARK(ScriptWriteBack)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lmsx::bench
