// The communication tool's output list, as a script names what a run sends.
// The input (up to its first zero byte) is the list of a communication tool
// over tools of every kind with results, made once on a grey scene and run
// once. The list is given twice: for text output (labels on, no port) and
// for the PLC register table. A refused list says why; a taken one builds
// items whose run renders every directive into its buffer, or stores it in
// the table, and fails only for a full buffer.
#include <tcl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../bench/BenchCamera.h"
#include "FuzzHarness.h"
#include "bindings/CommShim.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "script/ToolResults.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/output/tests/PlcTableFixture.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr const char* kCommName = "fz_out";

// The tools the lists name: two bright discs found by blob tools, a grey
// square, and tools over their results; created and run once.
constexpr const char* kTools[] = {
    "avggray gray {param_region {rectangle 20 20 59 59 0 0 0}}",
    "blob left {param_region {rectangle 0 100 299 379 0 0 0} param_blob_type bright_blobs param_threshold 128}",
    "blob _right {param_region {rectangle 300 100 639 379 0 0 0} param_blob_type bright_blobs "
    "param_threshold 128}",
    "measure m {param_input1 left param_input2 _right}",
    "math sum {param_inputs {{gray result_average 1 n}} param_operation abs}",
    "coordinate c {param_coordinate_x {{USERCONST c 1 n}} param_coordinate_y {{USERCONST c 2 n}} "
    "param_coordinate_angle {{USERCONST c 3 n}}}",
    "str s {param_operand_1 {USERCONST userconst A} param_operation string_compare}",
    "test t {param_input1 gray}",
    "edge e {param_start_point {100 240} param_end_point {400 240} param_roi_width 5}",
    "object o {param_start_point {100 240} param_end_point {600 240} param_roi_width 5}",
    "barcode b {param_region {rectangle 400 300 599 459 0 0 0}}",
    "locate finder {param_start_point {60 240} param_end_point {300 240} param_roi_width 5 "
    "param_detection_type absolute param_detection_value 120 param_edge_type dark_to_bright_edge "
    "param_reference_point {120 240}}",
};

// The scene's pixels, row after row.
std::vector<uint8_t> scenePixels()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight, 40);
    auto disc = [&](int cx, int cy, int radius) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    pixels[static_cast<size_t>(y) * kWidth + x] = 220;
                }
            }
        }
    };
    disc(150, 240, 30);
    disc(450, 240, 20);
    for (int y = 20; y < 60; ++y) {
        std::memset(&pixels[static_cast<size_t>(y) * kWidth + 20], 200, 40);
    }
    return pixels;
}

// The second word of a creation line.
std::string instanceName(const std::string& line)
{
    const size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
}

struct Setting {
    Setting()
    {
        fuzz::dataRoot();
        CamHal* hal = bench::bringUpEngineCamera();
        fuzz::check(hal != nullptr && hal->putImageDirectly(pixels.data(), kWidth, kHeight, false) == 0,
                    "the camera comes up with the scene");
        ActiveImageSource::setCurrent(&scene);
        InspMgrTask* manager = InspMgrTask::Instance();
        manager->m_tools_may_run = true;
        manager->m_continue = true;
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        ConsoleCapture quiet;
        fuzz::check(Tcl_Eval(interp, "load {} Tool") == TCL_OK, "the package loads");
        for (const char* tool : kTools) {
            fuzz::check(Tcl_Eval(interp, tool) == TCL_OK, Tcl_GetStringResult(interp));
            const std::string name = instanceName(tool);
            Tcl_Eval(interp, name.c_str());
            names.push_back(name);
        }
    }

    std::vector<uint8_t> pixels = scenePixels();
    inspection_test_support::GreyImageSource scene{kWidth, kHeight, pixels};
    // On the heap, so that a store past the table's end is caught.
    std::unique_ptr<PlcTableFixture> plc = std::make_unique<PlcTableFixture>();
    Tcl_Interp* interp = nullptr;
    std::vector<std::string> names;
};

Setting& setting()
{
    static Setting* made = new Setting;
    return *made;
}

// One communication tool over the list, made as the script's creation line
// makes it (not entered as an instance), run once when taken, and deleted.
void createAndRun(const char* ports, const std::string& list)
{
    Setting& s = setting();
    std::unique_ptr<Shim> shim(shimMaker(TT_COMM)(kCommName, shimTable(), TT_COMM));
    fuzz::check(shim != nullptr, "a communication binding is made");
    const char* pairs[] = {"param_port", ports, "param_labels", "true", "param_output_list", list.c_str()};
    Tcl_Obj* parameters = Tcl_NewListObj(0, nullptr);
    for (const char* word : pairs) {
        Tcl_ListObjAppendElement(nullptr, parameters, Tcl_NewStringObj(word, -1));
    }
    Tcl_Obj* objv[] = {Tcl_NewStringObj("comm", -1), Tcl_NewStringObj(kCommName, -1), parameters};
    for (Tcl_Obj* word : objv) {
        Tcl_IncrRefCount(word);
    }
    Tcl_ResetResult(s.interp);
    auto& comm = static_cast<CommShim&>(*shim);
    if (comm.CreateShim(s.interp, 3, objv) != 0) {
        fuzz::check(Tcl_GetCharLength(Tcl_GetObjResult(s.interp)) > 0, "a refused list says why");
    } else {
        comm.run_comm_tool(s.interp);
        const TY_COMM_TOOL_RESULTS& results = *comm.GetResults();
        fuzz::check(results.success != 0 || results.status.GetSpecificCode() == COMM_STATUS_BUFFER_OVERFLOW,
                    "a run fails only for a full buffer");
    }
    for (Tcl_Obj* word : objv) {
        Tcl_DecrRefCount(word);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setting();
    ConsoleCapture quiet;
    const std::string input = fuzz::bytesOf(data, size);
    const std::string list(input.c_str());
    createAndRun("", list);
    createAndRun("plcdata", list);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    Setting& s = setting();
    seeds.add("texts-and-ends", "param_string Hello gray {result_success 5 result_average} param_eol");
    seeds.add("counts-and-lengths", "gray {{result_average 1 3 8} {result_std_dev 2}} left {{result_num_blobs 4}}");
    seeds.add("not-numbers", "gray {{result_average x 2y}}");
    seeds.add("directive-ends", "gray {result_success param_eol result_average 7}");
    seeds.add("tool-name", "_right {{param_tool_name 9 1 12}} inspection_results {frame_count 7} param_eol");
    // Every result of every tool, by name, then each at a register of its own.
    std::string names;
    std::string located;
    int location = 1;
    for (const std::string& name : s.names) {
        const TOOLTYPE type = FindShim(shimTable(), name.c_str())->GetType();
        names += name + " {";
        located += name + " {";
        for (const ToolResultParams_t* row = trParams; row->toolType != TT_END; ++row) {
            if (row->toolType == type || row->toolType == TT_ANY) {
                names += std::string(" ") + row->key;
                located += std::string(" {") + row->key + " " + std::to_string(location++) + " 2 12}";
            }
        }
        names += "} ";
        located += "} ";
    }
    seeds.add("every-result", names);
    seeds.add("every-result-located", located);
}
